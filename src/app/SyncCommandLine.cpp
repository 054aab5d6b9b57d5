/*
 * Reads the sync program's arguments into a Parsed record and writes its help text from the same
 * kOptions table. Parse walks the arguments once, looks each option up by long or short name, and
 * lets that row's apply function store the value or say why it is wrong. Operands are gathered on
 * the way and checked only after the loop, when `requested` becomes the action and the options are
 * checked against it. ParseTime and ParseDuration read option values, and PathBelowRoots turns the
 * PATH of --list-versions or --restore into a path below both roots.
 */
#include "app/SyncCommandLine.h"

#include "ProductInfo.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/PrintableText.h"
#include "watch/FullWalkInterval.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>

namespace synccli {
namespace {

// One option. Its row's place in kOptions is also its place in the help.
struct OptionSpec {
    char shortName;             // 0 when there is none
    std::string_view longName;  // without the dashes
    std::string_view valueName; // empty when the option takes no value
    std::string_view help;
    // Takes the option (and its value) into `parsed`; returns why the value is wrong.
    std::optional<std::string> (*apply)(Parsed& parsed, std::string_view value);
};

// Rows that set p.action (help, version) make Parse return right after their argument. Rows that
// set p.requested take effect only once every argument is read.
constexpr OptionSpec kOptions[] = {
    {'n', "dry-run", "", "list what a run would copy, and copy nothing",
     [](Parsed& p, std::string_view) -> std::optional<std::string> {
         p.options.dryRun = true;
         return std::nullopt;
     }},
    {'q', "quiet", "", "print only errors",
     [](Parsed& p, std::string_view) -> std::optional<std::string> {
         p.options.verbosity = Verbosity::Quiet;
         return std::nullopt;
     }},
    {'v', "verbose", "", "list each file as it is copied",
     [](Parsed& p, std::string_view) -> std::optional<std::string> {
         p.options.verbosity = Verbosity::Verbose;
         return std::nullopt;
     }},
    {0, "every", "DURATION", "back up now, then again at this period (90s, 5m, 1h) until stopped",
     [](Parsed& p, std::string_view value) -> std::optional<std::string> {
         // ParseDuration rejects a zero count, so `every` stays zero only when --every is absent.
         const auto period = ParseDuration(value);
         if (!period)
             return "invalid DURATION " + Quoted(value) +
                    ": use a whole number with s, m or h, like 90s, 5m or 1h";
         p.options.every = *period;
         return std::nullopt;
     }},
    {0, "full-walk", "MINUTES",
     "with --every: walk both trees in full at least this often, for changes the system does "
     "not report (default 60; 0: at every run)",
     [](Parsed& p, std::string_view value) -> std::optional<std::string> {
         const auto minutes = ParseFullWalkMinutes(value);
         if (!minutes)
             return "invalid MINUTES " + Quoted(value) +
                    ": use a whole number of minutes, like 15, or 0 for every run";
         p.options.fullWalk = *minutes;
         return std::nullopt;
     }},
    {0, "new-volume", "", "DESTINATION moved to another disk: back up there",
     [](Parsed& p, std::string_view) -> std::optional<std::string> {
         p.options.newVolume = true;
         return std::nullopt;
     }},
    {0, "keep-versions", "DAYS",
     "keep the versions of replaced files this many days (0: for ever; 30 unless given)",
     [](Parsed& p, std::string_view value) -> std::optional<std::string> {
         // The whole value must be consumed: "30d" stops at 'd' and is rejected. "-1" parses but
         // fails the sign check, and a number too large for int gives an error code.
         int days = -1;
         const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), days);
         if (ec != std::errc() || end != value.data() + value.size() || days < 0)
             return "invalid DAYS " + Quoted(value) + ": use a whole number, 0 or more";
         p.options.keepVersionsDays = days;
         return std::nullopt;
     }},
    {0, "list-versions", "PATH", "list the versions kept of the file or folder PATH, newest first",
     [](Parsed& p, std::string_view value) -> std::optional<std::string> {
         // Any second --list-versions or --restore is refused, even a repeat of the same one
         // ("--restore a --restore b").
         if (p.requested != Action::Run)
             return std::string("use --list-versions or --restore, not both");
         // An empty joined value ("--restore=") means ".", the whole tree.
         p.options.versionsPath = value.empty() ? "." : std::string(value);
         p.requested = Action::ListVersions;
         return std::nullopt;
     }},
    {0, "restore", "PATH",
     "bring back the file or folder PATH, beside the current one, from the versions kept",
     [](Parsed& p, std::string_view value) -> std::optional<std::string> {
         if (p.requested != Action::Run)
             return std::string("use --list-versions or --restore, not both");
         p.options.versionsPath = value.empty() ? "." : std::string(value);
         p.requested = Action::Restore;
         return std::nullopt;
     }},
    {0, "at", "TIME",
     "with --restore: as it was just before TIME (\"2026-12-17 20:05\"); unless given, "
     "before the last run that replaced any of it",
     [](Parsed& p, std::string_view value) -> std::optional<std::string> {
         // Stored before it is checked; on failure Parse returns a fresh usage error, so the bad
         // value goes nowhere.
         p.options.at = ParseTime(value);
         if (!p.options.at)
             return "invalid TIME " + Quoted(value) +
                    ": use the local date and time, like \"2026-12-17 20:05\"";
         return std::nullopt;
     }},
    {0, "to", "FOLDER", "with --restore: write into FOLDER instead of SOURCE",
     [](Parsed& p, std::string_view value) -> std::optional<std::string> {
         if (value.empty())
             return std::string("the FOLDER of --to is empty");
         p.options.toFolder = value;
         return std::nullopt;
     }},
    {0, "in-place", "",
     "with --restore: under the files' own names; each current file is kept as a version first",
     [](Parsed& p, std::string_view) -> std::optional<std::string> {
         p.options.inPlace = true;
         return std::nullopt;
     }},
    {'h', "help", "", "show this help and exit",
     [](Parsed& p, std::string_view) -> std::optional<std::string> {
         // Sets action, not requested, so Parse returns after this argument without checking
         // operands: "--help" alone is enough.
         p.action = Action::Help;
         return std::nullopt;
     }},
    {0, "version", "", "show the version and exit",
     [](Parsed& p, std::string_view) -> std::optional<std::string> {
         p.action = Action::Version;
         return std::nullopt;
     }},
};

