// pellmora.exe on the command line: with its output redirected as a script would have it,
// typed at a console, and started with neither (from a shortcut): the same answers as the
// Linux edition's, lines ended as Windows ends them, on the console it was started from, and
// else in a message box.
#include "CommandLineTable.h"
#include "RunProgram.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// pellmora.exe with both output streams going to files, waited for.
testsupport::ProgramOutcome RunPellmora(const std::vector<std::string>& args) {
    return testsupport::RunProgram(PELLMORA, args);
}

TEST(PellmoraExeCommandLine, PrintsToRedirectedOutputAndEnds) {
    // Every line ends as Windows ends them (RunProgram checks), and the same texts as on
    // Linux.
    const struct {
        std::vector<std::string> args;
        DWORD exitCode;
        std::string out, err;
    } rows[] = {
        {{"--help"}, 0, "usage: pellmora [--help | --version]\n\n...", ""},
        // As Windows users ask for help.
        {{"/?"}, 0, "usage: pellmora [--help | --version]\n\n...", ""},
        {{"--version"}, 0, "pellmora 1.0.0\n", ""},
        {{"--frobnicate"}, 2, "", "pellmora: unknown option --frobnicate\nusage: pellmora..."},
        // Qt's options mean nothing here.
        {{"-style", "Fusion"}, 2, "", "pellmora: unknown option -style\n..."},
    };
    testsupport::CheckCommandLineTable(rows, RunPellmora);
}

// Starts pellmora.exe as a console's shell starts a window program: no handles given, the
// console left to the program to find; or, `shortcut`, as the desktop's shell starts it from
// a shortcut: with no standard handles at all.
HANDLE StartBare(const std::vector<std::wstring>& args, bool shortcut = false) {
    std::wstring line = L"\"" + fs::path(PELLMORA).wstring() + L"\"";
    for (const auto& a : args)
        line += L" " + a;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (shortcut)
        startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "CreateProcess: " << GetLastError();
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

DWORD WaitForExit(HANDLE process) {
    DWORD code = 0xDEAD;
    EXPECT_EQ(WaitForSingleObject(process, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

// The text on the console's screen, its lines without their trailing blanks.
std::string ScreenText(HANDLE screen) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen, &info))
        return "<no screen>";
    std::string text;
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        std::wstring row(std::size_t(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, row.data(), DWORD(row.size()), COORD{0, y}, &read);
        row.resize(read);
        row.erase(row.find_last_not_of(L' ') + 1);
        text += fs::path(row).string() + "\n";
    }
    return text;
}

// This test program on a console of its own for a while, its own output kept where it goes.
class OwnConsole {
  public:
    OwnConsole() {
        for (DWORD which : kStreams)
            saved_.push_back(GetStdHandle(which));
        FreeConsole();
        ok_ = AllocConsole();
        screen_ =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ~OwnConsole() {
        if (screen_ != INVALID_HANDLE_VALUE)
            CloseHandle(screen_);
        FreeConsole();
        for (std::size_t i = 0; i < saved_.size(); ++i)
            SetStdHandle(kStreams[i], saved_[i]);
    }
    OwnConsole(const OwnConsole&) = delete;
    OwnConsole& operator=(const OwnConsole&) = delete;

    bool Ok() const { return ok_ && screen_ != INVALID_HANDLE_VALUE; }
    HANDLE Screen() const { return screen_; }

  private:
    static constexpr DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    std::vector<HANDLE> saved_;
    bool ok_ = false;
    HANDLE screen_ = INVALID_HANDLE_VALUE;
};

// The answers to look for on a console or in a box, and the exit status with them.
struct Answer {
    const wchar_t* arg;
    DWORD exitCode;
    const char* text;
};
const Answer kAnswers[] = {
    {L"--help", 0, "usage: pellmora [--help | --version]"},
    {L"--version", 0, "pellmora 1.0.0"},
    {L"--frobnicate", 2, "pellmora: unknown option --frobnicate"},
};

TEST(PellmoraExeCommandLine, TypedAtAConsoleAnswersOnThatConsole) {
    for (const Answer& a : kAnswers) {
        SCOPED_TRACE(fs::path(a.arg).string());
        OwnConsole console;
        ASSERT_TRUE(console.Ok()) << GetLastError();
        HANDLE process = StartBare({a.arg});
        ASSERT_NE(process, nullptr);
        EXPECT_EQ(WaitForExit(process), a.exitCode);
        const std::string screen = ScreenText(console.Screen());
        EXPECT_NE(screen.find(a.text), std::string::npos) << screen;
    }
}

// The message box a process of `processId` shows, if any.
HWND BoxOf(DWORD processId) {
    struct Search {
        DWORD processId;
        HWND found;
    } search{processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t kind[16] = {};
            GetClassNameW(window, kind, 16);
            if (owner == s->processId && IsWindowVisible(window) &&
                std::wstring(kind) == L"#32770") {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        LPARAM(&search));
    return search.found;
}

std::string TextOf(HWND window) {
    std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return fs::path(text).string();
}

TEST(PellmoraExeCommandLine, StartedWithoutAConsoleAnswersInAMessageBox) {
    // A program started from a shortcut or the Run box has no console to attach to.
    std::vector<HANDLE> saved;
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
        saved.push_back(GetStdHandle(which));
    FreeConsole();
    for (const Answer& a : kAnswers) {
        SCOPED_TRACE(fs::path(a.arg).string());
        HANDLE process = StartBare({a.arg}, /*shortcut=*/true);
        ASSERT_NE(process, nullptr);
        const DWORD id = GetProcessId(process);
        HWND box = nullptr;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(box = BoxOf(id)) && std::chrono::steady_clock::now() < end &&
               WaitForSingleObject(process, 100) == WAIT_TIMEOUT) {
        }
        ASSERT_NE(box, nullptr) << "no message box";
        EXPECT_EQ(TextOf(box), "Pellmora");
        // The box's text is its static control's.
        std::string text;
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            text += TextOf(child) + "\n";
        EXPECT_NE(text.find(a.text), std::string::npos) << text;
        // The box wraps the help's lines itself: none is broken where a console's would be.
        if (std::wstring(a.arg) == L"--help") {
            EXPECT_NE(text.find("keeps a copy of one folder tree in another folder: it copies "
                                "every file that is missing"),
                      std::string::npos)
                << text;
        }
        // The program waits for the box, and ends with its status once it is closed.
        EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_TIMEOUT);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(WaitForExit(process), a.exitCode);
    }
    std::size_t i = 0;
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
        SetStdHandle(which, saved[i++]);
}

} // namespace
