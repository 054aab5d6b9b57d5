/*
 * Console helpers for Linux. Arguments pass through as given, and UTF-8 output needs no setup.
 * OnInterrupt stores one callback and routes SIGINT, SIGTERM and SIGHUP to it.
 */
#include "platform/Console.h"

#include <csignal>

#include <unistd.h>

namespace platform::console {
namespace {

void (*interruptHandler)() = nullptr;

void onSignal(int) {
    if (interruptHandler)
        interruptHandler();
}

} // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
    // Every argument is copied, argv[0] included.
    return std::vector<std::string>(argv, argv + argc);
}

void UseUtf8Output() {}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO);
}

void OnInterrupt(void (*handler)()) {
    interruptHandler = handler;
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

bool IsSystemHelpSwitch(std::string_view /*arg*/) {
    return false;
}

} // namespace platform::console
