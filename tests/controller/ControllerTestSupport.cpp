/*
 * Gives each controller test a root folder of its own, with its state folder inside it, and resets
 * the watcher's static globals. It routes the recording channel's message boxes into messages_ and
 * builds a window and controller the way the program does. When a death test's child starts, it
 * reuses the root folder named in the environment, so its leftovers land where the parent looks.
 * TearDown clears the handlers, stops the watcher, and destroys the controller before its window.
 * It then resets the globals and clears the variable so the next test makes a fresh root.
 */
#include "ControllerTestSupport.h"

#include "watch/FileDetect.h"

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;

namespace controllertest {

namespace {

// Where a test's folder is named for a death test's child. Where that child is a new run of
// the test program (Windows) rather than a fork, it must find the same folder as its parent,
// so that what it leaves behind is where the parent looks.
constexpr char kRootVariable[] = "PELLMORA_CONTROLLER_TEST_ROOT";

// TearDown passes an empty string to drop the variable, so a later test in the same process does
// not inherit this test's folder.
void SetRootVariable(const std::string& value) {
#ifdef _WIN32
    _putenv_s(kRootVariable, value.c_str());
#else
    if (value.empty())
        unsetenv(kRootVariable);
    else
        setenv(kRootVariable, value.c_str(), 1);
#endif
}

} // namespace

using testsupport::ReadFile;
using testsupport::WriteFile;

void ControllerTest::SetUp() {
    // Only a non-empty value counts; root_ then stays empty, so this process never removes the
    // parent's folder.
    if (const char* inherited = std::getenv(kRootVariable); inherited && *inherited) {
        rootPath_ = inherited; // the parent's, which the parent removes
    } else {
        root_.emplace();
        rootPath_ = root_->path();
        SetRootVariable(rootPath_);
    }
#ifdef _WIN32
    stateFolder_.emplace("LOCALAPPDATA", rootPath_ + "\\state");
#else
    stateFolder_.emplace("XDG_STATE_HOME", rootPath_ + "/state");
#endif
    // These are statics shared by every test, so each test starts with no watch handle and no stop
    // request.
    FileDetect::WatchHandle = 0;
    FileDetect::StopRequested = 0;
    channel_.onMessage = [this](const std::string& text) { messages_.push_back(text); };
    newWindow();
}

void ControllerTest::TearDown() {
    // Cleared before StopWatching, so a test's handler, which captures that test's locals, is not
    // run while stopping.
    channel_.onEvents = nullptr;
    FileDetect::StopWatching(channel_);
    controller_.reset();
    window_.reset();
    channel_.onMessage = nullptr;
    FileDetect::WatchHandle = 0;
    FileDetect::StopRequested = 0;
    stateFolder_.reset();
    root_.reset();
    SetRootVariable("");
}

controller::MainController& ControllerTest::newWindow() {
    // The old controller goes first because it was built on a reference to the window that is
    // about to be replaced.
    controller_.reset();
    window_ = std::make_unique<ScriptedWindow>(channel_);
    controller_ = std::make_unique<controller::MainController>(*window_, settings_, channel_);
    window_->attach(*controller_);
    return *controller_;
}

std::string ControllerTest::folder(const std::string& relative) const {
    const fs::path path = fs::path(rootPath_) / relative;
    fs::create_directories(path);
    return path.string();
}

std::string ControllerTest::makeSource(const std::string& relative) const {
    const fs::path path = folder(relative);
    fs::create_directories(path / "sub");
    WriteFile((path / "top.txt").string(), "top");
    WriteFile((path / "sub" / "inner.txt").string(), "inner");
    return path.string();
}

bool ControllerTest::BackedUp(const std::string& destination) {
    const fs::path path = destination;
    return ReadFile((path / "top.txt").string()) == "top" &&
           ReadFile((path / "sub" / "inner.txt").string()) == "inner";
}

std::vector<std::string> ControllerTest::Tree(const std::string& folder) {
    std::vector<std::string> entries;
    std::error_code ec;
    // The error_code forms end the loop without throwing, so a missing folder yields an empty
    // list.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        entries.push_back(fs::relative(it->path(), folder).generic_string());
    // Sorting makes the result independent of the order in which the directory is iterated.
    std::sort(entries.begin(), entries.end());
    return entries;
}

void ControllerTest::onPendingEvents(std::function<void()> handler) {
    channel_.onEvents = std::move(handler);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? "" : " | ") + line;
    return out;
}

} // namespace controllertest
