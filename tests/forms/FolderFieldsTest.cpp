// The two folder fields: drive list -> folder list -> text box -> settings store, the "..."
// picker, and what is not stored.
#include "FormsTestSupport.h"

#include "forms/DirList.h"
#include "forms/DriveList.h"
#include "forms/frmMain.h"
#include "system/FileControl.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QStorageInfo>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QWheelEvent>

using formstest::kMissing;
using formstest::ShownWindowTest;
using formstest::Stored;

namespace {

struct Side {
    const char* name;
    DriveList* frmMain::*drive;
    DirList* frmMain::*dir;
    QLineEdit* frmMain::*box;
    QPushButton* frmMain::*browse;
};

const Side kSides[] = {
    {"source", &frmMain::Drive1, &frmMain::Dir1, &frmMain::txtSource, &frmMain::Command1},
    {"destination", &frmMain::Drive2, &frmMain::Dir2, &frmMain::txtDestination, &frmMain::Command2},
};

QString Native(const QString& path) {
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

QTreeWidgetItem* ItemNamed(DirList& list, const QString& name) {
    for (QTreeWidgetItemIterator it(&list); *it; ++it)
        if ((*it)->text(0) == name)
            return *it;
    return nullptr;
}

// Mouse input goes in through the window, as the window system delivers it: a double
// click is press, release, double-click press, release.
void ClickItem(DirList& list, const QString& name, bool twice) {
    QTreeWidgetItem* item = ItemNamed(list, name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    QWidget* window = list.window();
    const QPoint at = list.viewport()->mapTo(window, list.visualItemRect(item).center());
    if (twice)
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
}

class FolderFields : public ShownWindowTest {};

TEST_F(FolderFields, ListsStartAtTheCurrentFolderAndStoreNothing) {
    for (const Side& side : kSides) {
        SCOPED_TRACE(side.name);
        EXPECT_EQ((window_.get()->*side.dir)->Path(), Native(work()));
        EXPECT_TRUE((window_.get()->*side.box)->text().isEmpty());
        EXPECT_EQ(Stored((window_.get()->*side.box)->objectName()), kMissing);
    }
    // The list shows the chain down to the current folder, then its subfolders.
    DirList& list = *window_->Dir1;
    EXPECT_NE(ItemNamed(list, QStringLiteral("work")), nullptr);
    EXPECT_NE(ItemNamed(list, QStringLiteral("alpha")), nullptr);
    EXPECT_NE(ItemNamed(list, QStringLiteral("beta")), nullptr);
    EXPECT_EQ(ItemNamed(list, QStringLiteral("inner")), nullptr);
}

TEST_F(FolderFields, DoubleClickOpensAFolderIntoTheBoxAndTheStore) {
    for (const Side& side : kSides) {
        SCOPED_TRACE(side.name);
        DirList& list = *(window_.get()->*side.dir);
        QLineEdit& box = *(window_.get()->*side.box);
        list.setPath(work());

        // A single click only selects.
        ClickItem(list, QStringLiteral("alpha"), false);
        EXPECT_EQ(list.Path(), Native(work()));
        EXPECT_EQ(Stored(box.objectName()), kMissing);

        ClickItem(list, QStringLiteral("beta"), true);
        const QString beta = Native(work() + QLatin1String("/beta"));
        EXPECT_EQ(list.Path(), beta);
        EXPECT_EQ(box.text(), beta);
        EXPECT_EQ(Stored(box.objectName()), beta);
        EXPECT_NE(ItemNamed(list, QStringLiteral("inner")), nullptr);

        // Up the chain again: the parent is listed above the current folder.
        ClickItem(list, QStringLiteral("work"), true);
        EXPECT_EQ(box.text(), Native(work()));
        EXPECT_EQ(Stored(box.objectName()), Native(work()));

        // From the keyboard: Enter on the selected row opens it as a double click does.
        list.setFocus();
        list.setCurrentItem(ItemNamed(list, QStringLiteral("alpha")));
        QTest::keyClick(&list, Qt::Key_Return);
        const QString alpha = Native(work() + QLatin1String("/alpha"));
        EXPECT_EQ(list.Path(), alpha);
        EXPECT_EQ(Stored(box.objectName()), alpha);
    }
}

TEST_F(FolderFields, PickingADriveMovesTheListAndReplacesWhateverTheBoxHeld) {
    const QString volume = makeFolder(QStringLiteral("volume"));
    for (const Side& side : kSides) {
        SCOPED_TRACE(side.name);
        DriveList& drive = *(window_.get()->*side.drive);
        QLineEdit& box = *(window_.get()->*side.box);
        const QString home = QStorageInfo(work()).rootPath(); // holds the current folder
        drive.setVolumes({home, volume});
        ASSERT_EQ(drive.Drive(), home);

        box.setText(QStringLiteral("/typed/by/hand"));
        drive.setCurrentIndex(1);
        EXPECT_EQ((window_.get()->*side.dir)->Path(), Native(volume));
        EXPECT_EQ(box.text(), Native(volume));
        EXPECT_EQ(Stored(box.objectName()), Native(volume));

        // Back on the drive that holds the current folder, the list returns to it.
        drive.setCurrentIndex(0);
        EXPECT_EQ((window_.get()->*side.dir)->Path(), Native(work()));
        EXPECT_EQ(Stored(box.objectName()), Native(work()));
    }
}

TEST_F(FolderFields, ADriveThatIsNotReadyChangesNothingAndSaysNothing) {
    const QString gone = root() + QLatin1String("/unplugged");
    for (const Side& side : kSides) {
        SCOPED_TRACE(side.name);
        DriveList& drive = *(window_.get()->*side.drive);
        QLineEdit& box = *(window_.get()->*side.box);
        drive.setVolumes({QDir::rootPath(), gone});
        box.setText(QStringLiteral("kept"));

        drive.setCurrentIndex(1);
        EXPECT_EQ(drive.Drive(), gone); // the list keeps showing the user's pick
        EXPECT_EQ((window_.get()->*side.dir)->Path(), Native(work()));
        EXPECT_EQ(box.text(), QStringLiteral("kept"));
        EXPECT_EQ(Stored(box.objectName()), kMissing);
    }
    EXPECT_TRUE(messages_.isEmpty());
}

// Counts the wheel events that reach a widget.
struct WheelCounter : QObject {
    int wheels = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        wheels += event->type() == QEvent::Wheel;
        return false;
    }
};

// As the window system delivers a turn of the mouse wheel over `widget`: only such an
// event goes on to the parent when the widget leaves it.
void TurnWheel(QWidget& widget, int angle) {
    const QPointF at = QRectF(widget.rect()).center();
    QWheelEvent turn(at, widget.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&turn);
    // Straight to notify: sendEvent would mark it as the program's own.
    qApp->notify(&widget, &turn);
}

// A scroll down the window that passes over a list must not move the folder that is
// stored and backed up to; the list the user is working in still takes the wheel.
TEST_F(FolderFields, OnlyAFocusedDriveListTakesTheWheel) {
    const QString volume = makeFolder(QStringLiteral("volume"));
    const QString home = QStorageInfo(work()).rootPath();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    for (const Side& side : kSides) {
        SCOPED_TRACE(side.name);
        DriveList& drive = *(window_.get()->*side.drive);
        DirList& list = *(window_.get()->*side.dir);
        QLineEdit& box = *(window_.get()->*side.box);
        drive.setVolumes({home, volume});
        ASSERT_EQ(drive.Drive(), home);
        WheelCounter beneath;
        drive.parentWidget()->installEventFilter(&beneath);

        window_->cmdStart->setFocus();
        for (const int angle : {-120, 120, -120}) {
            TurnWheel(drive, angle);
            TurnWheel(*list.viewport(), angle);
        }
        EXPECT_EQ(drive.Drive(), home);
        EXPECT_EQ(list.Path(), Native(work()));
        EXPECT_TRUE(box.text().isEmpty());
        EXPECT_EQ(Stored(box.objectName()), kMissing);
        EXPECT_GE(beneath.wheels, 3) << "the window beneath never saw the wheel";
        drive.parentWidget()->removeEventFilter(&beneath);

        drive.setFocus();
        ASSERT_TRUE(drive.hasFocus());
        TurnWheel(drive, -120);
        EXPECT_EQ(drive.Drive(), volume);
        EXPECT_EQ(Stored(box.objectName()), Native(volume));
        drive.setCurrentIndex(0);
    }
}

// Qt's dialog answers a typed folder that is missing with a box of its own; Esc there, then
// on the dialog, is a cancel like any other and forgets nothing.
TEST_F(FolderFields, EscapeAfterDirectoryNotFoundKeepsTheFolder) {
    const QString chosen = makeFolder(QStringLiteral("chosen"));
    for (const Side& side : kSides) {
        SCOPED_TRACE(side.name);
        QLineEdit& box = *(window_.get()->*side.box);
        (window_.get()->*side.dir)->setPath(chosen);
        ASSERT_EQ(Stored(box.objectName()), Native(chosen));

        QString warned, openedAt;
        QTimer::singleShot(0, window_.get(), [&] {
            auto* dialog = window_->findChild<QFileDialog*>();
            if (!dialog)
                return ADD_FAILURE() << "no folder dialog";
            openedAt = dialog->directory().absolutePath();
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) {
                dialog->reject();
                return ADD_FAILURE() << "no name box in the dialog";
            }
            name->setText(QStringLiteral("not made"));
            QTimer::singleShot(0, dialog, [dialog, &warned] {
                if (auto* told = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    warned = told->text();
                    QTest::keyClick(told, Qt::Key_Escape);
                }
                QTimer::singleShot(0, dialog, [dialog] {
                    EXPECT_TRUE(dialog->isVisible());
                    QTest::keyClick(dialog, Qt::Key_Escape);
                });
            });
            QTest::keyClick(name, Qt::Key_Return);
        });
        QTest::mouseClick(window_.get()->*side.browse, Qt::LeftButton);
        EXPECT_EQ(openedAt, chosen);
        EXPECT_NE(warned.indexOf(QStringLiteral("Directory not found")), -1)
            << warned.toStdString();
        EXPECT_EQ(box.text(), Native(chosen));
        EXPECT_EQ(Stored(box.objectName()), Native(chosen));
    }
}

// What the pick does to the box and the store is in the behaviour suite.
TEST_F(FolderFields, TheBrowseButtonOpensThePickerOverTheWindowAndMovesNoList) {
    const QString picked = makeFolder(QStringLiteral("picked folder"));
    for (const Side& side : kSides) {
        SCOPED_TRACE(side.name);
        QWidget* owner = nullptr;
        FileControl::SetFolderPicker([&](QWidget* o, const QString&) {
            owner = o;
            return picked;
        });
        QTest::mouseClick(window_.get()->*side.browse, Qt::LeftButton);
        FileControl::SetFolderPicker({});
        EXPECT_EQ(owner, window_.get());
        EXPECT_EQ((window_.get()->*side.box)->text(), picked);
        EXPECT_EQ((window_.get()->*side.dir)->Path(), Native(work()));
    }
}

TEST_F(FolderFields, TypedFoldersAreUsedButNotStored) {
    for (const Side& side : kSides) {
        SCOPED_TRACE(side.name);
        QLineEdit& box = *(window_.get()->*side.box);
        (window_.get()->*side.dir)->setPath(work() + QLatin1String("/alpha"));
        const QString stored = Stored(box.objectName());
        ASSERT_EQ(stored, Native(work() + QLatin1String("/alpha")));

        box.clear();
        QTest::keyClicks(&box, QStringLiteral("/somewhere/else"));
        EXPECT_EQ(box.text(), QStringLiteral("/somewhere/else"));
        EXPECT_EQ(Stored(box.objectName()), stored);
    }
}

} // namespace