const OptionSpec* findLong(std::string_view name) {
    for (const OptionSpec& o : kOptions)
        if (o.longName == name)
            return &o;
    return nullptr;
}

const OptionSpec* findShort(char name) {
    // A NUL byte inside an argument would otherwise match every row that has no short name.
    for (const OptionSpec& o : kOptions)
        if (o.shortName != 0 && o.shortName == name)
            return &o;
    return nullptr;
}

// A fresh Parsed: whatever the earlier arguments set is dropped.
Parsed usageError(std::string message) {
    Parsed p;
    p.action = Action::Usage;
    p.error = std::move(message);
    return p;
}

} // namespace

// Options and operands may be mixed; an option that sets the action ends the walk, and operands
// and option pairings are checked only after the last argument.
Parsed Parse(const std::vector<std::string>& arguments) {
    Parsed parsed;
    // The default action is Usage. Run is set here so that the check after each argument catches
    // only Help and Version.
    parsed.action = Action::Run;
    std::vector<std::string_view> operands;
    bool optionsDone = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        // Checked before anything else, so it wins over every later argument, but not after "--".
        if (!optionsDone && platform::console::IsSystemHelpSwitch(arg)) {
            parsed.action = Action::Help;
            return parsed;
        }
        // A lone "-" and an empty argument are operands, like everything after "--".
        if (optionsDone || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        // The value of an option that takes one: joined to it, or the next argument.
        auto apply = [&](const OptionSpec& o, std::string_view shown,
                         std::optional<std::string_view> joined) -> std::optional<std::string> {
            std::string_view value;
            if (!o.valueName.empty()) {
                if (joined) {
                    value = *joined;
                } else if (i + 1 < arguments.size()) {
                    value = arguments[++i];
                } else {
                    return "option " + std::string(shown) + " needs a value (" +
                           std::string(o.valueName) + ")";
                }
            } else if (joined) {
                return "option " + std::string(shown) + " takes no value";
            }
            return o.apply(parsed, value);
        };
        std::optional<std::string> error;
        if (arg.starts_with("--")) {
            // With no '=', equals is npos, so equals - 2 wraps and substr takes the rest. For
            // "--keep-versions=7", equals is 15, the name is "keep-versions" and the shown name is
            // "--keep-versions".
            const std::size_t equals = arg.find('=');
            const std::string_view name = arg.substr(2, equals - 2);
            const OptionSpec* o = findLong(name);
            if (!o)
                return usageError("unknown option --" + platform::Printable(name));
            std::optional<std::string_view> joined;
            if (equals != std::string_view::npos)
                joined = arg.substr(equals + 1);
            error = apply(*o, arg.substr(0, equals), joined);
        } else {
            // Each letter of a cluster is its own option, so "-nv" applies -n and then -v. The
            // first error stops the cluster.
            for (std::size_t at = 1; at < arg.size() && !error; ++at) {
                const OptionSpec* o = findShort(arg[at]);
                if (!o)
                    return usageError("unknown option -" + platform::Printable(arg.substr(at, 1)));
                std::optional<std::string_view> joined;
                // A letter whose row takes a value takes the rest of the argument as that value;
                // setting `at` to the size ends the cluster.
                if (!o->valueName.empty() && at + 1 < arg.size()) {
                    joined = arg.substr(at + 1);
                    at = arg.size();
                }
                error = apply(*o, std::string("-") + o->shortName, joined);
            }
        }
        if (error)
            return usageError(*error);
        // Checked only after the whole argument, so "-hz" is still an unknown-option error. After
        // Help or Version no later argument is read: "--help --bogus" shows the help, while
        // "--bogus --help" is a usage error.
        if (parsed.action != Action::Run)
            return parsed;
    }
    if (operands.empty())
        return usageError("missing source and destination operands");
    if (operands.size() == 1)
        return usageError("missing destination operand after " + Quoted(operands[0]));
    if (operands.size() > 2)
        return usageError("extra operand " + Quoted(operands[2]));
    // An empty operand is a mistake of the call (a misspelt key in a unit's settings, say),
    // not a folder that may come later: it stops the caller, not each run.
    if (operands[0].empty())
        return usageError("the SOURCE operand is empty");
    if (operands[1].empty())
        return usageError("the DESTINATION operand is empty");
    // Both operands were checked non-empty above; nothing here checks that the folders exist.
    parsed.options.source = operands[0];
    parsed.options.destination = operands[1];
    const Options& o = parsed.options;
    // Only now does a requested --restore or --list-versions become the action, so either one
    // without operands is still a usage error.
    parsed.action = parsed.requested;
    if (parsed.action != Action::Restore && (o.at || !o.toFolder.empty() || o.inPlace))
        return usageError("--at, --to and --in-place go with --restore");
    // every.count() is above zero only when --every was given, because ParseDuration refuses zero.
    // --full-walk and --keep-versions are not checked against the action.
    if (parsed.action != Action::Run && (o.every.count() > 0 || o.dryRun))
        return usageError(
            "--every and --dry-run go with a backup run, not with " +
            std::string(parsed.action == Action::Restore ? "--restore" : "--list-versions"));
    return parsed;
}

