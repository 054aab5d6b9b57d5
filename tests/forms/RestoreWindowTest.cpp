// The restore window of the Qt edition over a versions folder planted as runs leave it: what
// it lists, the search, the keyboard, and what each way of restoring writes.
#include "FormsTestSupport.h"

#include "engine/Versions.h"
#include "forms/RestoreWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>

#include <memory>

namespace {

// ASSERT_TRUE can only return from this void helper, so a failed open ends this call, not the
// test.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray Read(const QString& path) {
    QFile file(path);
    // A missing file reads as "<missing>", so it never equals an expected content, even an empty
    // one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class RestoreWindowTest : public formstest::FormsTest {
  protected:
    void SetUp() override {
        FormsTest::SetUp();
        source_ = makeFolder(QStringLiteral("Documents"));
        destination_ = makeFolder(QStringLiteral("backup"));
        Write(source_ + "/letters/mum.txt", "current letter");
        Write(source_ + "/notes.txt", "current notes");
        // Two runs: the older kept both files, the newer the notes again.
        plant("2026-12-16 09.00.00", "letters/mum.txt", "letter of the 16th");
        plant("2026-12-16 09.00.00", "notes.txt", "notes of the 16th");
        plant("2026-12-17 20.05.31", "notes.txt", "notes of the 17th");
        // channel_ comes from FormsTest. The window is open and active before any test body runs.
        window_ = std::make_unique<RestoreWindow>(channel_);
        window_->open(source_.toStdString(), destination_.toStdString());
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    void TearDown() override {
        // The window is destroyed before the base TearDown runs.
        window_.reset();
        FormsTest::TearDown();
    }
    void plant(const QString& run, const QString& path, const QByteArray& bytes) {
        // Versions live at destination/<versions folder>/<run>/<relative path>.
        Write(destination_ + "/" + QString::fromUtf8(FileSync::kVersionsFolderName.data()) + "/" +
                  run + "/" + path,
              bytes);
    }
    QStringList runs() const {
        QStringList shown;
        // Only column 0 is read: the run's label.
        for (int row = 0; row < window_->lstRuns->model()->rowCount(); ++row)
            shown << window_->lstRuns->model()->index(row, 0).data().toString();
        return shown;
    }
    QStringList files() const {
        QStringList shown;
        const QAbstractItemModel* model = window_->lstFiles->model();
        for (int row = 0; row < model->rowCount(); ++row)
            shown << model->index(row, 0).data().toString() + " | " +
                         model->index(row, 1).data().toString();
        return shown;
    }
    // Chooses run `run` and row `row` of its files with the keyboard.
    void choose(int run, int row) {
        // Alt+T and Alt+F are used to move focus to the runs list and then the files list. Home
        // followed by n Down presses selects row n.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::AltModifier);
        QTest::keyClick(window_->lstRuns, Qt::Key_Home);
        for (int i = 0; i < run; ++i)
            QTest::keyClick(window_->lstRuns, Qt::Key_Down);
        QTest::keyClick(window_->lstRuns, Qt::Key_F, Qt::AltModifier);
        QTest::keyClick(window_->lstFiles, Qt::Key_Home);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(window_->lstFiles, Qt::Key_Down);
    }
    void waitForRestore() {
        QSignalSpy restored(window_.get(), &RestoreWindow::restored);
        // The restore must signal within 20 seconds, or the test stops here.
        ASSERT_TRUE(restored.wait(20000));
    }

    QString source_;
    QString destination_;
    std::unique_ptr<RestoreWindow> window_;
};

TEST_F(RestoreWindowTest, ListsRunsNewestFirstAndTheSearchNarrowsRunsAndFiles) {
    EXPECT_EQ(runs(),
              (QStringList{"2026-12-17 20:05:31   1 file", "2026-12-16 09:00:00   2 files"}));
    EXPECT_EQ(files(), (QStringList{"Everything in Documents | 1 file", "notes.txt | 17 bytes"}));
    // The second run holds both files, so a "letters/" folder row appears before mum.txt.
    choose(1, 0);
    EXPECT_EQ(files(), (QStringList{"Everything in Documents | 2 files", "letters/ | 1 file",
                                    "letters/mum.txt | 18 bytes", "notes.txt | 17 bytes"}));
    QTest::keyClick(window_->lstFiles, Qt::Key_S, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), window_->txtSearch);
    // The search ignores case: "MUM" finds mum.txt.
    QTest::keyClicks(window_->txtSearch, QStringLiteral("MUM"));
    // The run chosen stays chosen while the search leaves it.
    EXPECT_EQ(runs(), QStringList{"2026-12-16 09:00:00   2 files"});
    EXPECT_EQ(files(), QStringList{"letters/mum.txt | 18 bytes"});
    window_->txtSearch->setText(QStringLiteral("nothing like it"));
    // With nothing matching, both lists are empty and neither restore button can be used.
    EXPECT_TRUE(runs().isEmpty());
    EXPECT_FALSE(window_->cmdBeside->isEnabled());
    EXPECT_FALSE(window_->cmdInPlace->isEnabled());
}

