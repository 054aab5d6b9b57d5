// Help and About: one instance each, not modal, made anew after closing, and their content.
#include "FormsTestSupport.h"

#include "controller/WindowDescription.h"
#include "forms/Form2.h"
#include "forms/frmAbout.h"
#include "forms/frmMain.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using formstest::FlushDeletes;
using formstest::ShownWindowTest;
namespace ui = controller::windows;

namespace {

// Collects the top-level widgets of type Window that are visible. A window that is hidden, or
// closed but not yet deleted, is left out, so this counts only what the user sees.
template <class Window> QList<Window*> OpenWindows() {
    QList<Window*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            found.append(window);
    return found;
}

// Collects every top-level widget of type Window, hidden or not. After a close and FlushDeletes,
// an empty result means the object was destroyed, not merely hidden.
template <class Window> QList<Window*> AllWindows() {
    QList<Window*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget))
            found.append(window);
    return found;
}

class SecondaryWindows : public ShownWindowTest {};

// Two clicks on Command5 in a row; the count of 1 below shows the second click reuses the open
// help window instead of making another.
TEST_F(SecondaryWindows, HelpIsOneWindowAndComesBackAfterClosing) {
    QTest::mouseClick(window_->Command5, Qt::LeftButton);
    QTest::mouseClick(window_->Command5, Qt::LeftButton);
    ASSERT_EQ(OpenWindows<Form2>().size(), 1);
    Form2* help = OpenWindows<Form2>().front();
    EXPECT_FALSE(help->isModal());
    EXPECT_TRUE(window_->isEnabled()); // the main window stays usable beside it

    // Closing, then running the deferred deletions; the empty AllWindows check proves closing
    // destroys the help window rather than keeping it hidden for reuse.
    help->close();
    FlushDeletes();
    EXPECT_TRUE(AllWindows<Form2>().isEmpty());

    // A click after the close must build a new window with its label text set again.
    QTest::mouseClick(window_->Command5, Qt::LeftButton);
    ASSERT_EQ(OpenWindows<Form2>().size(), 1);
    EXPECT_TRUE(OpenWindows<Form2>().front()->Label1->text().startsWith(
        QStringLiteral("First choose weither to backup every (X)")));
}

