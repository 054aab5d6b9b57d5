#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What pellmora-sync is asked to do, read from its arguments. Every option is one row of
// the table in SyncCommandLine.cpp, which also writes the help.
namespace synccli {

enum class Verbosity { Quiet, Normal, Verbose };

struct Options {
    std::string source, destination;
    bool dryRun = false;
    // --new-volume: the destination was moved to another disk on purpose.
    bool newVolume = false;
    Verbosity verbosity = Verbosity::Normal;
    // --every: run again at this period until stopped; zero runs once.
    std::chrono::seconds every{0};
    // --full-walk: with --every, how often both trees are walked in full although no
    // change was heard of; none for the stored setting, else the default.
    std::optional<std::chrono::minutes> fullWalk;
};

enum class Action { Run, Help, Version, Usage };

struct Parsed {
    Action action = Action::Usage;
    Options options;
    // Why the arguments are wrong, for Action::Usage: one line, without the program's name.
    std::string error;
};

// The exit codes, as --help and the manual page explain them.
inline constexpr int kExitDone = 0;
inline constexpr int kExitNotAllCopied = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// `arguments` without the program's own name. Options may stand anywhere before "--";
// short ones may be joined ("-nv").
Parsed Parse(const std::vector<std::string>& arguments);

// "90s", "5m", "1h": a whole number of seconds, minutes or hours, at least one second.
std::optional<std::chrono::seconds> ParseDuration(std::string_view text);

std::string HelpText();
// The line that ends every usage error.
std::string TryHelpLine();

// The path in double quotes, made printable.
std::string Quoted(std::string_view path);

} // namespace synccli
