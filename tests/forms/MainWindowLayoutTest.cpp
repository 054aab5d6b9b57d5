// What the main window is made of: names, kinds, captions, places, order and the parts
// that are not visible.
#include "FormsTestSupport.h"

#include "ProductInfo.h"
#include "forms/CheckBox.h"
#include "forms/DirList.h"
#include "forms/DriveList.h"
#include "forms/StatusBar.h"
#include "forms/Timer.h"
#include "forms/frmMain.h"

#include "controller/WindowDescription.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <map>

using formstest::FormsTest;

namespace {

namespace ui = controller::windows;

// The Qt class that shows each kind.
const char* ClassOfKind(ui::Kind kind) {
    // Maps each kind to the class name that inherits() checks below. Picture and Line fall through
    // to "QWidget", which every widget inherits, so for those two kinds the check accepts any
    // widget class.
    switch (kind) {
    case ui::Kind::Label:
        return "QLabel";
    case ui::Kind::TextBox:
        return "QLineEdit";
    case ui::Kind::Button:
        return "QPushButton";
    case ui::Kind::CheckBox:
        return "CheckBox";
    case ui::Kind::Frame:
        return "QGroupBox";
    case ui::Kind::DriveList:
        return "DriveList";
    case ui::Kind::FolderList:
        return "DirList";
    case ui::Kind::StatusBar:
        return "StatusBar";
    case ui::Kind::Picture:
    case ui::Kind::Line:
        break;
    }
    // Reached for Picture, Line and any kind value outside the listed cases.
    return "QWidget";
}

// The caption is read from the first class in this order that the widget casts to. Widgets
// matching none of them give an empty string, so their description caption must be empty for the
// comparison below to pass.
QString CaptionOf(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto* frame = qobject_cast<const QGroupBox*>(widget))
        return frame->title();
    // A status bar's caption is the text of its panel 1, the same panel the focus walk at the end
    // of the first test lands on.
    if (auto* bar = qobject_cast<const StatusBar*>(widget))
        return bar->Panel(1)->text();
    return QString();
}

class MainWindowLayout : public FormsTest {};

