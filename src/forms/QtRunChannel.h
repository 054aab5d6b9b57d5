#pragma once

#include "platform/RunChannel.h"

#include <QElapsedTimer>

// How a run reaches the Qt windows: pending events through the application's event loop,
// and the modal OK box over the active window.
class QtRunChannel : public platform::RunChannel {
  public:
    void DoEvents() override;
    void MsgBox(const std::string& text) override;

  private:
    QElapsedTimer sinceEvents_;
};
