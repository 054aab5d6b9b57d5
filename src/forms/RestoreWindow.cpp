/*
 * Lets the user restore kept versions from a destination into a source. open stores the two
 * folders, and reload reads the versions into catalog_. showRuns filters the runs by the search
 * into runsShown_ and fills the left list, and showFiles fills rows_ for the chosen run. restore
 * starts a thread that runs the restore. finish, reached through the thread's finished signal,
 * reloads the catalog and reports. While worker_ is non-null a restore is in progress: open and
 * restore do nothing then, and the restore buttons stay disabled.
 */
#include "forms/RestoreWindow.h"

#include "ProductInfo.h"
#include "controller/VersionTexts.h"
#include "forms/ProgramIcon.h"
#include "forms/VersionRows.h"
#include "platform/AmountText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStringListModel>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Makes a label whose mnemonic moves the focus to `buddy`.
QLabel* Buddy(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

RestoreWindow::RestoreWindow(platform::RunChannel& channel, QWidget* parent)
    : QDialog(parent, Qt::Window), channel_(channel) {
    setObjectName(QStringLiteral("RestoreWindow"));
    setWindowTitle(QString::fromUtf8(product::kName) + QLatin1String(" - Restore"));
    setWindowIcon(ProgramIcon());

    txtSearch = new QLineEdit(this);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setPlaceholderText(tr("Part of a file or folder name"));
    txtSearch->setClearButtonEnabled(true);

    runs_ = new QStringListModel(this);
    lstRuns = new QListView(this);
    lstRuns->setObjectName(QStringLiteral("lstRuns"));
    lstRuns->setModel(runs_);
    lstRuns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstRuns->setUniformItemSizes(true);

    rows_ = new VersionRows(this);
    lstFiles = new QTreeView(this);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->setModel(rows_);
    lstFiles->setRootIsDecorated(false);
    lstFiles->setUniformRowHeights(true);
    lstFiles->setAllColumnsShowFocus(true);
    lstFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lstFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The file column takes all spare width; without this the last column, Modified, would stretch
    // as well.
    lstFiles->header()->setStretchLastSection(false);
    lstFiles->header()->setSectionResizeMode(VersionRows::File, QHeaderView::Stretch);
    lstFiles->header()->setSectionResizeMode(VersionRows::Size, QHeaderView::ResizeToContents);
    lstFiles->header()->setSectionResizeMode(VersionRows::Modified, QHeaderView::ResizeToContents);

    cmdBeside = new QPushButton(tr("Restore &Beside"), this);
    cmdBeside->setObjectName(QStringLiteral("cmdBeside"));
    cmdBeside->setDefault(true);
    cmdBeside->setToolTip(tr("Writes the version next to the current file, its name marked "
                             "with the version's time; nothing is replaced."));
    cmdInPlace = new QPushButton(tr("Restore in &Place..."), this);
    cmdInPlace->setObjectName(QStringLiteral("cmdInPlace"));
    // Not auto-default, so focusing it never lets Enter replace files; Enter stays with Restore
    // Beside.
    cmdInPlace->setAutoDefault(false);
    cmdInPlace->setToolTip(tr("Puts the version back under its own name, after asking; the "
                              "current file is kept as a version first."));
    cmdClose = new QPushButton(tr("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAutoDefault(false);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(Buddy(tr("&Search:"), txtSearch, this));
    searchRow->addWidget(txtSearch, 1);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(Buddy(tr("Backup &times:"), lstRuns, left));
    leftLayout->addWidget(lstRuns, 1);
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(Buddy(tr("&Files as they were before that time:"), lstFiles, right));
    rightLayout->addWidget(lstFiles, 1);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblStatus, 1);
    buttons->addWidget(cmdBeside);
    buttons->addWidget(cmdInPlace);
    buttons->addWidget(cmdClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);
    resize(820, 500);
    // Set after the resize, so the two panes split the 820-pixel width roughly as 220 to 600.
    split->setSizes({220, 600});

    setTabOrder(txtSearch, lstRuns);
    setTabOrder(lstRuns, lstFiles);
    setTabOrder(lstFiles, cmdBeside);
    setTabOrder(cmdBeside, cmdInPlace);
    setTabOrder(cmdInPlace, cmdClose);

    // Returns true only when Replace is pressed; Cancel, Escape or closing the box all return
    // false.
    confirm = [this](const QString& text) {
        QMessageBox box(QMessageBox::Question, windowTitle(), text, QMessageBox::NoButton, this);
        QPushButton* replace = box.addButton(tr("&Replace"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Cancel);
        box.exec();
        return box.clickedButton() == replace;
    };

    // The filter changes which rows the runs occupy, so the chosen run is carried across by its
    // runFolder, not by its row.
    connect(txtSearch, &QLineEdit::textChanged, this, [this] {
        const std::size_t run = currentRun();
        showRuns(run < catalog_.Runs().size() ? catalog_.Runs()[run].runFolder : std::string());
    });
    connect(lstRuns->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { showFiles(); });
    connect(cmdBeside, &QPushButton::clicked, this,
            [this] { restore(FileSync::RestorePlace::Beside); });
    connect(cmdInPlace, &QPushButton::clicked, this,
            [this] { restore(FileSync::RestorePlace::InPlace); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
}

RestoreWindow::~RestoreWindow() {
    // The restore writes files the user asked for: it is let finish, not cut off.
    if (worker_) {
        worker_->wait();
        delete worker_;
    }
    // The views outlive the catalog the rows point into, and may draw once more.
    rows_->clear();
}

void RestoreWindow::open(const std::string& source, const std::string& destination) {
    // Ignored while restoring, because the running thread reads source_ and destination_.
    if (worker_)
        return;
    source_ = source;
    destination_ = destination;
    reload();
}

void RestoreWindow::reload() {
    // The chosen run is remembered by its folder before catalog_ is replaced, because indexes into
    // the old catalog mean nothing in the new one.
    const std::size_t shown = currentRun();
    const std::string chosen =
        shown < catalog_.Runs().size() ? catalog_.Runs()[shown].runFolder : std::string();
    std::vector<FileSync::KeptVersion> versions;
    const std::error_code error = FileSync::ListVersions(destination_, versions);
    // The catalog is rebuilt even when listing fails, from whatever the versions vector holds.
    catalog_ = controller::RestoreCatalog(versions);
    if (error)
        lblStatus->setText(tr("The kept versions cannot be read: %1")
                               .arg(QString::fromStdString(error.message())));
    else if (catalog_.Runs().empty())
        lblStatus->setText(tr("No earlier versions are kept in %1 yet.")
                               .arg(QString::fromStdString(destination_)));
    else
        lblStatus->setText(
            tr("%1 versions kept by %2 backups.")
                .arg(QString::fromStdString(platform::CountText(catalog_.Versions())),
                     QString::fromStdString(platform::CountText(catalog_.Runs().size()))));
    showRuns(chosen);
}

std::size_t RestoreWindow::currentRun() const {
    // Maps the list row through runsShown_ to an index into catalog_.Runs(). With no valid row it
    // returns Runs().size(), which callers test as "none". Example: with runsShown_ = {0, 3, 5},
    // row 1 gives 3.
    const int at = lstRuns->currentIndex().row();
    return at >= 0 && std::size_t(at) < runsShown_.size() ? runsShown_[std::size_t(at)]
                                                          : catalog_.Runs().size();
}

void RestoreWindow::showRuns(const std::string& chosen) {
    runsShown_ = catalog_.RunsMatching(txtSearch->text().toStdString());
    QStringList texts;
    // Falls back to the first listed run when the search does not leave `chosen`.
    int keep = 0;
    for (std::size_t run : runsShown_) {
        const auto& kept = catalog_.Runs()[run];
        if (kept.runFolder == chosen)
            keep = int(texts.size());
        texts << QString::fromStdString(controller::VersionTimeText(kept.keptAt) + "   " +
                                        platform::CountText(kept.files) +
                                        (kept.files == 1 ? " file" : " files"));
    }
    // Resetting the model drops the current index, so it is set again afterwards.
    runs_->setStringList(texts);
    if (!texts.isEmpty())
        lstRuns->setCurrentIndex(runs_->index(keep));
    // Also called outright, so the file list follows even when the run list is empty and no
    // current index gets set.
    showFiles();
}

void RestoreWindow::showFiles() {
    rows_->show(catalog_, currentRun(), txtSearch->text(),
                QString::fromStdString(controller::FolderName(source_)));
    // The first row is made current so a restore has a row to work on.
    if (rows_->rowCount() > 0)
        lstFiles->setCurrentIndex(rows_->index(0, 0));
    const bool any = rows_->rowCount() > 0;
    // Both restore buttons need a row and no restore already running.
    cmdBeside->setEnabled(any && !worker_);
    cmdInPlace->setEnabled(any && !worker_);
}

void RestoreWindow::restore(FileSync::RestorePlace place) {
    const std::size_t run = currentRun();
    const controller::RestoreCatalog::Row* row = rows_->rowAt(lstFiles->currentIndex().row());
    // A restore already running, the "none" index from currentRun or a null row ends the call.
    if (worker_ || run >= catalog_.Runs().size() || !row)
        return;
    // The run's keptAt becomes request.before, which the confirmation text also names.
    FileSync::RestoreRequest request{row->path, catalog_.Runs()[run].keptAt, place, {}};
    // Nothing in the source is replaced but on the user's word, given for what it names.
    if (place == FileSync::RestorePlace::InPlace &&
        !confirm(QString::fromStdString(
            controller::ConfirmInPlaceText(source_, row->path, row->folder, request.before))))
        return;
    // Disabled before the thread starts so a second click cannot begin another restore; showFiles
    // enables them again after finish.
    cmdBeside->setEnabled(false);
    cmdInPlace->setEnabled(false);
    lblStatus->setText(tr("Restoring..."));
    worker_ = QThread::create(
        [this, request] { report_ = FileSync::RestoreVersions(source_, destination_, request); });
    // finish runs on this window's thread: the receiver lives there, while finished is emitted
    // from the worker thread.
    connect(worker_, &QThread::finished, this, [this, place] { finish(place); });
    worker_->start();
}

void RestoreWindow::finish(FileSync::RestorePlace place) {
    // Uses deleteLater rather than delete, since this runs from the thread object's own signal.
    worker_->deleteLater();
    // Cleared before reload so that showFiles sees no restore running and enables the buttons
    // again.
    worker_ = nullptr;
    const std::string told = controller::RestoredText(report_, place);
    // Restoring in place kept the replaced files as versions: they are listed now too.
    reload();
    // The status line keeps only the first line: "A\nB" shows "A". With no newline, find gives
    // npos and the whole text stays.
    lblStatus->setText(QString::fromStdString(told.substr(0, told.find('\n'))));
    channel_.MsgBox(told);
    emit restored();
}
