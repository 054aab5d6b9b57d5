// The tray icon: its record, the decoding of its mouse reports, its menu, and the window's
// Show and Hide.
#include "WindowTestSupport.h"

#include "ProductInfo.h"
#include "forms/Timer.h"
#include "system/modSystray.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using formstest::kMissing;
using formstest::StoredIn;
using formstest::WindowTest;

namespace {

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
    EXPECT_EQ(data.cbSize, 88u);
    EXPECT_EQ(data.hWnd, &w);
    EXPECT_EQ(data.uID, 1u);
    EXPECT_EQ(data.uFlags, 7u);
    EXPECT_EQ(data.uCallbackMessage, 0x200u);
    EXPECT_FALSE(data.hIcon.isNull());
    const QString tip = QStringLiteral("Pellmora by ") + QLatin1String(product::kSiteName);
    EXPECT_EQ(std::string(data.szTip.data(), 64),
              tip.toStdString() + std::string(64 - tip.size(), ' '));

    EXPECT_EQ(icon.toolTip(), tip);
    EXPECT_FALSE(icon.icon().isNull());
    ASSERT_EQ(icon.contextMenu(), w.menuSystray);
    QStringList entries;
    for (const QAction* item : w.menuSystray->actions())
        entries.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(entries,
              QStringList({"Start Monitor", "Stop Monitor", "-", "Show", "Hide", "-", "Exit"}));

    // A second add for the same window and identifier is refused; unloading removes it.
    EXPECT_FALSE(modSystray::Shell_NotifyIcon(modSystray::NIM_ADD, data));
    int cancel = 0;
    w.Form_Unload(cancel);
    EXPECT_EQ(modSystray::TrayIconFor(data), nullptr);
    EXPECT_FALSE(modSystray::Shell_NotifyIcon(modSystray::NIM_DELETE, data));
}

TEST_F(Tray, ADoubleClickRestoresTheWindowAndOnlyTheContextRequestOpensTheMenu) {
    QSystemTrayIcon& icon = loadedIcon();
    frmMain& w = window();
    const struct {
        const char* name;
        QSystemTrayIcon::ActivationReason reason;
        bool restores;
        bool opensMenu;
    } cases[] = {
        {"double click", QSystemTrayIcon::DoubleClick, true, false},
        {"single click", QSystemTrayIcon::Trigger, false, false},
        {"middle click", QSystemTrayIcon::MiddleClick, false, false},
        {"context", QSystemTrayIcon::Context, false, true},
    };
    for (const auto& c : cases) {
        for (const bool minimised : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (minimised ? ", minimised" : ", hidden"));
            if (minimised)
                w.showMinimized();
            else
                w.hide();
            emit icon.activated(c.reason);
            EXPECT_EQ(w.isVisible() && !w.isMinimized(), c.restores);
            EXPECT_EQ(w.menuSystray->isVisible(), c.opensMenu);
            w.menuSystray->hide();
        }
    }
}

TEST_F(Tray, WithoutATrayHideMinimisesAndTheButtonAloneStoresTheFlag) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    loadedIcon();
    frmMain& w = window();
    ASSERT_TRUE(w.isVisible());

    w.menuHide->trigger();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());
    EXPECT_EQ(StoredIn(QStringLiteral("start"), QStringLiteral("hide")), kMissing);
    w.menuShow->trigger();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());

    w.cmdHide->click();
    EXPECT_TRUE(w.isMinimized());
    EXPECT_EQ(StoredIn(QStringLiteral("start"), QStringLiteral("hide")), QStringLiteral("1"));
    // Backups go on while the window is out of sight.
    EXPECT_TRUE(w.Timer1->isTicking());
    w.menuShow->trigger();
    EXPECT_FALSE(w.isMinimized());
    // Showing does not take the flag back: the next start-up begins out of sight again.
    EXPECT_EQ(StoredIn(QStringLiteral("start"), QStringLiteral("hide")), QStringLiteral("1"));
}

} // namespace
