// pellmora itself on the command line, where there is no display at all: --help and
// --version must answer before the window toolkit starts, and a wrong option must be
// refused the same way.
#include "CommandLineTable.h"
#include "Environment.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs pellmora without a display: no X, no Wayland, and Qt left to its default platform,
// which cannot start here.
testsupport::ProgramOutcome RunWithoutDisplay(const std::vector<std::string>& args) {
    testsupport::ScopedEnv x("DISPLAY", std::nullopt), wayland("WAYLAND_DISPLAY", std::nullopt),
        qt("QT_QPA_PLATFORM", std::nullopt);
    return testsupport::RunProgram(PELLMORA, args);
}

TEST(PellmoraCommandLine, AnswersWithoutADisplay) {
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string out, err;
    } rows[] = {
        {{"--help"}, 0, "usage: pellmora [--help | --version]\n\n...", ""},
        {{"-h"}, 0, "usage: pellmora...", ""},
        {{"--version"}, 0, "pellmora 1.0.0\n", ""},
        {{"--frobnicate"}, 2, "", "pellmora: unknown option --frobnicate\nusage: pellmora..."},
        {{"-style", "Fusion", "--help"}, 0, "usage: pellmora...", ""},
        {{"Documents"}, 2, "", "pellmora: unexpected argument Documents..."},
    };
    testsupport::CheckCommandLineTable(rows, RunWithoutDisplay);
}

TEST(PellmoraCommandLine, WithoutOptionsItStartsTheToolkit) {
    // The window program proper does need a display: without one, Qt refuses to start,
    // which shows that the cases above were answered before it.
    const testsupport::ProgramOutcome o = RunWithoutDisplay({});
    EXPECT_NE(o.exitCode, 0);
    EXPECT_NE(o.err.find("display"), std::string::npos) << o.err;
}

} // namespace