TEST_F(RestoreWindowTest, TabGoesFromTheSearchThroughTheListsToTheButtons) {
    window_->txtSearch->setFocus();
    const QList<QWidget*> order{window_->lstRuns,    window_->lstFiles, window_->cmdBeside,
                                window_->cmdInPlace, window_->cmdClose, window_->txtSearch};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(RestoreWindowTest, EnterRestoresBesideAndLeavesTheCurrentFileAsItIs) {
    // In the second run's files, row 0 is Everything, row 1 is letters/ and row 2 is
    // letters/mum.txt.
    choose(1, 2); // letters/mum.txt as the 16th kept it
    QTest::keyClick(window_->lstFiles, Qt::Key_Return);
    waitForRestore();
    EXPECT_EQ(Read(source_ + "/letters/mum.txt"), "current letter");
    // Sorted by name, "mum (2026-12-16…" comes before "mum.txt", because a space sorts before a
    // dot. That makes the restored copy letters[0].
    const QStringList letters = QDir(source_ + "/letters").entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(letters.size(), 2) << letters.join(", ").toStdString();
    EXPECT_TRUE(letters[0].startsWith("mum (2026-12-16")) << letters[0].toStdString();
    EXPECT_EQ(Read(source_ + "/letters/" + letters[0]), "letter of the 16th");
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith("Restored 1 file beside the current ones.\n"))
        << messages_[0].toStdString();
}

TEST_F(RestoreWindowTest, InPlaceReplacesOnlyAfterTheUserSaysSo) {
    QStringList asked;
    bool answer = false;
    // The question box is replaced by a lambda that records the text and gives the current answer.
    // The first answer is a refusal.
    window_->confirm = [&](const QString& text) {
        asked << text;
        return answer;
    };
    choose(1, 0); // the whole tree as it was on the 16th
    QTest::keyClick(window_->lstFiles, Qt::Key_P, Qt::AltModifier);
    // QTRY_COMPARE waits, because the Alt+P press may be handled after the key event returns.
    QTRY_COMPARE(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("Replace the files in " + source_ +
                                    " with the version kept at "
                                    "2026-12-16 09:00:00?"))
        << asked[0].toStdString();
    // After a refusal, nothing runs and no message appears.
    EXPECT_FALSE(window_->Restoring());
    EXPECT_EQ(Read(source_ + "/notes.txt"), "current notes");
    EXPECT_TRUE(messages_.isEmpty());

    answer = true;
    // The same restore is tried again, this time by clicking the button with the answer set to
    // yes.
    window_->cmdInPlace->click();
    waitForRestore();
    EXPECT_EQ(Read(source_ + "/notes.txt"), "notes of the 16th");
    EXPECT_EQ(Read(source_ + "/letters/mum.txt"), "letter of the 16th");
    // What it replaced is kept, and listed now, newest first.
    EXPECT_EQ(runs().size(), 3);
    EXPECT_TRUE(runs()[0].endsWith("2 files")) << runs()[0].toStdString();
}

} // namespace
