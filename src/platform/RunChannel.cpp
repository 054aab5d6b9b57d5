/*
 * The default members do nothing; QuietChannel hands out one static instance, built on first use.
 */
#include "platform/RunChannel.h"

namespace platform {

void RunChannel::Progress(const RunProgress&) {}
void RunChannel::DoEvents() {}
void RunChannel::MsgBox(const std::string&) {}
bool RunChannel::StopRequested() {
    return false;
}

RunChannel& QuietChannel() {
    static RunChannel quiet;
    return quiet;
}

} // namespace platform
