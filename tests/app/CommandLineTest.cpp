// The window program's command line: what it accepts, refuses and prints, the same in
// both editions.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli = app::command_line;

namespace {

// Each row is parsed with the program's name put in front, as in argv. The error is checked as a
// prefix, and the exit status must be 2 for every refusal and 0 for every other action.
TEST(WindowProgramCommandLine, ActionsAndRefusals) {
    using A = cli::Outcome::Action;
    const struct {
        std::vector<std::string> args;
        // True for the Qt edition, which lets Qt's own options such as -style through; false for
        // the Windows edition, where the same option is unknown.
        bool toolkitOptions;
        A action;
        const char* error; // the reason, when refused
    } cases[] = {
        {{}, true, A::Run, ""},
        {{"--help"}, false, A::Help, ""},
        {{"-h"}, true, A::Help, ""},
        {{"--version"}, false, A::Version, ""},
        {{"-v"}, true, A::Version, ""},
        {{"--version", "--help"}, true, A::Version, ""},
        // A refused argument anywhere refuses the line, also beside --help.
        {{"--help", "--frobnicate"}, true, A::Error, "pellmora: unknown option --frobnicate"},
        {{"--frobnicate", "--help"}, false, A::Error, "pellmora: unknown option --frobnicate"},
        {{"-x"}, false, A::Error, "pellmora: unknown option -x"},
        {{"/home/me/Documents"},
         true,
         A::Error,
         "pellmora: unexpected argument /home/me/Documents"},
        {{"-"}, true, A::Error, "pellmora: unexpected argument -"},
        // Qt's own options pass through where Qt reads them, with their values.
        {{"-style", "Fusion"}, true, A::Run, ""},
        {{"--style=Fusion", "-reverse"}, true, A::Run, ""},
        {{"-session", "10ab", "-platform", "xcb"}, true, A::Run, ""},
        {{"-session", "--help"}, true, A::Run, ""}, // the session's name, however it reads
        {{"-style"}, true, A::Error, "pellmora: option -style needs a value"},
        {{"-reverse=1"}, true, A::Error, "pellmora: option -reverse takes no value"},
        {{"-style", "Fusion"}, false, A::Error, "pellmora: unknown option -style"},
        {{"-stylish"}, true, A::Error, "pellmora: unknown option -stylish"},
        // What the user typed cannot forge a line of the message.
        {{"--a\nb\x1b[2J"}, true, A::Error, "pellmora: unknown option --a\\nb\\x1b[2J"},
    };
    for (const auto& c : cases) {
        // With no arguments after the name, a line must still run, so Parse never counts this
        // first entry as an argument.
        std::vector<std::string> arguments{"pellmora"};
        arguments.insert(arguments.end(), c.args.begin(), c.args.end());
        std::string shown;
        // Brackets mark where each argument starts and ends in the trace, so {"-style", "Fusion"}
        // shows as " [-style] [Fusion]".
        for (const auto& a : c.args)
            shown += " [" + a + "]";
        SCOPED_TRACE(shown + (c.toolkitOptions ? " (Qt)" : " (Windows)"));
        const cli::Outcome outcome = cli::Parse(arguments, c.toolkitOptions);
        EXPECT_EQ(outcome.action, c.action);
        // Only as many characters as the expected reason has are compared, so a refusal may carry
        // more text after its reason, and a row with no reason checks nothing of the error.
        EXPECT_EQ(outcome.error.substr(0, std::string(c.error).size()), c.error);
        EXPECT_EQ(cli::ExitStatus(outcome), c.action == A::Error ? 2 : 0);
    }
}

TEST(WindowProgramCommandLine, TextsOfEachOutcome) {
    const std::string help = cli::Message({cli::Outcome::Help, {}}, false);
    // rfind at position 0 finds a match only at the very start: the help must begin with the usage
    // text followed by a blank line.
    EXPECT_EQ(help.rfind(cli::UsageText() + "\n\n", 0), 0u) << help;
    EXPECT_NE(help.find("  -h, --help"), std::string::npos);
    EXPECT_NE(help.find("  -v, --version"), std::string::npos);
    EXPECT_EQ(help.find("Qt"), std::string::npos) << "the Windows edition takes no Qt options";
    const std::string qtHelp = cli::Message({cli::Outcome::Help, {}}, true);
    // The same prefix test: the Qt help is the Windows help with more lines after it.
    EXPECT_EQ(qtHelp.rfind(help, 0), 0u) << "the Qt edition's help adds to the same text";
    EXPECT_NE(qtHelp.find("-style NAME"), std::string::npos);
    for (const std::string& text : {help, qtHelp}) {
        EXPECT_EQ(text.back(), '\n');
        std::size_t start = 0;
        // end is each newline in turn and start the character after the one before, so end - start
        // is a line's length without its newline. The back() check above ensures the last line
        // ends in a newline and is measured too.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 79u)
                << "a line too wide for a terminal: " << text.substr(start, end - start);
    }

    EXPECT_EQ(cli::Message({cli::Outcome::Version, {}}, true), "pellmora 1.0.0\n");
    const cli::Outcome refused = cli::Parse({"pellmora", "--frobnicate"}, true);
    // A refusal prints its reason and the usage line, without the rest of the help.
    EXPECT_EQ(cli::Message(refused, true),
              "pellmora: unknown option --frobnicate\nusage: pellmora [--help | --version]\n");
    // Run prints nothing.
    EXPECT_EQ(cli::Message({cli::Outcome::Run, {}}, true), "");
}

// For a message box, which wraps lines itself: paragraphs are joined, while the usage, the
// blank lines between paragraphs and the indented options keep their lines.
TEST(WindowProgramCommandLine, HelpForAMessageBoxIsJoinedIntoParagraphs) {
    EXPECT_EQ(
        cli::Unwrapped("usage: p [--help]\n\nOne line\nand the next.\n\nOptions:\n"
                       "  -h  help\n  -v  version\n"),
        "usage: p [--help]\n\nOne line and the next.\n\nOptions:\n  -h  help\n  -v  version\n");
    const std::string help = cli::Unwrapped(cli::Message({cli::Outcome::Help, {}}, false));
    // This sentence is wrapped over several lines in the help text, so it can be found as one
    // piece only after joining.
    EXPECT_NE(help.find("keeps a copy of one folder tree in another folder: it copies every file "
                        "that is missing"),
              std::string::npos)
        << help;
    // Options stay on lines of their own, each after a newline and indented by two spaces.
    EXPECT_NE(help.find("\n  -h, --help"), std::string::npos) << help;
}

} // namespace
