// Every window of the Windows edition paints its labels, check boxes and frame in the
// system's colours, so a high-contrast theme (light text on black, say) stays readable.
#include "forms/win32/SecondaryWindows.h"
#include "forms/win32/frmMain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A high-contrast scheme for the life of the object; the machine's colours come back after.
class HighContrastColours {
  public:
    static constexpr COLORREF kFace = RGB(0, 0, 0);
    static constexpr COLORREF kText = RGB(255, 255, 0);

    HighContrastColours() {
        for (std::size_t i = 0; i < std::size(kElements); ++i)
            saved_[i] = GetSysColor(kElements[i]);
        const COLORREF scheme[] = {kFace, kText, kFace, RGB(255, 255, 255)};
        ok_ = SetSysColors(int(std::size(kElements)), kElements, scheme);
    }
    ~HighContrastColours() { SetSysColors(int(std::size(kElements)), kElements, saved_); }
    bool ok() const { return ok_; }

  private:
    static constexpr INT kElements[] = {COLOR_BTNFACE, COLOR_BTNTEXT, COLOR_WINDOW,
                                        COLOR_WINDOWTEXT};
    COLORREF saved_[std::size(kElements)] = {};
    bool ok_ = false;
};

std::wstring ClassOf(HWND control) {
    wchar_t name[64] = {};
    GetClassNameW(control, name, 64);
    return name;
}

// Labels, check boxes and group boxes ask their parent for colours with WM_CTLCOLORSTATIC;
// push buttons and text boxes do not.
bool AsksForStaticColours(HWND control) {
    const std::wstring kind = ClassOf(control);
    if (kind == L"Static")
        return true;
    if (kind != L"Button")
        return false;
    const LONG style = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    return style != BS_PUSHBUTTON && style != BS_DEFPUSHBUTTON;
}

TEST(Colours, LabelsOfEveryWindowTakeTheSystemsTextAndFaceColours) {
    HighContrastColours colours;
    ASSERT_TRUE(colours.ok());
    win32ui::frmMain main;
    win32ui::ShowAbout(main.handle());
    win32ui::ShowHelp();
    const struct {
        const char* window;
        HWND parent;
        std::vector<win32ui::NamedControl> controls;
    } windows[] = {
        {"main window", main.handle(), main.Controls()},
        {"About box", win32ui::AboutWindow(), win32ui::AboutControls()},
        {"help window", win32ui::HelpWindow(), win32ui::HelpControls()},
    };
    for (const auto& w : windows) {
        int asked = 0;
        for (const auto& [name, control] : w.controls) {
            if (!AsksForStaticColours(control))
                continue;
            SCOPED_TRACE(std::string(w.window) + ", " + name);
            ++asked;
            HDC dc = GetDC(control);
            // A colour nobody would choose, to see that the parent sets its own.
            SetTextColor(dc, RGB(1, 2, 3));
            const auto brush = HBRUSH(
                SendMessageW(GetParent(control), WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(control)));
            EXPECT_EQ(GetTextColor(dc), HighContrastColours::kText);
            LOGBRUSH face{};
            ASSERT_TRUE(GetObjectW(brush, sizeof face, &face));
            EXPECT_EQ(face.lbColor, HighContrastColours::kFace);
            ReleaseDC(control, dc);
        }
        EXPECT_GT(asked, 0) << w.window << " has no label";
    }
    DestroyWindow(win32ui::AboutWindow());
    DestroyWindow(win32ui::HelpWindow());
}

} // namespace
