#pragma once

#include "FormsTestSupport.h"

#include "forms/frmMain.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace formstest {

// A main window of its own per test, with the watcher and the tray record as a fresh
// program has them, and source trees to back up.
class WindowTest : public FormsTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A new main window; the one made before goes.
    frmMain& newWindow();
    // The same with a window made by the test.
    frmMain& adoptWindow(std::unique_ptr<frmMain> window);
    frmMain& window() { return *window_; }

    // A folder holding top.txt and sub/inner.txt.
    QString makeSource(const QString& relative) const;
    // Whether `destination` holds a full copy of what makeSource puts there.
    static bool BackedUp(const QString& destination);
    // The entries under `folder`, relative, sorted; empty for a missing folder.
    static QStringList Tree(const QString& folder);

    QString statusText() const;

    // Runs `handler` at every pending-event point (the engine's, the watcher's), nested
    // ones included; replaces the handler installed before.
    void onPendingEvents(std::function<void()> handler);

  private:
    std::unique_ptr<frmMain> window_;
};

// Settings entries outside the "Settings" section, by application and section.
void Store(const QString& section, const QString& key, const QString& text);
QString StoredIn(const QString& section, const QString& key);
void StoreConfig(const QString& key, const QString& text);
QString StoredConfig(const QString& key);

} // namespace formstest
