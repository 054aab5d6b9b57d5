#pragma once

#include <chrono>
#include <cstdint>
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
    // --keep-versions: days the versions of replaced files are kept; none: the default.
    std::optional<int> keepVersionsDays;
    // --list-versions PATH or --restore PATH: the file or folder, as the user wrote it.
    std::string versionsPath;
    // --at TIME (seconds since the epoch), --to FOLDER and --in-place, for --restore.
    std::optional<std::int64_t> at;
    std::string toFolder;
    bool inPlace = false;
    // --full-walk: with --every, how often both trees are walked in full although no
    // change was heard of; none for the stored setting, else the default.
    std::optional<std::chrono::minutes> fullWalk;
};

enum class Action { Run, ListVersions, Restore, Help, Version, Usage };

struct Parsed {
    Action action = Action::Usage;
    // What the options asked for instead of a backup run (--list-versions, --restore), taken
    // as the action once every argument is read.
    Action requested = Action::Run;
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

// "2026-12-17", "2026-12-17 20:05" or "2026-12-17 20:05:31", local time, as seconds since
// the epoch.
std::optional<std::int64_t> ParseTime(std::string_view text);

// PATH of --list-versions and --restore as a path below the pair's roots: an absolute path
// inside SOURCE or DESTINATION is taken below it; a relative one is already a path below
// the roots (not the current folder: the same PATH names a file on both sides). Empty for
// the roots themselves; nothing for a path that leaves them ("..", or elsewhere).
std::optional<std::string> PathBelowRoots(const std::string& path, const std::string& source,
                                          const std::string& destination);

std::string HelpText();
// The line that ends every usage error.
std::string TryHelpLine();

// The path in double quotes, made printable.
std::string Quoted(std::string_view path);

} // namespace synccli
