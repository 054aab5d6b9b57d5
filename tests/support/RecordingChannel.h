#pragma once

#include "platform/RunChannel.h"

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A run's channel for tests: writes down the boxes and the progress it is shown, runs
// `onEvents` where the run lets events through (to play a click arriving there), and asks
// the run to stop when `stop` says so.
class RecordingChannel : public platform::RunChannel {
  public:
    void Progress(const platform::RunProgress& progress) override {
        progressSeen.push_back(progress);
    }
    void DoEvents() override {
        ++eventPoints;
        // A copy: the handler may replace itself while it runs.
        if (auto handler = onEvents)
            handler();
    }
    void MsgBox(const std::string& text) override {
        messages.push_back(text);
        if (auto handler = onMessage)
            handler(text);
    }
    bool StopRequested() override { return stop && stop(); }

    std::function<void()> onEvents;
    std::function<void(const std::string&)> onMessage;
    std::function<bool()> stop;
    std::vector<std::string> messages;
    std::vector<platform::RunProgress> progressSeen;
    int eventPoints = 0;
};

} // namespace testsupport
