#include "RunProgram.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace testsupport {
namespace {

std::wstring Wide(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// One argument as the C runtime's parser takes it back: backslashes before a quote are
// doubled, so a folder given with its closing backslash stays one argument.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

HANDLE Inherited(const fs::path& file) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                       nullptr);
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Text a Windows program wrote, its lines as the tables write them: each CR LF becomes LF,
// and a line ended otherwise fails the test.
std::string FromWindowsLines(std::string text) {
    const auto ends = std::count(text.begin(), text.end(), '\n');
    std::ptrdiff_t crlf = 0;
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos; ++crlf)
        text.erase(at, 1);
    EXPECT_EQ(crlf, ends) << "a line not ended by CR LF";
    return text;
}

void Close(HANDLE& handle) {
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr)
        CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

} // namespace

Program::Program(const std::string& program, const std::vector<std::string>& args,
                 const fs::path& outFile, const fs::path& errFile)
    : outFile_(outFile), errFile_(errFile), out_(Inherited(outFile)), err_(Inherited(errFile)) {
    std::wstring line = Quoted(Wide(program));
    for (const auto& a : args)
        line += L" " + Quoted(Wide(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out_;
    startup.hStdError = err_;
    PROCESS_INFORMATION process{};
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &process);
    EXPECT_TRUE(started_) << "CreateProcess: " << GetLastError();
    process_ = process.hProcess;
    thread_ = process.hThread;
}

Program::~Program() {
    if (started_ && !finished_) {
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, INFINITE);
    }
    if (started_) {
        CloseHandle(process_);
        CloseHandle(thread_);
    }
    Close(out_);
    Close(err_);
}

ProgramOutcome Program::Finish() {
    ProgramOutcome o;
    if (!started_ || finished_)
        return o;
    // A window program that showed a window or a message box instead would wait here.
    // (One that does not end in time is ended when the object goes.)
    finished_ = WaitForSingleObject(process_, 120000) == WAIT_OBJECT_0;
    EXPECT_TRUE(finished_) << "still running after two minutes";
    GetExitCodeProcess(process_, &o.exitCode);
    Close(out_);
    Close(err_);
    o.out = FromWindowsLines(Read(outFile_));
    o.err = FromWindowsLines(Read(errFile_));
    return o;
}

ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& args) {
    TempFolder scratch;
    return Program(program, args, fs::path(scratch.path()) / "out.txt",
                   fs::path(scratch.path()) / "err.txt")
        .Finish();
}

} // namespace testsupport