TEST_F(MainWindowLayout, EveryControlHasItsNameKindCaptionPlaceInTwipsAndFocusOrder) {
    // The tables are in twips; at the 96 DPI of the test screen that is 15 twips a pixel.
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), 96.0);
    frmMain window;
    // Keyed by tab index, so the later walk visits controls in ascending tab order whatever order
    // the description lists them in. A repeated tab index keeps only the last name stored under
    // it.
    std::map<int, const char*> focusOrder;
    for (const ui::Control& control : ui::MainWindow().controls) {
        SCOPED_TRACE(control.name);
        // findChild searches the whole tree, so controls placed inside a frame are found too. The
        // parent check that follows pins down where each one actually sits.
        auto* widget = window.findChild<QWidget*>(QLatin1String(control.name));
        ASSERT_NE(widget, nullptr);
        // On failure, the message shows the class the widget really has.
        EXPECT_TRUE(widget->inherits(ClassOfKind(control.kind)))
            << widget->metaObject()->className();
        // A null parent in the description means the control sits directly on the window.
        EXPECT_EQ(widget->parentWidget(),
                  control.parent ? window.findChild<QWidget*>(QLatin1String(control.parent))
                                 : &window);
        const ui::Place p = control.place;
        // Each twip value is divided by 15 with integer division, so remainders are dropped. For
        // example, a left of 1200 twips gives 80 pixels, and 1210 twips also gives 80.
        EXPECT_EQ(widget->geometry(), QRect(p.left / 15, p.top / 15, p.width / 15, p.height / 15));
        // The lists fill from the machine.
        if (control.kind != ui::Kind::DriveList && control.kind != ui::Kind::FolderList) {
            EXPECT_EQ(CaptionOf(widget), QString::fromUtf8(control.caption));
        }
        // This is checked relative to the window, which is not shown yet, so it asks only whether
        // the widget would show along with it.
        EXPECT_TRUE(widget->isVisibleTo(&window));
        // A tab index of 0 means the control is outside the focus order. Such a widget must not
        // take focus from the Tab key.
        if (control.tabIndex)
            focusOrder[control.tabIndex] = control.name;
        else
            EXPECT_FALSE(widget->focusPolicy() & Qt::TabFocus);
    }
    // Children stack as the description has them: the one above comes later among its
    // siblings.
    auto* label6 = window.findChild<QWidget*>(QStringLiteral("Label6"));
    auto* label7 = window.findChild<QWidget*>(QStringLiteral("Label7"));
    const QObjectList& siblings = window.children();
    // Qt paints later siblings over earlier ones. So Label6 lying above Label7 means Label6 must
    // have the higher index in the window's child list.
    EXPECT_GT(siblings.indexOf(label6), siblings.indexOf(label7));
    // 11235 / 15 = 749 and 6735 / 15 = 449, so the window must be 749 by 449 pixels.
    EXPECT_EQ(window.size(), QSize(11235 / 15, 6735 / 15));

    // The window opens with the focus on the first; Tab goes through the order, then to
    // the status text (Enter there opens the list of items not copied), and back round to
    // the first.
    window.show();
    // focusWidget() is only meaningful once the window is active, so the walk waits for that
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const auto& [place, name] : focusOrder) {
        SCOPED_TRACE(testing::Message() << "focus " << place << " " << name);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(name));
        // Tab goes to whichever widget holds the focus now, the way a real key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // After the last listed control, focus reaches panel 1 of the status bar, which has no tab
    // index in the description.
    EXPECT_EQ(QApplication::focusWidget(), window.status->Panel(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // at() throws std::out_of_range if no control has tab index 1.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(focusOrder.at(1)));
}

TEST_F(MainWindowLayout, WindowIsFixedWithCloseBoxOnlyAndNoMenuBar) {
    frmMain window;
    // The title is a fixed text followed by product::kSiteName.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pellmora, Folder Back-up Utility by ") +
                                        QLatin1String(product::kSiteName));
    // Equal minimum and maximum sizes leave the user nothing to resize.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window.findChild<QMenuBar*>(), nullptr);
    // The tray menu exists as a member but must not be showing.
    EXPECT_FALSE(window.menuSystray->isVisible());
    // Every push button is checked for both flags, and its object name is printed on failure.
    for (auto* button : window.findChildren<QPushButton*>())
        EXPECT_FALSE(button->isDefault() || button->autoDefault())
            << qPrintable(button->objectName());
    // Only these three square sizes are required. The icon may carry others as well.
    const QList<QSize> sizes = window.windowIcon().availableSizes();
    for (int side : {16, 32, 48})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
}

TEST_F(MainWindowLayout, MinutesBoxIsRightAlignedVerdana) {
    frmMain window;
    EXPECT_EQ(window.txtMins->font().family(), QStringLiteral("Verdana"));
    // The size is compared exactly as a fractional point size, so 8 or 9 would fail.
    EXPECT_DOUBLE_EQ(window.txtMins->font().pointSizeF(), 8.25);
    EXPECT_FALSE(window.txtMins->font().bold());
    EXPECT_FALSE(window.txtMins->font().italic());
    // Only the right-alignment bit is tested, so any vertical alignment flags set alongside it do
    // not matter.
    EXPECT_TRUE(window.txtMins->alignment() & Qt::AlignRight);
    EXPECT_TRUE(window.txtMins->isEnabled());
}

TEST_F(MainWindowLayout, AltWithTheMarkedLetterPressesTheButton) {
    frmMain window;
    // Only the keys are under test here: Exit would end the test program, and Hide would
    // take the window away from the keys that follow.
    QObject::disconnect(window.Command3, &QPushButton::clicked, &window, &frmMain::Command3_Click);
    QObject::disconnect(window.cmdHide, &QPushButton::clicked, &window, &frmMain::cmdHide_Click);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const struct {
        QPushButton* button;
        Qt::Key key;
    } keys[] = {{window.cmdHide, Qt::Key_H},
                {window.Command5, Qt::Key_E},
                {window.Command4, Qt::Key_A},
                {window.Command3, Qt::Key_X}};
    for (const auto& [button, key] : keys) {
        SCOPED_TRACE(qPrintable(button->objectName()));
        QSignalSpy clicks(button, &QPushButton::clicked);
        // The window is activated again before each key, so a press that took it out of the
        // foreground shows up here rather than as a missing click.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The key goes to the window handle, not to a widget, so it travels the same path to the
        // mnemonic as a real Alt press.
        QTest::keyClick(window.windowHandle(), key, Qt::AltModifier);
        // A mnemonic presses the button visibly, so the click comes a moment later.
        EXPECT_TRUE(clicks.wait(2000));
        // Exactly one click is required, so a mnemonic that fires twice fails.
        EXPECT_EQ(clicks.count(), 1);
    }
}