// Each form has a different length (10, 16, 19), so at most one is tried. A character that breaks
// that form fails at once instead of trying the next form.
std::optional<std::int64_t> ParseTime(std::string_view text) {
    // Digits where the form has a 0, the form's own characters elsewhere.
    for (std::string_view form : {"0000-00-00", "0000-00-00 00:00", "0000-00-00 00:00:00"}) {
        if (text.size() != form.size())
            continue;
        std::tm local{};
        // Digit runs fill these fields in order. The date-only form fills three, leaving hour,
        // minute and second at 0, so "2026-12-17" means midnight.
        int* fields[] = {&local.tm_year, &local.tm_mon, &local.tm_mday,
                         &local.tm_hour, &local.tm_min, &local.tm_sec};
        std::size_t field = 0;
        for (std::size_t at = 0; at < form.size();) {
            if (form[at] != '0') {
                if (text[at] != form[at])
                    return std::nullopt;
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < form.size() && form[end] == '0')
                ++end;
            const auto [stop, ec] =
                std::from_chars(text.data() + at, text.data() + end, *fields[field++]);
            if (ec != std::errc() || stop != text.data() + end)
                return std::nullopt;
            at = end;
        }
        // Each field is checked alone, not against the calendar: day 31 passes in any month, and
        // the year is not checked here.
        if (local.tm_mon < 1 || local.tm_mon > 12 || local.tm_mday < 1 || local.tm_mday > 31 ||
            local.tm_hour > 23 || local.tm_min > 59 || local.tm_sec > 59)
            return std::nullopt;
        // struct tm counts years from 1900 and months from 0: "2026-12-17 20:05" gives tm_year 126
        // and tm_mon 11.
        local.tm_year -= 1900;
        local.tm_mon -= 1;
        std::int64_t seconds = 0;
        if (!platform::FromLocalTime(local, seconds))
            return std::nullopt;
        return seconds;
    }
    return std::nullopt;
}

