/*
 * A POSIX implementation of Program: the constructor forks, and the child sends its standard
 * output and error to the two files before running the program. Finish waits for the child, turns
 * its status into an exit code and reads both files. The destructor kills and reaps a child that
 * Finish never waited for.
 */
#include "RunProgram.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

Program::Program(const std::string& program, const std::vector<std::string>& args,
                 const std::filesystem::path& outFile, const std::filesystem::path& errFile)
    : outFile_(outFile), errFile_(errFile) {
    // Everything the child needs is made before it exists.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    // The pointers point into `program` and `args`, which outlive the execv call in the child.
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execv needs the list to end with a null pointer.
    argv.push_back(nullptr);
    process_ = ::fork();
    // Only the child gets 0 here; if execv returns, it failed, and exit code 127 reports that.
    if (process_ == 0) {
        ::freopen(outFile_.c_str(), "w", stdout);
        ::freopen(errFile_.c_str(), "w", stderr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    // If fork fails it returns -1, so Finish and the destructor both do nothing.
    started_ = process_ > 0;
    EXPECT_TRUE(started_) << "fork failed";
}

Program::~Program() {
    if (started_ && !finished_) {
        ::kill(process_, SIGKILL);
        ::waitpid(process_, nullptr, 0);
    }
}

ProgramOutcome Program::Finish() {
    ProgramOutcome o;
    // A second call returns a default outcome: exit code 0 and empty texts.
    if (!started_ || finished_)
        return o;
    int status = 0;
    ::waitpid(process_, &status, 0);
    finished_ = true;
    // A child that exited with status 3 gives 3, and one ended by SIGKILL (9) gives -9.
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    o.out = ReadFile(outFile_);
    o.err = ReadFile(errFile_);
    return o;
}

ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& args) {
    TempFolder scratch;
    // The temporary Program is destroyed after Finish has set finished_, so nothing is killed, and
    // the files are read before `scratch` removes them.
    return Program(program, args, scratch / "out", scratch / "err").Finish();
}

} // namespace testsupport