TEST_F(SecondaryWindows, HelpWindowIsSizableAndItsLabelStaysPut) {
    QTest::mouseClick(window_->Command5, Qt::LeftButton);
    ASSERT_EQ(OpenWindows<Form2>().size(), 1);
    Form2& help = *OpenWindows<Form2>().front();
    EXPECT_EQ(help.windowTitle(), QStringLiteral("Pellmora help"));
    // Integer division of the stored sizes: 6960 / 15 = 464 and 1620 / 15 = 108.
    EXPECT_EQ(help.size(), QSize(6960 / 15, 1620 / 15));
    EXPECT_EQ(help.parentWidget(), nullptr); // its own taskbar button
    // Differing minimum and maximum sizes mean the window can be resized.
    EXPECT_NE(help.minimumSize(), help.maximumSize());
    EXPECT_TRUE(help.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(help.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(help.windowIcon().isNull());

    const QString paragraph = QStringLiteral(
        "First choose weither to backup every (X) (Chosen by you) minutes, or when a folder "
        "contents changes. Then choose the source directory using the list boxes or browse for "
        "folder button. Then choose the destination directory using the list boxes or browse "
        "for folder button. Remember the destination directory could be anything, a netdrive a "
        "usb device such as a hard drive, a usb memory stick or just another folder. Decide "
        "weither you want Pellmora to load with windows startup automatically using the Start "
        "with windows option and click start, you are done.");
    EXPECT_EQ(help.Label1->text(), paragraph);
    EXPECT_TRUE(help.Label1->wordWrap());
    // The label's place comes from the help window description, and each field is divided by 15
    // with integer truncation before it is compared with the widget's pixel geometry.
    const ui::Place twips = ui::Find(ui::HelpWindow(), "Label1")->place;
    const QRect place(twips.left / 15, twips.top / 15, twips.width / 15, twips.height / 15);
    EXPECT_EQ(help.Label1->geometry(), place);
    // The resize is followed by processEvents so the resize events are delivered. An unchanged
    // label geometry afterwards shows no layout stretches or moves it.
    help.resize(800, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(help.Label1->geometry(), place);
}

TEST_F(SecondaryWindows, AboutIsOneBoxWithItsTextsSetAtLoad) {
    // Two clicks on Command4; exactly one About box may result.
    QTest::mouseClick(window_->Command4, Qt::LeftButton);
    QTest::mouseClick(window_->Command4, Qt::LeftButton);
    ASSERT_EQ(OpenWindows<frmAbout>().size(), 1);
    frmAbout& about = *OpenWindows<frmAbout>().front();
    EXPECT_FALSE(about.isModal());
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Pellmora"));
    EXPECT_EQ(about.lblTitle->text(), QStringLiteral("Pellmora"));
    EXPECT_EQ(about.lblVersion->text(), QStringLiteral("Version 1.0.0"));
    EXPECT_EQ(about.lblDescription->text(), QStringLiteral("Automatically backup your files!"));
    EXPECT_TRUE(about.lblDisclaimer->text().contains(QStringLiteral("Pellmora developers")));
    // cmdOK being the default button is what the Enter case in the closing test relies on.
    EXPECT_TRUE(about.cmdOK->isDefault());
    EXPECT_EQ(about.cmdSysInfo->text(), QStringLiteral("&System Info..."));
}

TEST_F(SecondaryWindows, AboutBoxLayoutPlaceAndFocusOrder) {
    QTest::mouseClick(window_->Command4, Qt::LeftButton);
    ASSERT_EQ(OpenWindows<frmAbout>().size(), 1);
    frmAbout& about = *OpenWindows<frmAbout>().front();
    // Integer division gives QRect(156, 129, 382, 237).
    EXPECT_EQ(about.geometry(), QRect(2340 / 15, 1935 / 15, 5730 / 15, 3555 / 15));
    // Equal minimum and maximum sizes fix the box's size.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(about.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(about.parentWidget(), window_.get()); // no taskbar button of its own

    // Every control where the one description of the box puts it; the picture and the
    // painted line are checked below and by the painting.
    for (const ui::Control& control : ui::AboutWindow().controls) {
        // The picture is checked by its own expectation below, and the line is not a child widget
        // to look up, so both are skipped.
        if (control.kind == ui::Kind::Picture || control.kind == ui::Kind::Line)
            continue;
        SCOPED_TRACE(control.name);
        // Widgets are found by objectName, so every widget's object name must match its control
        // name in the description. A missing one fails here instead of crashing on a null pointer
        // below.
        auto* widget = about.findChild<QWidget*>(QLatin1String(control.name));
        ASSERT_NE(widget, nullptr);
        const ui::Place p = control.place;
        EXPECT_EQ(widget->geometry(), QRect(p.left / 15, p.top / 15, p.width / 15, p.height / 15));
    }
    // The picture box takes the size of the icon it shows.
    EXPECT_EQ(about.picIcon->geometry(), QRect(240 / 15, 240 / 15, 32, 32));

    // isActiveWindow() is already true for a box whose owner is active; wait for the box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &about; }));
    // Focus starts on OK. Tab then goes to the picture box and next to System Info, so picIcon
    // must accept focus and sit between the two buttons in the tab order.
    EXPECT_EQ(QApplication::focusWidget(), about.cmdOK);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), about.picIcon);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), about.cmdSysInfo);
}

TEST_F(SecondaryWindows, OkEnterAndEscCloseAboutAndTheNextClickMakesItAnew) {
    // Each row names a way of closing the box, used in SCOPED_TRACE, and the action that performs
    // it.
    const struct {
        const char* how;
        std::function<void(frmAbout&)> close;
    } ways[] = {
        {"OK", [](frmAbout& about) { QTest::mouseClick(about.cmdOK, Qt::LeftButton); }},
        {"Enter", [](frmAbout& about) { QTest::keyClick(&about, Qt::Key_Return); }},
        {"Esc", [](frmAbout& about) { QTest::keyClick(&about, Qt::Key_Escape); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        QTest::mouseClick(window_->Command4, Qt::LeftButton);
        ASSERT_EQ(OpenWindows<frmAbout>().size(), 1);
        frmAbout* about = OpenWindows<frmAbout>().front();
        // Waiting for activation so the key clicks below reach the box and not the main window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(about));
        about->lblTitle->clear(); // so a reused box would show up below
        way.close(*about);
        // Deferred deletions are run so the emptiness check sees whether the closed box was
        // destroyed.
        FlushDeletes();
        EXPECT_TRUE(AllWindows<frmAbout>().isEmpty());

        QTest::mouseClick(window_->Command4, Qt::LeftButton);
        ASSERT_EQ(OpenWindows<frmAbout>().size(), 1);
        EXPECT_EQ(OpenWindows<frmAbout>().front()->lblTitle->text(), QStringLiteral("Pellmora"));
        // The new box is closed and deleted so the next row starts with no About box at all.
        OpenWindows<frmAbout>().front()->close();
        FlushDeletes();
    }
}

} // namespace
