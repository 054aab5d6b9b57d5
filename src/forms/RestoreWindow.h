#pragma once

#include "controller/RestoreCatalog.h"
#include "engine/Versions.h"
#include "platform/RunChannel.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStringListModel;
class QThread;
class QTreeView;
class VersionRows;

// The versions kept in a destination, and their restoring into the source: the runs that
// kept them on the left (newest first, with how many files each kept), the chosen run's
// files and folders on the right, a search over their paths above. "Restore Beside" (also
// Enter) writes the chosen file, folder or whole tree as it was at that run's time beside
// the current files; "Restore in Place..." asks first, then puts it back under its own
// names. The restore runs on a thread of its own; the window answers meanwhile.
class RestoreWindow : public QDialog {
    Q_OBJECT
  public:
    // What the restore tells the user goes through `channel`'s message box.
    explicit RestoreWindow(platform::RunChannel& channel, QWidget* parent = nullptr);
    ~RestoreWindow() override;

    // Lists the versions kept in `destination`, to be restored into `source`.
    void open(const std::string& source, const std::string& destination);

    // Asks whether to replace files in the source; the text names them. By default a
    // message box with Replace and Cancel (Cancel the default).
    std::function<bool(const QString& text)> confirm;

    QLineEdit* txtSearch;
    QListView* lstRuns;
    QTreeView* lstFiles;
    QPushButton* cmdBeside;
    QPushButton* cmdInPlace;
    QPushButton* cmdClose;
    QLabel* lblStatus;

    const controller::RestoreCatalog& Catalog() const { return catalog_; }
    bool Restoring() const { return worker_ != nullptr; }

  signals:
    // A restore ended; its outcome has been told.
    void restored();

  private:
    void reload();
    // Lists the runs the search leaves, the one kept in `chosen` chosen again if it is left.
    void showRuns(const std::string& chosen);
    void showFiles();
    void restore(FileSync::RestorePlace place);
    void finish(FileSync::RestorePlace place);
    std::size_t currentRun() const;

    platform::RunChannel& channel_;
    std::string source_;
    std::string destination_;
    controller::RestoreCatalog catalog_;
    std::vector<std::size_t> runsShown_;
    QStringListModel* runs_;
    VersionRows* rows_;
    QThread* worker_ = nullptr;
    FileSync::RestoreReport report_;
};
