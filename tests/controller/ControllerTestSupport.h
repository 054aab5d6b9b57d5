#pragma once

#include "ScriptedWindow.h"
#include "TempFolder.h"

#include "Environment.h"
#include "RecordingChannel.h"
#include "controller/MainController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace controllertest {

// Every test gets a folder of its own, a scripted window with its controller made as the
// program makes them, an empty settings store, and a recorder for message boxes; the
// watcher starts as a fresh program has it.
class ControllerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A new window and controller, as at a new start of the program; the settings stay.
    controller::MainController& newWindow();
    ScriptedWindow& window() { return *window_; }
    controller::MainController& controller() { return *controller_; }

    std::string folder(const std::string& relative) const;
    // A folder holding top.txt and sub/inner.txt.
    std::string makeSource(const std::string& relative) const;
    // Whether `destination` holds a full copy of what makeSource puts there.
    static bool BackedUp(const std::string& destination);
    // The entries under `folder`, relative, sorted; empty for a missing folder.
    static std::vector<std::string> Tree(const std::string& folder);

    // Runs `handler` at every pending-event point (the engine's, the watcher's), nested
    // ones included; replaces the handler installed before.
    void onPendingEvents(std::function<void()> handler);

    MemorySettings settings_;
    std::vector<std::string> messages_;
    // What the controller is given as the window's channel: its boxes end up in messages_.
    testsupport::RecordingChannel channel_;

  private:
    std::optional<testsupport::TempFolder> root_;
    // The run log goes into the test's folder.
    std::optional<testsupport::ScopedEnv> stateFolder_;
    std::string rootPath_;
    std::unique_ptr<ScriptedWindow> window_;
    std::unique_ptr<controller::MainController> controller_;
};

// What a message box says in a failure message.
std::string Joined(const std::vector<std::string>& lines);

} // namespace controllertest
