// The tray icon's record and the icon the shell shows from it, with its menu. What its
// reports, Show and Hide do is in the behaviour suite.
#include "WindowTestSupport.h"

#include "ProductInfo.h"
#include "forms/Timer.h"
#include "system/modSystray.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using formstest::WindowTest;

namespace {

// The tip field is 64 characters: "Pellmora by x" has 13, so 51 spaces follow it, and TipText
// gives the text back without them; 70 'a's are cut to 64.
TEST(TrayRecord, TheTipIsSixtyFourCharactersPaddedOrCut) {
    modSystray::NOTIFYICONDATA data;
    data.szTip = modSystray::TipField(QStringLiteral("Pellmora by x"));
    EXPECT_EQ(std::string(data.szTip.data(), 64), "Pellmora by x" + std::string(51, ' '));
    EXPECT_EQ(modSystray::TipText(data), QStringLiteral("Pellmora by x"));
    data.szTip = modSystray::TipField(QString(70, QLatin1Char('a')));
    EXPECT_EQ(modSystray::TipText(data), QString(64, QLatin1Char('a')));
}

class Tray : public WindowTest {
  protected:
    // Makes a fresh window, runs its Form_Load, and returns the icon the shell shows for the
    // record that Form_Load filled in.
    QSystemTrayIcon& loadedIcon() {
        frmMain& w = newWindow();
        w.Form_Load();
        QSystemTrayIcon* icon = modSystray::TrayIconFor(modSystray::TrayIconData);
        EXPECT_NE(icon, nullptr);
        return *icon;
    }
};

TEST_F(Tray, TheWindowFillsTheRecordAndTheIconShowsItWithTheMenu) {
    QSystemTrayIcon& icon = loadedIcon();
    frmMain& w = window();
    const modSystray::NOTIFYICONDATA& data = modSystray::TrayIconData;
    // These are the values Form_Load writes into the shared tray record, which the fixture clears
    // before each test.
    EXPECT_EQ(data.cbSize, 88u);
    EXPECT_EQ(data.hWnd, &w);
    EXPECT_EQ(data.uID, 1u);
    EXPECT_EQ(data.uFlags, 7u);
    EXPECT_EQ(data.uCallbackMessage, 0x200u);
    EXPECT_FALSE(data.hIcon.isNull());
    const QString tip = QStringLiteral("Pellmora by ") + QLatin1String(product::kSiteName);
    // The record's tip is the icon's tooltip text padded with spaces to the full 64-character
    // field.
    EXPECT_EQ(std::string(data.szTip.data(), 64),
              tip.toStdString() + std::string(64 - tip.size(), ' '));

    EXPECT_EQ(icon.toolTip(), tip);
    EXPECT_FALSE(icon.icon().isNull());
    // Stops the case when the icon has some other menu, before its entries are compared.
    ASSERT_EQ(icon.contextMenu(), w.menuSystray);
    QStringList entries;
    // Separators are written as "-", so the expected list shows the menu's layout.
    for (const QAction* item : w.menuSystray->actions())
        entries.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(entries, QStringList({"Start Monitor", "Stop Monitor", "Restore...", "-", "Show",
                                    "Hide", "-", "Exit"}));

    // A second add for the same window and identifier is refused; unloading removes it.
    EXPECT_FALSE(modSystray::Shell_NotifyIcon(modSystray::NIM_ADD, data));
    // Form_Unload takes the cancel flag by reference; after it runs, no icon answers to the
    // record, and a delete has nothing left to remove.
    int cancel = 0;
    w.Form_Unload(cancel);
    EXPECT_EQ(modSystray::TrayIconFor(data), nullptr);
    EXPECT_FALSE(modSystray::Shell_NotifyIcon(modSystray::NIM_DELETE, data));
}

} // namespace
