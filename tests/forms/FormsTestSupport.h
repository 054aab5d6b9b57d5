#pragma once

#include "QtSupport.h"
#include "RecordingChannel.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "forms/frmMain.h"
#include <optional>
#include <ostream>

#include <QTest>

#include <memory>

namespace formstest {

// The QApplication every GUI test needs, made once per process.
void EnsureApplication();

// Text read back for a key of the "Settings" section, or kMissing when nothing is stored.
inline const QString kMissing = QStringLiteral("<not stored>");
QString Stored(const QString& key);

// Every test gets an empty settings store (a fresh XDG_CONFIG_HOME), a current folder of
// its own with the subfolders alpha, beta and beta/inner, and a recorder for message boxes.
class FormsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    QString work() const { return root() + QLatin1String("/work"); }
    QString root() const { return home_->root(); }
    QString makeFolder(const QString& relative) const;

    QStringList messages_;
    // The channel the test's windows are given: its boxes end up in messages_.
    testsupport::RecordingChannel channel_;

  private:
    std::optional<testsupport::TempConfigHome> home_;
    QString oldCurrent_;
};

// A main window shown on the screen, made once the settings store of the test is ready.
class ShownWindowTest : public FormsTest {
  protected:
    void SetUp() override {
        FormsTest::SetUp();
        window_ = std::make_unique<frmMain>(channel_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override {
        window_.reset();
        FormsTest::TearDown();
    }
    std::unique_ptr<frmMain> window_;
};

using testsupport::ScopedEnv;

// Runs posted deletions, so a window closed with WA_DeleteOnClose is gone afterwards.
void FlushDeletes();

} // namespace formstest
