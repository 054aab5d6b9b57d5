/*
 * Keeps the controls' texts, values and enabled flags in maps and turns changes made through
 * SetText and SetValue into the controller's Change and Click handlers, as a screen window does.
 * Events reach the controller only after attach; before that, changes are stored without raising
 * anything. The other calls record what the user would see in public fields that tests read.
 * Message boxes go to the run channel shared with the watcher, and EndProgram prints one summary
 * line and ends the process at once.
 */
#include "ScriptedWindow.h"

#include "Behaviour.h"

#include "watch/FileDetect.h"

#include <cstdio>
#include <cstdlib>

namespace controllertest {

using controller::Control;

// Only these seven controls get an entry in enabled_, which enabled() reads with at().
ScriptedWindow::ScriptedWindow(platform::RunChannel& channel) : channel_(channel) {
    texts_ = {{Control::txtMins, "1"},
              {Control::txtSource, ""},
              {Control::txtDestination, ""},
              {Control::cmdStart, "Start"}};
    values_ = {
        {Control::chkFolderChange, 0}, {Control::chkStartwithWindows, 0}, {Control::Check1, 0}};
    for (Control c :
         {Control::txtMins, Control::txtSource, Control::txtDestination, Control::chkFolderChange,
          Control::chkStartwithWindows, Control::Check1, Control::cmdStart})
        enabled_[c] = true;
}

std::string ScriptedWindow::Text(Control control) const {
    const auto found = texts_.find(control);
    return found == texts_.end() ? std::string() : found->second;
}

void ScriptedWindow::SetText(Control control, const std::string& text) {
    // The old text is compared before it is stored, so setting the same text again raises no
    // txtMins_Change.
    const bool changed = Text(control) != text;
    texts_[control] = text;
    if (changed && control == Control::txtMins && controller_)
        controller_->txtMins_Change();
}

int ScriptedWindow::Value(Control control) const {
    const auto found = values_.find(control);
    return found == values_.end() ? 0 : found->second;
}

void ScriptedWindow::SetValue(Control control, int value) {
    // Values outside 0 to 2, controls without a value entry and unchanged values are dropped here,
    // so none of them raises a Click.
    if (value < 0 || value > 2 || !values_.count(control) || values_[control] == value)
        return;
    // The value is stored before the handler runs, so the handler reads the new value.
    values_[control] = value;
    if (!controller_)
        return;
    switch (control) {
    case Control::chkFolderChange:
        controller_->chkFolderChange_Click();
        break;
    case Control::chkStartwithWindows:
        controller_->chkStartwithWindows_Click();
        break;
    case Control::Check1:
        controller_->Check1_Click();
        break;
    default:
        break;
    }
}

void ScriptedWindow::SetEnabled(Control control, bool enabled) {
    enabled_[control] = enabled;
}

void ScriptedWindow::SetStatus(const std::string& text, const std::string& list) {
    status = text;
    notCopied = list;
    statuses.push_back(text);
    if (onStatus)
        onStatus(text);
}

void ScriptedWindow::SetMinimized(bool minimize) {
    minimized = minimize;
    // Minimising also makes the window visible, so OnScreen is false only because of the minimised
    // flag.
    if (minimize)
        visible = true;
}

void ScriptedWindow::MsgBox(const std::string& text) {
    // The same box the watcher shows its messages in.
    channel_.MsgBox(text);
}

void ScriptedWindow::AddTrayIcon(const std::string& tip) {
    trayIcon = true;
    trayTip = tip;
}

void ScriptedWindow::RemoveTrayIcon() {
    trayIcon = false;
}

void ScriptedWindow::EndProgram() {
    std::fprintf(stderr, "%s\n",
                 behaviour::EndedLine(trayIcon, FileDetect::WatchHandle > 0, timerEnabled).c_str());
    std::fflush(stderr);
    // std::_Exit skips destructors and atexit handlers and need not flush streams, which is why
    // stderr is flushed first.
    std::_Exit(0);
}

} // namespace controllertest
