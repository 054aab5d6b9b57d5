/*
 * Prepares each GUI test: it makes one QApplication per process, a temporary settings home with
 * work, alpha, beta, inner and config folders, makes work the current folder, and installs a
 * recorder for message boxes. TearDown undoes this in reverse: it deletes leftover top-level
 * windows, flushes their deferred deletions, restores the old current folder, then drops the home.
 * Stored reads a key back from the Settings section, giving kMissing when nothing is there.
 */
#include "FormsTestSupport.h"

#include "platform/Program.h"
#include "platform/SettingsStore.h"
#include "system/FileControl.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QWidget>

namespace formstest {

void EnsureApplication() {
    if (QApplication::instance())
        return;
    // QApplication keeps references to argc and argv, so they are static and outlive it.
    static int argc = 1;
    static char name[] = "forms_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives until the process ends
}

QString Stored(const QString& key) {
    return QString::fromStdString(platform::GetSetting(platform::program::BaseName(), "Settings",
                                                       key.toStdString(), kMissing.toStdString()));
}

void FormsTest::SetUp() {
    EnsureApplication();
    home_.emplace();
    for (const char* folder : {"work/alpha", "work/beta/inner", "config"})
        ASSERT_TRUE(QDir(root()).mkpath(QLatin1String(folder)));
    oldCurrent_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work()));
    msgBox_.emplace(
        [this](const std::string& text) { messages_.append(QString::fromStdString(text)); });
}

void FormsTest::TearDown() {
    msgBox_.reset();
    FileControl::SetFolderPicker({});
    // Windows a test left open; owned ones go with their owner.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (!window->parentWidget())
            windows.append(window);
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
    FlushDeletes();
    QDir::setCurrent(oldCurrent_);
    home_.reset();
}

QString FormsTest::makeFolder(const QString& relative) const {
    const QString path = QDir(root()).filePath(relative);
    QDir().mkpath(path);
    return path;
}

void FlushDeletes() {
    // Runs pending deleteLater deletions first, then any events those deletions posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace formstest
