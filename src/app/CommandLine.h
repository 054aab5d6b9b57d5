#pragma once

#include <string>
#include <vector>

// The command line of the window program, the same in both editions: what it accepts and
// every text it prints about itself. It takes no toolkit, so it runs before anything needs
// a display, and the manual page can be written from these texts.
namespace app::command_line {

// The help text, from the usage line to the last option. With `toolkitOptions` it also
// names the toolkit's own options that pass through (the Qt edition's).
std::string HelpText(bool toolkitOptions);

// "pellmora 1.0.0", without a line end.
std::string VersionText();

// The usage line, without a line end.
std::string UsageText();

struct Outcome {
    enum Action {
        Run,     // start the window program
        Help,    // print HelpText on standard output, exit 0
        Version, // print VersionText on standard output, exit 0
        Error,   // print `error` and the usage on standard error, exit 2
    } action = Run;
    // Why the command line was refused: "pellmora: unknown option --frobnicate", say.
    std::string error;
};

// Reads the arguments, the program's own name first. With `toolkitOptions` the options the
// toolkit takes from the same command line (Qt's -style NAME, -platform NAME, -session ID
// and the like, with one dash or two) are left for it; without, they are unknown options.
Outcome Parse(const std::vector<std::string>& arguments, bool toolkitOptions);

// The exit status for an outcome: 0, or 2 for a command line that was refused.
int ExitStatus(const Outcome& outcome);

// What to print for an outcome that ends the program: the text and whether it goes to
// standard error. Lines end in "\n".
std::string Message(const Outcome& outcome, bool toolkitOptions);

// `text` for a window that wraps lines itself (a message box): the lines of a paragraph,
// broken to fit a console, joined with blanks; blank lines, lines that are indented and
// the line after one that ends in ':' keep their breaks.
std::string Unwrapped(const std::string& text);

} // namespace app::command_line
