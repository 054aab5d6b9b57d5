/*
 * Turns the window program's arguments into an Outcome and builds every text the program prints
 * about itself from the product's id, name and version. Parse reads the arguments after the
 * program's name. Help and version switches set the action only while it is still Run. Any
 * argument that does not start with a dash is refused, and so is any option outside the toolkit
 * table. Message then picks the text for the outcome, and ExitStatus the exit code. Unwrapped
 * rejoins the console-wrapped lines for a window that wraps lines itself.
 */
#include "app/CommandLine.h"

#include "ProductInfo.h"
#include "platform/Console.h"
#include "platform/PrintableText.h"

#include <algorithm>
#include <string_view>

namespace app::command_line {
namespace {

// The options Qt itself reads from a window program's command line (its GUI application,
// its widgets and its X11 platform), and whether each takes a value. A desktop session that
// restores the program passes -session, and users pass -style or -platform; refusing them
// would stop the program from starting.
struct ToolkitOption {
    std::string_view name;
    // Whether the option needs a value, given either as the next argument or attached after '='.
    bool takesValue;
};
// Looked up by exact name once one or two leading dashes and any "=value" are stripped, so
// "-style", "--style" and "--style=Fusion" all match "style".
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowtitle", true},
    {"qwindowicon", true},
    {"geometry", true},
    {"title", true},
    {"icon", true},
    {"session", true},
    {"display", true},
    {"name", true},
    {"visual", true},
    {"style", true},
    {"stylesheet", true},
    {"reverse", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
    {"cmap", false},
    {"widgetcount", false},
    {"testability", false},
};

std::string Program() {
    return product::kId;
}

// Every refusal starts with the program's id and ": ", which Message then follows with the usage
// line.
Outcome Refuse(const std::string& reason) {
    return {Outcome::Error, Program() + ": " + reason};
}

} // namespace

std::string UsageText() {
    return "usage: " + Program() + " [--help | --version]";
}

std::string VersionText() {
    return Program() + " " + product::kVersion;
}

std::string HelpText(bool toolkitOptions) {
    std::string text = UsageText() + "\n\n";
    const std::string name = product::kName;
    text += name +
            " keeps a copy of one folder tree in another folder: it copies every\n"
            "file that is missing, older or of another size there, at once when\n"
            "started and then every few minutes. \"on Folder Change\" watches the\n"
            "source folder instead and reports each change in a message box; it\n"
            "copies nothing by itself. It never deletes anything and never copies\n"
            "back. It lives in the notification area; folders and options are chosen\n"
            "in its window and remembered.\n"
            "\n"
            "One " +
            name +
            " runs per user and desktop: starting it again shows the window\n"
            "of the one that runs.\n"
            "\n"
            "Options:\n"
            "  -h, --help     print this help and exit\n"
            "  -v, --version  print the version and exit\n";
    if (toolkitOptions)
        text += "\nQt's own options, such as -style NAME, -platform NAME or -session ID, are\n"
                "passed on to Qt.\n";
    return text;
}

Outcome Parse(const std::vector<std::string>& arguments, bool toolkitOptions) {
    Outcome outcome;
    // Index 0 is the program's own name, so an empty vector or a name alone yields Run.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (arg == "-h" || arg == "--help" || platform::console::IsSystemHelpSwitch(arg)) {
            // The first of --help and --version wins, as nothing else is done either way;
            // a refused argument before it still refuses the line.
            if (outcome.action == Outcome::Run)
                outcome.action = Outcome::Help;
            continue;
        }
        if (arg == "-v" || arg == "--version") {
            if (outcome.action == Outcome::Run)
                outcome.action = Outcome::Version;
            continue;
        }
        // Both "-" and "" are refused here, and so is any argument without a leading dash. The
        // refusal returns at once, so later arguments are never read.
        if (arg.size() < 2 || arg[0] != '-')
            return Refuse("unexpected argument " + platform::Printable(arg) +
                          " (the folders are chosen in the window)");
        if (toolkitOptions) {
            // "--" leaves an empty name, which matches no table entry and ends as an unknown
            // option.
            std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
            const std::size_t equals = name.find('=');
            const bool valueAttached = equals != std::string_view::npos;
            if (valueAttached)
                name = name.substr(0, equals);
            const auto* option =
                std::find_if(std::begin(kToolkitOptions), std::end(kToolkitOptions),
                             [&](const ToolkitOption& o) { return o.name == name; });
            if (option != std::end(kToolkitOptions)) {
                // "-style Fusion" takes "Fusion" as its value and skips it. A bare "-style" as the
                // last argument is refused. "-reverse=1" is refused because that option takes no
                // value.
                if (option->takesValue && !valueAttached) {
                    if (i + 1 == arguments.size())
                        return Refuse("option " + platform::Printable(arg) + " needs a value");
                    ++i;
                } else if (!option->takesValue && valueAttached) {
                    return Refuse("option -" + std::string(name) + " takes no value");
                }
                continue;
            }
        }
        // Every dash option ends here when toolkitOptions is false, apart from the help and
        // version switches.
        return Refuse("unknown option " + platform::Printable(arg));
    }
    // Reached only if every argument was accepted, so a refused argument after a help or version
    // switch also makes the outcome Error.
    return outcome;
}

std::string Unwrapped(const std::string& text) {
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The first and last characters are copied as they are, so a final line end survives.
        if (c != '\n' || i == 0 || i + 1 >= text.size()) {
            joined += c;
            continue;
        }
        const char before = text[i - 1], after = text[i + 1];
        // "every\nfile" becomes "every file". "Options:\n  -h" and a blank line keep their breaks,
        // because of the ':', the indent and the '\n' next to the break.
        const bool keep = before == '\n' || before == ':' || after == '\n' || after == ' ';
        joined += keep ? '\n' : ' ';
    }
    return joined;
}

int ExitStatus(const Outcome& outcome) {
    return outcome.action == Outcome::Error ? 2 : 0;
}

std::string Message(const Outcome& outcome, bool toolkitOptions) {
    switch (outcome.action) {
    case Outcome::Help:
        return HelpText(toolkitOptions);
    case Outcome::Version:
        return VersionText() + "\n";
    case Outcome::Error:
        return outcome.error + "\n" + UsageText() + "\n";
    case Outcome::Run:
        break;
    }
    // Run has nothing to print, so the text is empty.
    return {};
}

} // namespace app::command_line
