// The Win32 restore window over a versions folder planted as runs leave it: its virtual list,
// the search, and Enter restoring beside the current file.
#include "RecordingChannel.h"
#include "TempFolder.h"

#include "engine/Versions.h"
#include "forms/win32/MessageLoop.h"
#include "forms/win32/RestoreWindow.h"
#include "platform/win32/WideText.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using Window = win32ui::RestoreWindow;

namespace {

// Creates any missing parent folders, then writes in binary mode so the bytes land unchanged.
void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Utf8(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Plants two current files under Documents and, in the versions folder, two run folders that each
// hold an older copy of one of them. It then opens the window over both folders.
class Win32Restore : public ::testing::Test {
  protected:
    void SetUp() override {
        source_ = fs::path(folder_.path()) / "Documents";
        destination_ = fs::path(folder_.path()) / "backup";
        Write(source_ / "letters" / "mum.txt", "current letter");
        Write(source_ / "notes.txt", "current notes");
        const fs::path versions = destination_ / std::string(FileSync::kVersionsFolderName);
        Write(versions / "2026-12-16 09.00.00" / "letters" / "mum.txt", "letter of the 16th");
        Write(versions / "2026-12-17 20.05.31" / "notes.txt", "notes of the 17th");
        window_.Show(nullptr, Utf8(source_), Utf8(destination_));
    }
    // A key as the keyboard puts it in the queue of the control with the focus, taken
    // through the dialog navigation as the program's message loop takes it.
    void key(UINT message, WPARAM code) {
        // Posts to whichever control has the focus with a repeat count of 1. For WM_SYSCHAR it
        // also sets bit 29, the context code for Alt held, so the dialog navigation takes it as an
        // Alt+letter mnemonic.
        PostMessageW(GetFocus(), message, code, message == WM_SYSCHAR ? 1 | (1 << 29) : 1);
        pump();
    }
    // DialogMessage sees each message first; only the messages it declines are translated and
    // dispatched.
    void pump() {
        MSG queued;
        while (PeekMessageW(&queued, nullptr, 0, 0, PM_REMOVE)) {
            if (!win32ui::DialogMessage(queued)) {
                TranslateMessage(&queued);
                DispatchMessageW(&queued);
            }
        }
    }
    int rows() { return ListView_GetItemCount(window_.Control(Window::kFiles)); }
    std::string cell(int row, int column) {
        wchar_t text[256] = {};
        ListView_GetItemText(window_.Control(Window::kFiles), row, column, text, 256);
        return platform::win32::Utf8(text);
    }

    testsupport::TempFolder folder_;
    fs::path source_;
    fs::path destination_;
    testsupport::RecordingChannel channel_;
    // Declared after channel_, so the channel already exists when the window is constructed with
    // it.
    Window window_{channel_};
};

// The newest run is shown first: a row for everything, then notes.txt with its 17-byte text. Down
// selects the older run, whose letters folder row counts 1 file. "MUM" finds mum.txt regardless of
// case and leaves one run.
TEST_F(Win32Restore, ListsTheNewestRunsFilesAndTheSearchNarrowsThem) {
    HWND runs = window_.Control(Window::kRuns);
    ASSERT_EQ(SendMessageW(runs, LB_GETCOUNT, 0, 0), 2);
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(0, 0), "Everything in Documents");
    EXPECT_EQ(cell(1, 0), "notes.txt");
    EXPECT_EQ(cell(1, 1), "17 bytes");
    key(WM_KEYDOWN, VK_DOWN); // the focus starts in the list of runs
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(1, 0), "letters\\");
    EXPECT_EQ(cell(1, 1), "1 file");
    SetWindowTextW(window_.Control(Window::kSearch), L"MUM");
    EXPECT_EQ(SendMessageW(runs, LB_GETCOUNT, 0, 0), 1);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 0), "letters\\mum.txt");
}

// Down picks the older run, Alt+F moves to the files list, End picks the last row and Enter
// restores it. The loop then pumps for at most 2000 × 10 ms = 20 s while the restore runs.
TEST_F(Win32Restore, EnterRestoresTheChosenVersionBesideTheCurrentFile) {
    key(WM_KEYDOWN, VK_DOWN);
    key(WM_SYSCHAR, 'f');
    ASSERT_EQ(GetFocus(), window_.Control(Window::kFiles));
    key(WM_KEYDOWN, VK_END);
    key(WM_KEYDOWN, VK_RETURN);
    for (int i = 0; i < 2000 && window_.Restoring(); ++i) {
        Sleep(10);
        pump();
    }
    ASSERT_FALSE(window_.Restoring());
    EXPECT_EQ(Read(source_ / "letters" / "mum.txt"), "current letter");
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(source_ / "letters"))
        if (entry.path().filename() != "mum.txt")
            beside.push_back(Read(entry.path()));
    EXPECT_EQ(beside, std::vector<std::string>{"letter of the 16th"});
    ASSERT_EQ(channel_.messages.size(), 1u);
    // A found position of 0 from rfind means the message begins with this text.
    EXPECT_EQ(channel_.messages[0].rfind("Restored 1 file beside the current ones.", 0), 0u)
        << channel_.messages[0];
}

} // namespace
