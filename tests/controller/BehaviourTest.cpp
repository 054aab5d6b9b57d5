// The behaviour suite on the scripted window: the user's actions are the handlers
// themselves, and the window keeps what the behaviour sets on it.
#include "Behaviour.h"
#include "ControllerTestSupport.h"

#include <utility>

using controller::Control;
using controllertest::ControllerTest;

namespace {

// Runs the behaviour suite against the scripted window. Driver maps each behaviour::Driver call
// onto a MainController handler or onto a ScriptedWindow field.
class Scripted : public ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "fast");
    }

    // Settings go through MemorySettingsDriver on the fixture's settings_. The window and
    // controller are looked up through t on each call, so they follow a newWindow.
    struct Driver : behaviour::MemorySettingsDriver {
        explicit Driver(Scripted& test) : MemorySettingsDriver(test.settings_), t(test) {}
        controllertest::ScriptedWindow& w() { return t.window(); }
        controller::MainController& c() { return t.controller(); }

        void newWindow() override { t.newWindow(); }
        void load() override { c().Form_Load(); }
        void setText(Control control, const std::string& text) override {
            w().SetText(control, text);
        }
        std::string text(Control control) override { return w().Text(control); }
        // Each key sets the whole text once, so the controller sees one change per key. '\b' drops
        // the last character and does nothing on an empty box. For example, typing "ab\b" into an
        // empty box sets "a", "ab", "a".
        void type(Control box, const std::string& keys) override {
            // A change a key, as a text box raises it.
            for (const char key : keys) {
                std::string text = w().Text(box);
                if (key != '\b')
                    text += key;
                else if (!text.empty())
                    text.pop_back();
                w().SetText(box, text);
            }
        }
        // Toggles like a click: 1 becomes 0, and any other value, including 2, becomes 1.
        void clickBox(Control box) override { w().SetValue(box, w().Value(box) == 1 ? 0 : 1); }
        void setValue(Control box, int value) override { w().SetValue(box, value); }
        int value(Control box) override { return w().Value(box); }
        bool enabled(Control control) override { return w().enabled(control); }
        void setTimer(int interval, bool armed) override {
            w().SetTimerInterval(interval);
            w().SetTimerEnabled(armed);
        }
        int timerInterval() override { return w().TimerInterval(); }
        bool timerArmed() override { return w().TimerEnabled(); }
        int runsInProgress() override { return c().RunsInProgress(); }

        void clickStart() override { c().cmdStart_Click(); }
        void startMonitor() override { c().menuStart_Click(); }
        void stopMonitor() override { c().menuStop_Click(); }
        // Returns false without firing when the window's timer is not ticking. Otherwise it fires
        // one timer event and reports done().
        bool tick(const std::function<bool()>& done) override {
            if (!w().ticking())
                return false;
            c().Timer1_Timer();
            return done();
        }
        // Fires the timer handler whether or not the timer is ticking.
        void tickNow() override { c().Timer1_Timer(); }
        void clockBeat() override { c().Clock_Timer(); }
        std::string lastFullWalkReason() override { return c().LastFullWalkReason(); }
        void clickHide() override { c().cmdHide_Click(); }
        void pickFolder(Control box, const std::optional<std::string>& answer) override {
            // A cancelled pick (nullopt) reaches the controller as an empty folder text.
            c().FolderChosen(box, answer.value_or(""));
        }
        bool pickWhereTheDialogOpens(Control) override { return false; }
        std::string homeFolder() override { return {}; }
        void menuShow() override { c().menuShow_Click(); }
        void menuHide() override { c().menuHide_Click(); }
        void anotherStart() override { c().AnotherStart(); }
        void leave(behaviour::Way way) override {
            switch (way) {
            case behaviour::Way::ExitButton:
                c().Command3_Click();
                break;
            case behaviour::Way::TrayExit:
                c().menuExit_Click();
                break;
            case behaviour::Way::CloseBox:
                c().CloseBox();
                break;
            }
        }

        bool openHelpAndAbout() override { return false; }
        // Records a test failure because the scripted window has no event loop, and returns false.
        bool closeInTheEventLoop() override {
            ADD_FAILURE() << "the scripted window has no event loop";
            return false;
        }

        bool visible() override { return w().visible; }
        bool minimized() override { return w().minimized; }
        // Sets the window state directly, without calling any handler.
        void place(bool visible, bool minimized) override {
            w().visible = visible;
            w().minimized = minimized;
        }
        std::optional<bool> cameToFront() override {
            // Reads and resets the count of raises, so each call reports only raises since the
            // previous one. Tests call it once beforehand to clear it.
            return std::exchange(w().broughtToFront, 0) > 0;
        }

        // The scripted window can run both with a tray and without.
        std::vector<bool> trayChoices() override { return {true, false}; }
        void setTrayAvailable(bool available) override { w().trayAvailable = available; }
        bool trayIcon() override { return w().trayIcon; }
        std::string trayTip() override { return w().trayTip; }
        bool trayReport(behaviour::TrayReport report) override {
            // The report travels as the X argument in twips, as Form_MouseMove receives it. With
            // 12 twips a pixel, report r arrives as 12 × r.
            c().Form_MouseMove(0, 0, int(report) * w().twipsPerPixel, 0);
            return true;
        }
        // Accepts any scale, so the tray suite also runs its 12-twip case here.
        bool setTwipsPerPixel(double twips) override {
            w().twipsPerPixel = twips;
            return true;
        }
        // Read and reset like broughtToFront: true when a menu opened since the last call.
        bool trayMenuOpened() override { return std::exchange(w().menusOpened, 0) > 0; }

        std::string statusText() override { return w().status; }
        std::string notCopied() override { return w().notCopied; }
        std::vector<std::string> notifications() override { return w().notifications; }
        // A click on a notification arrives as a tray report of BalloonClick.
        void clickNotification() override { trayReport(behaviour::TrayReport::BalloonClick); }
        bool failureListOpen() override { return w().failureListsShown > 0; }
        void menuRestore() override { c().menuRestore_Click(); }
        bool restoreWindowOpen() override { return !w().restoreWindows.empty(); }
        // Returns nullopt, so the restore-by-keyboard test skips itself on this front end.
        std::optional<std::string> restoreTreeInPlaceByKeyboard(int) override {
            return std::nullopt;
        }
        // Moves the messages out and leaves the fixture's list empty.
        std::vector<std::string> takeMessages() override { return std::exchange(t.messages_, {}); }
        void onPendingEvents(std::function<void()> handler) override {
            t.onPendingEvents(std::move(handler));
        }
        std::string folder(const std::string& relative) override { return t.folder(relative); }

        Scripted& t;
    };

    behaviour::Driver& driver() { return driver_; }
    // Built from *this, so t refers to the fixture that owns the window, controller and settings.
    Driver driver_{*this};
};

PELLMORA_BEHAVIOUR_TESTS(Scripted)

} // namespace
