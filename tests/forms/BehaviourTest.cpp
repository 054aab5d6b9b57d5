// The behaviour suite on the Qt window: its buttons are clicked, its menu items triggered,
// its tray icon reports as the desktop's tray does, and Timer1 ticks by itself.
#include "Behaviour.h"
#include "WindowTestSupport.h"

#include "forms/CheckBox.h"
#include "forms/DesktopNotifier.h"
#include "forms/FailureList.h"
#include "forms/RestoreWindow.h"
#include "forms/StatusBar.h"
#include "forms/Timer.h"
#include "platform/AutoStart.h"
#include "platform/linux/UserConfig.h"
#include "system/FileControl.h"
#include "system/modSystray.h"
#include "watch/FileDetect.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>

using controller::Control;
using formstest::kMissing;
using formstest::WindowTest;

namespace {

// The window as the program makes it, saying on its way out what it leaves behind.
class WitnessedWindow : public frmMain {
  public:
    using frmMain::frmMain;

  private:
    // Prints one line saying whether the tray icon, the folder watch and Timer1 are still live,
    // then ends at once with status 0. Because `_Exit` runs no destructors or atexit handlers,
    // that line is all that is reported about what was left behind.
    [[noreturn]] void EndProgram() override {
        const bool icon = modSystray::TrayIconFor(modSystray::TrayIconData) != nullptr;
        std::fprintf(
            stderr, "%s\n",
            behaviour::EndedLine(icon, FileDetect::WatchHandle > 0, Timer1->Enabled()).c_str());
        // `_Exit` need not flush stdio buffers, so the line is flushed first or it could be lost.
        std::fflush(stderr);
        std::_Exit(0);
    }
};

// Gives an empty array when the file cannot be opened, so a caller cannot tell a missing file from
// an empty one.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class QtWindow : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Death tests in this fixture use the fast style, which forks the running test without
        // starting the binary again.
        GTEST_FLAG_SET(death_test_style, "fast");
        // Where an unticked start-with-login entry is put aside; without it the entry is
        // only removed.
        ASSERT_TRUE(QDir().mkpath(platform::UserConfigFolder() + QLatin1String("/autostart-")));
    }

    // Turns each step of the shared behaviour suite into a click, key, trigger or direct call on
    // frmMain. The window is fetched through `w()` on every use because `newWindow` can replace it
    // during a test.
    struct Driver : behaviour::Driver {
        explicit Driver(QtWindow& test) : t(test) {}
        frmMain& w() { return t.window(); }

        // Returns nullptr for anything that is not one of the three line edits; `widget`,
        // `setText` and `text` use that to try the next kind of control.
        QLineEdit* edit(Control control) {
            switch (control) {
            case Control::txtMins:
                return w().txtMins;
            case Control::txtSource:
                return w().txtSource;
            case Control::txtDestination:
                return w().txtDestination;
            default:
                return nullptr;
            }
        }
        // For a control that is not a check box, the test is marked failed but Check1 is still
        // returned, so callers never dereference null and the test runs on.
        CheckBox* box(Control control) {
            switch (control) {
            case Control::chkFolderChange:
                return w().chkFolderChange;
            case Control::chkStartwithWindows:
                return w().chkStartwithWindows;
            case Control::Check1:
                return w().Check1;
            default:
                ADD_FAILURE() << "not a check box: " << controller::ControlName(control);
                return w().Check1;
            }
        }
        // Checks in order: cmdStart, then the text boxes, then the check boxes; any other control
        // ends in `box`'s failure.
        QWidget* widget(Control control) {
            if (control == Control::cmdStart)
                return w().cmdStart;
            if (QLineEdit* text = edit(control))
                return text;
            return box(control);
        }

        // A WitnessedWindow is used so that, if a test ends the program, it reports its leftovers
        // on stderr.
        void newWindow() override { t.adoptWindow(std::make_unique<WitnessedWindow>(t.channel_)); }
        void load() override { w().Form_Load(); }
        void setText(Control control, const std::string& text) override {
            const QString value = QString::fromStdString(text);
            if (control == Control::cmdStart)
                w().cmdStart->setText(value);
            else if (QLineEdit* box = edit(control))
                box->setText(value);
            else
                ADD_FAILURE() << "no text to set";
        }
        // A control with no text, such as a check box, reads as an empty string without failing
        // the test.
        std::string text(Control control) override {
            if (control == Control::cmdStart)
                return w().cmdStart->text().toStdString();
            QLineEdit* box = edit(control);
            return box ? box->text().toStdString() : std::string();
        }
        // Keys are typed as a user would, appending at the end of the box. `end(false)` moves the
        // cursor there without selecting, so nothing is replaced. A `'\b'` in `keys` becomes a
        // Backspace press; for example, "12\b" leaves "1" added.
        void type(Control control, const std::string& keys) override {
            QLineEdit* box = edit(control);
            box->setFocus();
            box->end(false);
            for (const char key : keys) {
                if (key == '\b')
                    QTest::keyClick(box, Qt::Key_Backspace);
                else
                    QTest::keyClick(box, key);
            }
        }
        void clickBox(Control control) override { box(control)->click(); }
        void setValue(Control control, int value) override { box(control)->setValue(value); }
        int value(Control control) override { return box(control)->Value(); }
        bool enabled(Control control) override { return widget(control)->isEnabled(); }
        // The interval is set before arming, so the timer starts with the requested period.
        void setTimer(int interval, bool armed) override {
            w().Timer1->setInterval(interval);
            w().Timer1->setEnabled(armed);
        }
        int timerInterval() override { return w().Timer1->Interval(); }
        bool timerArmed() override { return w().Timer1->Enabled(); }
        int runsInProgress() override { return w().RunsInProgress(); }

        void clickStart() override { w().cmdStart->click(); }
        void startMonitor() override { w().menuStart->trigger(); }
        void stopMonitor() override { w().menuStop->trigger(); }
        // Processes events until `done` returns true, giving up after 5000 ms; false means the
        // condition never came true in time.
        bool tick(const std::function<bool()>& done) override {
            return QTest::qWaitFor(done, 5000);
        }
        // Runs the tick handler directly and at once, without waiting for Timer1 to fire.
        void tickNow() override { w().Timer1_Timer(); }
        // The window's own clock, as it fires: it must be running with its one-second beat.
        void clockBeat() override {
            // The clock is found by its object name "Clock"; a missing, stopped or non-1000 ms
            // clock fails the test before any beat.
            auto* clock = w().findChild<QTimer*>(QStringLiteral("Clock"));
            ASSERT_NE(clock, nullptr);
            ASSERT_TRUE(clock->isActive());
            ASSERT_EQ(clock->interval(), 1000);
            // Emits `timeout` through the meta-object, so the connected slots run as they would
            // for one real beat.
            QMetaObject::invokeMethod(clock, "timeout");
        }
        std::string lastFullWalkReason() override { return w().Behaviour().LastFullWalkReason(); }
        void clickHide() override { w().cmdHide->click(); }
        // Replaces the folder dialog with one that returns `answer`, or an empty string when there
        // is none. The lambda captures `picked` by reference, which holds because the click is
        // handled synchronously and the picker is reset straight after.
        void pickFolder(Control box, const std::optional<std::string>& answer) override {
            const QString picked = QString::fromStdString(answer.value_or(""));
            FileControl::SetFolderPicker([&](QWidget*, const QString&) { return picked; });
            (box == Control::txtSource ? w().Command1 : w().Command2)->click();
            FileControl::SetFolderPicker({});
        }
        bool pickWhereTheDialogOpens(Control box) override {
            FileControl::SetFolderPicker([](QWidget*, const QString& start) { return start; });
            (box == Control::txtSource ? w().Command1 : w().Command2)->click();
            FileControl::SetFolderPicker({});
            return true;
        }
        std::string homeFolder() override {
            return QDir::toNativeSeparators(QDir::homePath()).toStdString();
        }
        void menuShow() override { w().menuShow->trigger(); }
        void menuHide() override { w().menuHide->trigger(); }
        void anotherStart() override { w().AnotherStart(); }
        // Each of the three ways the program can be left is taken through a different control: the
        // exit button, the tray menu's exit item, or the window's close box.
        void leave(behaviour::Way way) override {
            switch (way) {
            case behaviour::Way::ExitButton:
                w().Command3->click();
                break;
            case behaviour::Way::TrayExit:
                w().menuExit->trigger();
                break;
            case behaviour::Way::CloseBox:
                w().close();
                break;
            }
        }

        bool openHelpAndAbout() override {
            w().Command5->click();
            w().Command4->click();
            return true;
        }
        // As the program runs: only the main window's going may end the loop.
        bool closeInTheEventLoop() override {
            QGuiApplication::setQuitOnLastWindowClosed(false);
            QTimer::singleShot(0, &w(), [this] { w().close(); });
            QTimer giveUp;
            giveUp.setSingleShot(true);
            QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
            giveUp.start(5000);
            const bool ended = QCoreApplication::exec() == 0;
            QGuiApplication::setQuitOnLastWindowClosed(true);
            return ended;
        }

        bool visible() override { return w().isVisible(); }
        bool minimized() override { return w().isMinimized(); }
        void place(bool visible, bool minimized) override {
            if (!visible)
                w().hide();
            else if (minimized)
                w().showMinimized();
            else
                w().showNormal();
        }
        // The tests' display has no window manager to say which window is in front.
        std::optional<bool> cameToFront() override { return std::nullopt; }

        // Tray availability cannot be changed here, so the only choice offered is the real one.
        // `setTrayAvailable` asserts that the requested value matches it.
        std::vector<bool> trayChoices() override {
            return {QSystemTrayIcon::isSystemTrayAvailable()};
        }
        void setTrayAvailable(bool available) override {
            ASSERT_EQ(available, QSystemTrayIcon::isSystemTrayAvailable());
        }
        QSystemTrayIcon* icon() { return modSystray::TrayIconFor(modSystray::TrayIconData); }
        bool trayIcon() override { return icon() != nullptr; }
        std::string trayTip() override {
            return icon() ? icon()->toolTip().toStdString() : std::string();
        }
        // Maps each report to the reason the desktop's tray would give and emits `activated` as
        // the tray does. Reports with no mapping return false, and so does a missing icon, which
        // also fails the test.
        bool trayReport(behaviour::TrayReport report) override {
            QSystemTrayIcon::ActivationReason reason;
            switch (report) {
            case behaviour::TrayReport::DoubleClick:
                reason = QSystemTrayIcon::DoubleClick;
                break;
            case behaviour::TrayReport::RightUp:
                reason = QSystemTrayIcon::Context;
                break;
            case behaviour::TrayReport::LeftDown:
                reason = QSystemTrayIcon::Trigger;
                break;
            case behaviour::TrayReport::MiddleDown:
                reason = QSystemTrayIcon::MiddleClick;
                break;
            default:
                return false;
            }
            if (!icon()) {
                ADD_FAILURE() << "no tray icon";
                return false;
            }
            emit icon()->activated(reason);
            return true;
        }
        // Twips are not modelled on this window, so the step is reported as unsupported.
        bool setTwipsPerPixel(double) override { return false; }
        // Reads whether the tray menu is showing, then hides it so the next check starts with it
        // closed.
        bool trayMenuOpened() override {
            const bool open = w().menuSystray->isVisible();
            w().menuSystray->hide();
            return open;
        }

        // "Settings/<control>", "start/<key>", "config/<key>".
        void store(const std::string& key, const std::string& text) override {
            const auto [section, name] = split(key);
            if (section == QLatin1String("config"))
                formstest::StoreConfig(name, QString::fromStdString(text));
            else
                formstest::Store(section, name, QString::fromStdString(text));
        }
        // Reading `kMissing` from storage becomes an empty optional, so an absent key is told
        // apart from an empty value.
        std::optional<std::string> stored(const std::string& key) override {
            const auto [section, name] = split(key);
            const QString text = section == QLatin1String("config")
                                     ? formstest::StoredConfig(name)
                                     : formstest::StoredIn(section, name);
            if (text == kMissing)
                return std::nullopt;
            return text.toStdString();
        }
        // Splits at the first slash: "start/Mins" gives ("start", "Mins"). With no slash,
        // `indexOf` gives -1, so both `left(-1)` and `mid(0)` return the whole key.
        static std::pair<QString, QString> split(const std::string& key) {
            const QString all = QString::fromStdString(key);
            const qsizetype slash = all.indexOf(QLatin1Char('/'));
            return {all.left(slash), all.mid(slash + 1)};
        }
        // Builds the path "<user config folder>/<folder>/<AutoStartValueName>.desktop". The folder
        // "autostart" holds live entries and "autostart-" holds parked ones.
        QString entry(const char* folder) {
            return platform::UserConfigFolder() + QLatin1Char('/') + QLatin1String(folder) +
                   QLatin1Char('/') + QString::fromStdString(platform::AutoStartValueName()) +
                   QLatin1String(".desktop");
        }
        // Writes an entry whose command points at a path other than this program's, so it counts
        // as stale.
        void plantStaleAutoStartEntry() override {
            platform::EnableAutoStart("/moved/away/forms_tests", platform::AutoStartValueName());
        }
        // A live entry counts as Current only if its bytes contain this program's encoded path,
        // and as Stale otherwise. With no live entry, a parked copy means Parked; with neither,
        // the result is None.
        behaviour::AutoStartEntry autoStartEntry() override {
            using behaviour::AutoStartEntry;
            const QByteArray here =
                QFile::encodeName(QString::fromStdString(platform::AutoStartPath()));
            if (QFile::exists(entry("autostart")))
                return ReadAll(entry("autostart")).contains(here) ? AutoStartEntry::Current
                                                                  : AutoStartEntry::Stale;
            return QFile::exists(entry("autostart-")) ? AutoStartEntry::Parked
                                                      : AutoStartEntry::None;
        }

        std::string statusText() override { return t.statusText().toStdString(); }
        // The list is the status panel's tooltip, in rich text.
        std::string notCopied() override {
            QTextDocument shown;
            // Panel 1's tooltip holds the not-copied list as HTML; the document strips the markup
            // to plain text.
            shown.setHtml(w().status->Panel(1)->toolTip());
            return shown.toPlainText().toStdString();
        }
        std::vector<std::string> notifications() override {
            std::vector<std::string> raised;
            for (const QString& notification : w().Notifications())
                raised.push_back(notification.toStdString());
            return raised;
        }
        // The desktop's notification service says which was clicked.
        void clickNotification() override {
            // A missing notifier fails the test; emitting `clicked` stands in for the desktop
            // service reporting a click.
            DesktopNotifier* notifier = w().findChild<DesktopNotifier*>();
            ASSERT_NE(notifier, nullptr);
            emit notifier->clicked();
        }
        bool failureListOpen() override {
            // `OpenFailureList` can be null, so it is checked before its visibility is read.
            return w().OpenFailureList() && w().OpenFailureList()->isVisible();
        }
        void menuRestore() override { w().menuRestore->trigger(); }
        bool restoreWindowOpen() override {
            return w().OpenRestoreWindow() && w().OpenRestoreWindow()->isVisible();
        }
        // Keys go where the keyboard sends them: to the widget with the focus.
        static void key(Qt::Key which, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), which, modifiers);
        }
        // Drives the restore window by keyboard alone. Alt+T focuses the run list; Home and then
        // `runsBack` presses of Down pick the run. Alt+F moves to the file list, Home takes its
        // first entry, and Alt+P starts the restore. The confirmation text is captured and
        // answered yes. With no restore window open, an empty string comes back.
        std::optional<std::string> restoreTreeInPlaceByKeyboard(int runsBack) override {
            RestoreWindow* restore = w().OpenRestoreWindow();
            if (!restore)
                return std::string();
            // The window is activated and waited for, so that keys reach its widgets and not
            // another window's.
            restore->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(restore));
            std::string asked;
            restore->confirm = [&](const QString& text) {
                asked = text.toStdString();
                return true;
            };
            // The spy is attached before any key is sent, so a restore that finishes quickly is
            // not missed. The wait then allows up to two minutes.
            QSignalSpy restored(restore, &RestoreWindow::restored);
            key(Qt::Key_T, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), restore->lstRuns);
            key(Qt::Key_Home);
            for (int i = 0; i < runsBack; ++i)
                key(Qt::Key_Down);
            key(Qt::Key_F, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), restore->lstFiles);
            key(Qt::Key_Home);
            key(Qt::Key_P, Qt::AltModifier);
            EXPECT_TRUE(restored.wait(120000)) << "the restore did not end";
            return asked;
        }
        std::vector<std::string> takeMessages() override {
            std::vector<std::string> taken;
            // `std::exchange` empties the collected messages as it reads them, so each message is
            // returned only once.
            for (const QString& message : std::exchange(t.messages_, {}))
                taken.push_back(message.toStdString());
            return taken;
        }
        void onPendingEvents(std::function<void()> handler) override {
            t.onPendingEvents(std::move(handler));
        }
        std::string folder(const std::string& relative) override {
            return t.makeFolder(QString::fromStdString(relative)).toStdString();
        }
        QtWindow& t;
    };

    behaviour::Driver& driver() { return driver_; }
    // The driver holds a reference to this fixture, which is why it is built from `*this` as a
    // member.
    Driver driver_{*this};
};

PELLMORA_BEHAVIOUR_TESTS(QtWindow)

} // namespace