namespace {

// Paths as UTF-8 text both ways (file names are UTF-16 on Windows).
std::filesystem::path pathOf(const std::string& text) {
    // The bytes are taken as UTF-8 as they are, with no conversion from the locale.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string textOf(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

// For "/home/a/docs/letters/x.txt" with SOURCE "/home/a/docs" it gives "letters/x.txt". An
// absolute path is tried against SOURCE first and then DESTINATION, and the first root that holds
// it wins. A relative path is only normalized.
std::optional<std::string> PathBelowRoots(const std::string& path, const std::string& source,
                                          const std::string& destination) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path given = pathOf(path);
    if (given.is_absolute()) {
        const fs::path full = given.lexically_normal();
        for (const std::string& root : {source, destination}) {
            const fs::path top = fs::absolute(pathOf(root), ec).lexically_normal();
            const fs::path below = full.lexically_relative(top);
            // lexically_relative gives an empty path when no relative path exists (another root
            // name), and one beginning with ".." when the path lies outside. A root that
            // fs::absolute cannot resolve is skipped.
            if (!ec && !below.empty() && *below.begin() != "..") {
                const std::string text = textOf(below);
                // The root itself comes out as ".", which is returned as empty.
                return text == "." ? std::string() : text;
            }
        }
        return std::nullopt;
    }
    // "a/../b" becomes "b" and "a/.." becomes "." (empty below). Anything still starting with ".."
    // climbs out of the roots and is refused.
    const fs::path below = given.lexically_normal();
    if (!below.empty() && *below.begin() == "..")
        return std::nullopt;
    std::string text = textOf(below);
    // lexically_normal keeps a trailing separator ("letters/" stays "letters/"), so it is cut off
    // here to give "letters".
    while (!text.empty() && (text.back() == '/' || text.back() == platform::kSeparator))
        text.pop_back();
    return text == "." ? std::string() : text;
}

std::optional<std::chrono::seconds> ParseDuration(std::string_view text) {
    // At most eight digits, so count stays below 10^8 and count * 3600 cannot overflow. "5" is too
    // short to carry a unit.
    if (text.size() < 2 || text.size() > 9)
        return std::nullopt;
    long long count = 0;
    for (char c : text.substr(0, text.size() - 1)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        count = count * 10 + (c - '0');
    }
    const char unit = text.back();
    // Only lower-case units count: "5m" gives 300 seconds, while "5M", "1.5h" and "0s" give
    // nothing.
    const long long scale = unit == 's' ? 1 : unit == 'm' ? 60 : unit == 'h' ? 3600 : 0;
    if (scale == 0 || count == 0)
        return std::nullopt;
    return std::chrono::seconds(count * scale);
}

namespace {

// Where the options' help begins, and the width no line of the help goes past.
constexpr std::size_t kHelpColumn = 24;
constexpr std::size_t kHelpWidth = 80;

// `words` broken into lines that end before kHelpWidth; the first begins at `column`, the
// others at kHelpColumn.
std::string wrapped(std::string_view words, std::size_t column) {
    std::string text;
    std::size_t at = column;
    bool lineStart = true;
    while (!words.empty()) {
        const std::size_t end = words.find(' ');
        const std::string_view word = words.substr(0, end);
        words = end == std::string_view::npos ? std::string_view() : words.substr(end + 1);
        // Breaks before a word that would reach column 80, so every line ends by column 79. A word
        // longer than that still goes whole onto a line of its own.
        if (!lineStart && at + 1 + word.size() >= kHelpWidth) {
            text += "\n" + std::string(kHelpColumn, ' ');
            at = kHelpColumn;
            lineStart = true;
        }
        if (!lineStart) {
            text += ' ';
            ++at;
        }
        text += word;
        at += word.size();
        lineStart = false;
    }
    return text;
}

} // namespace

std::string HelpText() {
    const std::string program = product::kSyncProgram;
    std::string text =
        "Usage: " + program + " [OPTION]... [--] SOURCE DESTINATION\n" +
        "Backs up the folder tree SOURCE into DESTINATION: copies every file that is\n"
        "missing, older or of another size there. Nothing is deleted and nothing is\n"
        "copied back. Each copy is written to a temporary file and renamed into "
        "place,\n"
        "so an interrupted run never leaves a half-written file.\n"
        "\n"
        "The disk each DESTINATION was backed up onto is remembered. While it is not\n"
        "connected (its empty mount point left behind, say), nothing is written there\n"
        "and the run fails; --new-volume backs up onto the disk it is on now.\n"
        "\n"
        "With --every it keeps running: each run compares only the folders that changed\n"
        "since the last one (and everything now and then), prints its lines with its\n"
        "time, and a run that fails does not end the repeat. SIGINT or SIGTERM end it.\n"
        "\n"
        "A file a run replaces is kept first, as a version, in DESTINATION's folder\n"
        ".pellmora-versions; versions older than --keep-versions days are removed, the\n"
        "only thing the program ever deletes. --list-versions and --restore take PATH\n"
        "below SOURCE and DESTINATION (\"letters/notes.txt\", \".\" for all), or an\n"
        "absolute path inside either. A restore writes only into SOURCE (or --to FOLDER)\n"
        "and never over a file, unless --in-place.\n"
        "\n"
        "Options:\n";
    for (const OptionSpec& o : kOptions) {
        std::string names = o.shortName ? std::string("  -") + o.shortName + ", " : "      ";
        names += "--" + std::string(o.longName);
        if (!o.valueName.empty())
            names += " " + std::string(o.valueName);
        // Pads to at least two spaces and at least column 24. "      --full-walk MINUTES" is 25
        // wide, so it is padded to 27: its help starts at 27 and wraps to 24.
        names.resize(std::max<std::size_t>(names.size() + 2, kHelpColumn), ' ');
        text += names + wrapped(o.help, names.size()) + "\n";
    }
    // "--" is not in the table because Parse handles it itself. Four characters plus 20 spaces
    // bring its help to column 24.
    text += std::string("  --").append(kHelpColumn - 4, ' ') +
            wrapped("end the options, so a folder name may begin with a dash", kHelpColumn) +
            "\n"
            "\n"
            "Exit status:\n"
            "  0    everything that needed copying was copied (with --dry-run: could be)\n"
            "  1    some items were not copied, each listed on standard error with the\n"
            "       reason; or nothing could be: the source cannot be read, the destination\n"
            "       cannot be used or its disk is not connected, the destination holds the\n"
            "       source, or both are the same folder\n"
            "  2    wrong usage\n"
            "  130  interrupted; the copy in progress is removed, finished copies stay\n";
    return text;
}

std::string TryHelpLine() {
    // Printed after each usage error.
    return std::string("Try '") + product::kSyncProgram + " --help' for more information.";
}

std::string Quoted(std::string_view path) {
    // The text is passed through platform::Printable before it is quoted, so option values and
    // operands are never shown raw.
    return "\"" + platform::Printable(path) + "\"";
}

} // namespace synccli
