#include "system/FileControl.h"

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
    static int argc = 1;
    static char name[] = "system_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv); // lives until the process ends, as in the program
}

// Runs `answer` on the folder dialog once it is up and waiting for the user.
void whenDialogShows(QWidget& owner, std::function<void(QFileDialog&)> answer) {
    QTimer::singleShot(0, &owner, [&owner, answer] {
        const auto dialogs = owner.findChildren<QFileDialog*>();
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
    QString title, start;
    bool modal = false, foldersOnly = false;
    whenDialogShows(owner, [&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        start = dialog.directory().absolutePath();
        modal = dialog.isModal();
        foldersOnly = dialog.fileMode() == QFileDialog::Directory;
        dialog.reject();
    });
    EXPECT_EQ(FileControl::BrowseForFolder(&owner), "");
    EXPECT_EQ(title, "Select directory...");
    EXPECT_EQ(start, QDir::rootPath());
    EXPECT_TRUE(modal);
    EXPECT_TRUE(foldersOnly);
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
        dialog.setDirectory(QFileInfo(folder).absolutePath());
        dialog.selectFile(folder);
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    EXPECT_EQ(FileControl::BrowseForFolder(&owner), folder);
}

TEST(FolderPicker, ScriptedAnswerStandsInForTheDialogUntilRemoved) {
    ensureApplication();
    QWidget owner;
    QWidget* askedBy = nullptr;
    const FileControl::FolderPicker previous = FileControl::SetFolderPicker([&](QWidget* asking) {
        askedBy = asking;
        return QStringLiteral("/scripted");
    });
    EXPECT_EQ(FileControl::BrowseForFolder(&owner), "/scripted");
    EXPECT_EQ(askedBy, &owner);

    EXPECT_TRUE(FileControl::SetFolderPicker(previous));
    bool dialogShown = false;
    whenDialogShows(owner, [&](QFileDialog& dialog) {
        dialogShown = true;
        dialog.reject();
    });
    EXPECT_EQ(FileControl::BrowseForFolder(&owner), "");
    EXPECT_TRUE(dialogShown);
}

} // namespace
