// pellmora.exe on the command line, with its output redirected as a script would have it:
// the same answers as the Linux edition's, lines ended as Windows ends them, and no window.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    DWORD exitCode = 0;
    std::string out, err;
};

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Starts pellmora.exe with both output streams going to files, and waits for it.
Outcome RunPellmora(const std::vector<std::wstring>& args) {
    std::random_device random;
    const fs::path scratch =
        fs::temp_directory_path() / ("pellmora-exe-cli-" + std::to_string(random()));
    fs::create_directories(scratch);
    const fs::path outFile = scratch / "out.txt", errFile = scratch / "err.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW(errFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    std::wstring line = L"\"" + fs::path(PELLMORA).wstring() + L"\"";
    for (const auto& a : args)
        line += L" " + a;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    Outcome o;
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    EXPECT_TRUE(started) << GetLastError();
    if (started) {
        // A window program that showed a window or a message box instead would wait here.
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        GetExitCodeProcess(process.hProcess, &o.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(out);
    CloseHandle(err);
    o.out = Read(outFile);
    o.err = Read(errFile);
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return o;
}

TEST(PellmoraExeCommandLine, PrintsToRedirectedOutputAndEnds) {
    const struct {
        std::vector<std::wstring> args;
        DWORD exitCode;
        const char* out;
        const char* err;
    } cases[] = {
        {{L"--help"}, 0, "usage: pellmora [--help | --version]\r\n\r\n", ""},
        {{L"--version"}, 0, "pellmora 1.0.0\r\n", ""},
        {{L"--frobnicate"}, 2, "", "pellmora: unknown option --frobnicate\r\nusage: pellmora"},
        // Qt's options mean nothing here.
        {{L"-style", L"Fusion"}, 2, "", "pellmora: unknown option -style\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fs::path(c.args.front()).string());
        const Outcome o = RunPellmora(c.args);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
        EXPECT_EQ(o.out.rfind(c.out, 0), 0u) << o.out;
        EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << o.err;
        if (!*c.out) {
            EXPECT_EQ(o.out, "");
        }
        if (!*c.err) {
            EXPECT_EQ(o.err, "");
        }
        // Every line ends as Windows ends them.
        for (const std::string& text : {o.out, o.err})
            for (std::size_t at = text.find('\n'); at != std::string::npos;
                 at = text.find('\n', at + 1))
                EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << text;
    }
}

} // namespace
