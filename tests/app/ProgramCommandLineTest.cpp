// pellmora itself on the command line, where there is no display at all: --help and
// --version must answer before the window toolkit starts, and a wrong option must be
// refused the same way.
#include "CommandLineTable.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// Runs pellmora without a display: no X, no Wayland, and Qt left to its default platform,
// which cannot start here.
Outcome RunWithoutDisplay(const std::vector<std::string>& args) {
    testsupport::TempFolder scratch;
    const std::string outFile = scratch.path() + "/out", errFile = scratch.path() + "/err";
    const pid_t child = ::fork();
    if (child == 0) {
        ::freopen(outFile.c_str(), "w", stdout);
        ::freopen(errFile.c_str(), "w", stderr);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            ::unsetenv(name);
        std::vector<char*> argv{const_cast<char*>(PELLMORA)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(PELLMORA, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    Outcome o;
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = testsupport::ReadFile(outFile);
    o.err = testsupport::ReadFile(errFile);
    return o;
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
    const Outcome o = RunWithoutDisplay({});
    EXPECT_NE(o.exitCode, 0);
    EXPECT_NE(o.err.find("display"), std::string::npos) << o.err;
}

} // namespace
