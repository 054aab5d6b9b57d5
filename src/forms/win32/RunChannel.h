#pragma once

#include "platform/RunChannel.h"

#include <windows.h>

namespace win32ui {

// How a run reaches the Windows edition's windows: pending events through the message
// queue, and the modal OK box over the owner window.
class Win32RunChannel : public platform::RunChannel {
  public:
    explicit Win32RunChannel(HWND owner = nullptr) : owner_(owner) {}
    void SetOwner(HWND owner) { owner_ = owner; }

    // At most every 10 ms, so a run over many files does not spend its time here.
    void DoEvents() override;
    // Modal to the owner, shown or hidden, and brought to the foreground when it is hidden.
    void MsgBox(const std::string& text) override;

  private:
    HWND owner_;
    ULONGLONG lastEvents_ = 0;
};

} // namespace win32ui
