#pragma once

// Another program started by a test, the way a script starts it: its arguments reach it as
// they are, one each (no shell in between, so any character may stand in them), and its
// standard output and error go to files, which are read once it has ended.

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/types.h>
#endif

namespace testsupport {

#ifdef _WIN32
using ExitCode = DWORD;
using ProcessHandle = HANDLE;
#else
// A program that a signal ended gives minus the signal's number, which no exit status is.
using ExitCode = int;
using ProcessHandle = pid_t;
#endif

struct ProgramOutcome {
    ExitCode exitCode = 0;
    // What it wrote; on Windows each line must end with CR LF (a line that does not fails the
    // running test), and comes back ended with LF alone, as the tables write it.
    std::string out, err;
};

class Program {
  public:
    // Starts `program` (UTF-8, as are `args`), standard output going to `outFile` and
    // standard error to `errFile`, each made anew; standard input is this process's.
    Program(const std::string& program, const std::vector<std::string>& args,
            const std::filesystem::path& outFile, const std::filesystem::path& errFile);
    // A program still running then is ended first, so that no test leaves one behind.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Whether it started; when not, the running test has failed with the reason.
    bool Started() const { return started_; }
    // The process, to signal or end it while it runs.
    ProcessHandle Handle() const { return process_; }

    // Waits until the program has ended (on Windows two minutes at most, a failure of the
    // running test past them) and gives its exit status and what it wrote.
    ProgramOutcome Finish();

  private:
    std::filesystem::path outFile_, errFile_;
    bool started_ = false;
    bool finished_ = false;
    ProcessHandle process_{};
#ifdef _WIN32
    HANDLE thread_ = nullptr;
    HANDLE out_ = INVALID_HANDLE_VALUE, err_ = INVALID_HANDLE_VALUE;
#endif
};

// Runs `program` to its end, its output in files of a temporary folder of its own.
ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& args);

} // namespace testsupport
