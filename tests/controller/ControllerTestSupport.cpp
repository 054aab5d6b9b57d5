#include "ControllerTestSupport.h"

#include "watch/FileDetect.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace controllertest {

using testsupport::ReadFile;
using testsupport::WriteFile;

void ControllerTest::SetUp() {
    root_.emplace();
    FileDetect::WatchHandle = 0;
    FileDetect::StopRequested = 0;
    msgBox_.emplace([this](const std::string& text) { messages_.push_back(text); });
    newWindow();
}

void ControllerTest::TearDown() {
    pending_.reset();
    FileDetect::StopWatching();
    controller_.reset();
    window_.reset();
    msgBox_.reset();
    FileDetect::WatchHandle = 0;
    FileDetect::StopRequested = 0;
    root_.reset();
}

controller::MainController& ControllerTest::newWindow() {
    controller_.reset();
    window_ = std::make_unique<ScriptedWindow>();
    controller_ = std::make_unique<controller::MainController>(*window_, settings_);
    window_->attach(*controller_);
    return *controller_;
}

std::string ControllerTest::folder(const std::string& relative) const {
    const fs::path path = *root_ / relative;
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
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        entries.push_back(fs::relative(it->path(), folder).generic_string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

void ControllerTest::onPendingEvents(std::function<void()> handler) {
    pending_.reset();
    pending_.emplace(std::move(handler));
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? "" : " | ") + line;
    return out;
}

} // namespace controllertest
