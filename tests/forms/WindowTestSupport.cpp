/*
 * Gives each test a main window bound to the fixture's channel and puts the watcher globals and
 * the tray record back to a fresh program's state, both before and after each test. It also writes
 * the small source tree the backup cases copy and reads copies back for comparison. Free functions
 * read and write settings entries directly, for the program's base name and for the fixed
 * "pellmora"/"config" section.
 */
#include "WindowTestSupport.h"

#include "forms/StatusBar.h"
#include "platform/Program.h"
#include "platform/SettingsStore.h"
#include "system/modSystray.h"
#include "watch/FileDetect.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>

namespace formstest {

namespace {
// A failed open records a failure naming the path and leaves only this helper; the caller goes on.
void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // A file that can't be opened reads as "<missing>", which matches neither expected content, so
    // BackedUp is false.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void ResetProgramState() {
    FileDetect::WatchHandle = 0;
    FileDetect::StopRequested = 0;
    modSystray::TrayIconData = {};
}
} // namespace

void WindowTest::SetUp() {
    FormsTest::SetUp();
    ResetProgramState();
}

// The handler is cleared before the watcher stops, so it can't run during the stop; the window
// goes next, and the globals are reset only after both.
void WindowTest::TearDown() {
    channel_.onEvents = nullptr;
    FileDetect::StopWatching(channel_);
    window_.reset();
    ResetProgramState();
    FormsTest::TearDown();
}

frmMain& WindowTest::newWindow() {
    // The old window is destroyed before the new one is built, so two windows never share channel_
    // at once.
    window_.reset();
    window_ = std::make_unique<frmMain>(channel_);
    return *window_;
}

frmMain& WindowTest::adoptWindow(std::unique_ptr<frmMain> window) {
    window_.reset();
    window_ = std::move(window);
    return *window_;
}

QString WindowTest::makeSource(const QString& relative) const {
    const QString folder = makeFolder(relative);
    QDir().mkpath(folder + QLatin1String("/sub"));
    WriteFile(folder + QLatin1String("/top.txt"), "top");
    WriteFile(folder + QLatin1String("/sub/inner.txt"), "inner");
    return folder;
}

bool WindowTest::BackedUp(const QString& destination) {
    return ReadAll(destination + QLatin1String("/top.txt")) == "top" &&
           ReadAll(destination + QLatin1String("/sub/inner.txt")) == "inner";
}

// Hidden and system entries count, "." and ".." don't; for a makeSource folder this gives "sub",
// "sub/inner.txt", "top.txt". A missing folder yields nothing.
QStringList WindowTest::Tree(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(folder).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

QString WindowTest::statusText() const {
    // Needs a window from newWindow or adoptWindow; it reads panel 1 of the status bar.
    return window_->status->Panel(1)->text();
}

void WindowTest::onPendingEvents(std::function<void()> handler) {
    channel_.onEvents = std::move(handler);
}

void Store(const QString& section, const QString& key, const QString& text) {
    // Entries are saved under the program's base name; a failed save fails the test.
    ASSERT_TRUE(platform::SaveSetting(platform::program::BaseName(), section.toStdString(),
                                      key.toStdString(), text.toStdString()));
}

QString StoredIn(const QString& section, const QString& key) {
    // kMissing comes back when the entry is absent, so an absent entry can be told apart from an
    // empty one.
    return QString::fromStdString(platform::GetSetting(platform::program::BaseName(),
                                                       section.toStdString(), key.toStdString(),
                                                       kMissing.toStdString()));
}

void StoreConfig(const QString& key, const QString& text) {
    ASSERT_TRUE(platform::SaveSetting("pellmora", "config", key.toStdString(), text.toStdString()));
}

QString StoredConfig(const QString& key) {
    return QString::fromStdString(
        platform::GetSetting("pellmora", "config", key.toStdString(), kMissing.toStdString()));
}

} // namespace formstest