TEST_F(MainWindowLayout, TrayMenuAndTimerExistWithoutBeingShown) {
    frmMain window;
    EXPECT_EQ(window.menuSystray->objectName(), QStringLiteral("menuSystray"));
    // actions() returns the menu's items in display order, separators included.
    const QList<QAction*> items = window.menuSystray->actions();
    const struct {
        const char* name;
        const char* caption; // nullptr: a separator line
    } expected[] = {{"menuStart", "Start Monitor"}, {"menuStop", "Stop Monitor"},
                    {"menuRestore", "Restore..."},  {"menuLine1", nullptr},
                    {"menuShow", "Show"},           {"menuHide", "Hide"},
                    {"menuLine2", nullptr},         {"menuExit", "Exit"}};
    // The count is asserted first so the indexed loop cannot read past the end of items.
    ASSERT_EQ(items.size(), qsizetype(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(items[i]->objectName(), QLatin1String(expected[i].name));
        // A null caption in the table marks the places where a separator must stand.
        EXPECT_EQ(items[i]->isSeparator(), expected[i].caption == nullptr);
        if (expected[i].caption) {
            EXPECT_EQ(items[i]->text(), QLatin1String(expected[i].caption));
        }
    }
    ASSERT_EQ(window.findChild<Timer*>(QStringLiteral("Timer1")), window.Timer1);
    // The interval is in milliseconds: 60000 is one minute.
    EXPECT_EQ(window.Timer1->Interval(), 60000);
    EXPECT_TRUE(window.Timer1->Enabled());
    EXPECT_TRUE(window.Timer1->isTicking());
}

TEST_F(MainWindowLayout, StatusBarHasTextTimeAndDatePanels) {
    frmMain window;
    window.show();
    StatusBar& status = *window.status;
    // A freshly made window starts with no status text.
    EXPECT_TRUE(status.Panel(1)->text().isEmpty());
    // 1440 twips / 15 = 96 pixels for the time panel and for the date panel.
    EXPECT_EQ(status.Panel(2)->width(), 1440 / 15);
    EXPECT_EQ(status.Panel(3)->width(), 1440 / 15);
    // The text panel may be wider than 96 pixels, but not narrower.
    EXPECT_GE(status.Panel(1)->width(), 1440 / 15);

    // The clock is set 30 seconds before midnight on the last day of a year, so the next value set
    // crosses both a day and a year.
    QDateTime now(QDate(2031, 12, 31), QTime(23, 59, 30));
    // The lambda captures now by reference, so assigning a new value to now later changes what the
    // status bar reads, without calling setClock again.
    status.setClock([&now] { return now; });
    const QLocale locale = QLocale::system();
    // Both expectations use the system locale's short format, so the test does not depend on the
    // machine's language settings.
    EXPECT_EQ(status.Panel(2)->text(), locale.toString(now.time(), QLocale::ShortFormat));
    EXPECT_EQ(status.Panel(3)->text(), locale.toString(now.date(), QLocale::ShortFormat));

    // The panels follow the clock by themselves.
    now = QDateTime(QDate(2032, 1, 1), QTime(0, 1, 0));
    const QString newYear = locale.toString(QDate(2032, 1, 1), QLocale::ShortFormat);
    // No refresh is asked for here. The date panel must pick up the new day within 3 seconds on
    // its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status.Panel(3)->text() == newYear; }, 3000));
    // Once the date has changed, the time panel must read 00:01 in the same short format.
    EXPECT_EQ(status.Panel(2)->text(), locale.toString(QTime(0, 1), QLocale::ShortFormat));
}

} // namespace
