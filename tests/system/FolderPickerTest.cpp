/*
 * Tests FileControl::BrowseForFolder by letting it open a real QFileDialog on a throwaway owner
 * widget and answering that dialog from a zero-delay timer. whenDialogShows finds the dialog as
 * the owner's only QFileDialog child, so these tests rely on the dialog being parented to the
 * widget passed in. Each test calls ensureApplication first, since widgets need a QApplication.
 * The last test swaps in a scripted picker through SetFolderPicker, then restores the one it
 * replaced, after which the real dialog must show again.
 */
#include "system/FileControl.h"

#include "QtSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

void ensureApplication() {
    // QApplication keeps using argc and argv for its whole life, so they are static rather than
    // locals that would be gone once this returns.
    static int argc = 1;
    static char name[] = "system_tests";
    static char* argv[] = {name, nullptr};
    // A process may hold only one QApplication, so the first test makes it and every later test
    // reuses it.
    if (!QApplication::instance())
        new QApplication(argc, argv); // lives until the process ends, as in the program
}

// Runs `answer` on the folder dialog once it is up and waiting for the user.
void whenDialogShows(QWidget& owner, std::function<void(QFileDialog&)> answer) {
    // `answer` is captured by copy because this function returns before the timer fires. The owner
    // is the timer's context, so the callback is dropped if the owner is destroyed first.
    QTimer::singleShot(0, &owner, [&owner, answer] {
        const auto dialogs = owner.findChildren<QFileDialog*>();
        // Zero means the dialog was not parented to the owner; more than one would leave it
        // unclear which dialog to answer.
        if (dialogs.size() == 1)
            return answer(*dialogs.first());
        ADD_FAILURE() << "no folder dialog owned by the window";
        // Close whatever is modal, or the test would wait for a user forever.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
}

TEST(FolderPicker, CancelGivesTheEmptyText) {
    ensureApplication();
    QWidget owner;
    QString title;
    bool modal = false, foldersOnly = false;
    // Capturing the test's locals by reference holds because BrowseForFolder returns only after
    // the dialog has closed.
    whenDialogShows(owner, [&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        modal = dialog.isModal();
        foldersOnly = dialog.fileMode() == QFileDialog::Directory;
        dialog.reject();
    });
    // With a null start folder and a rejected dialog, the result must be empty, not a folder.
    EXPECT_EQ(FileControl::BrowseForFolder(&owner, QString()), "");
    EXPECT_EQ(title, "Select directory...");
    EXPECT_TRUE(modal);
    EXPECT_TRUE(foldersOnly);
}

TEST(FolderPicker, OpensAtTheFolderGivenOrElseAtHome) {
    ensureApplication();
    const testsupport::TempConfigHome home; // HOME too
    // Several cases fall back to home.home(), so it must exist as a real folder.
    ASSERT_TRUE(QDir().mkpath(home.home()));
    const QString folder = home.root() + QLatin1String("/chosen before");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = home.root() + QLatin1String("/a file");
    testsupport::WriteFile(file, "not a folder");
    // The missing folder, the null text and the plain file all expect the fallback to HOME. The
    // trailing-separator case expects the same folder as the plain one.
    const struct {
        const char* what;
        QString given;
        QString opensAt;
    } kCases[] = {
        {"a folder", folder, folder},
        {"a folder with a trailing separator", folder + QLatin1Char('/'), folder},
        {"nothing", QString(), home.home()},
        {"a folder that is missing", folder + QLatin1String("/gone"), home.home()},
        {"a file", file, home.home()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A fresh owner per case keeps the last case's dialog and timer out of findChildren.
        QWidget owner;
        QString opened;
        whenDialogShows(owner, [&](QFileDialog& dialog) {
            opened = dialog.directory().absolutePath();
            dialog.reject();
        });
        FileControl::BrowseForFolder(&owner, c.given);
        EXPECT_EQ(opened, c.opensAt);
    }
}

TEST(FolderPicker, LongPathComesBackWhole) {
    ensureApplication();
    QTemporaryDir root;
    QString folder = root.path();
    for (const char letter : {'a', 'b', 'c', 'd'})
        folder += QLatin1Char('/') + QString(100, QLatin1Char(letter));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_GT(folder.size(), 400);

    QWidget owner;
    whenDialogShows(owner, [&](QFileDialog& dialog) {
        // Opens the dialog at the parent folder and selects the deep folder, so accepting returns
        // the full path.
        dialog.setDirectory(QFileInfo(folder).absolutePath());
        dialog.selectFile(folder);
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    // The whole path must come back, not a shortened one.
    EXPECT_EQ(FileControl::BrowseForFolder(&owner, QString()), folder);
}

TEST(FolderPicker, ScriptedAnswerStandsInForTheDialogUntilRemoved) {
    ensureApplication();
    QWidget owner;
    QWidget* askedBy = nullptr;
    QString startGiven;
    const FileControl::FolderPicker previous =
        FileControl::SetFolderPicker([&](QWidget* asking, const QString& start) {
            askedBy = asking;
            startGiven = start;
            return QStringLiteral("/scripted");
        });
    // No whenDialogShows is armed here, so this passes only if the scripted picker answers without
    // a dialog.
    EXPECT_EQ(FileControl::BrowseForFolder(&owner, QDir::rootPath()), "/scripted");
    EXPECT_EQ(askedBy, &owner);
    EXPECT_EQ(startGiven, QDir::rootPath());

    // SetFolderPicker returns the picker it replaces, here the scripted one, so the result is
    // non-empty.
    EXPECT_TRUE(FileControl::SetFolderPicker(previous));
    bool dialogShown = false;
    whenDialogShows(owner, [&](QFileDialog& dialog) {
        dialogShown = true;
        dialog.reject();
    });
    EXPECT_EQ(FileControl::BrowseForFolder(&owner, QString()), "");
    EXPECT_TRUE(dialogShown);
}

} // namespace
