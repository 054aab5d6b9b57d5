/*
 * Shows a read-only list of text lines in a dialog with three buttons. The constructor builds the
 * view over a string-list model and wires the buttons. setList replaces the lines and the log path
 * together, and text() reads the lines back from the model for Copy. The view holds no lines of
 * its own; items_ does.
 */
#include "forms/FailureList.h"

#include "ProductInfo.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QUrl>
#include <QVBoxLayout>

FailureList::FailureList(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FailureList"));
    setWindowTitle(QString::fromUtf8(product::kName) + QLatin1String(" - Items not copied"));
    items_ = new QStringListModel(this);
    lstItems = new QListView(this);
    lstItems->setObjectName(QStringLiteral("lstItems"));
    lstItems->setModel(items_);
    // Lines can be selected and copied but never edited in place.
    lstItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // One line an item, each as long as it is: the view then measures one row, not all.
    lstItems->setUniformItemSizes(true);
    lstItems->setWordWrap(false);
    lstItems->setTextElideMode(Qt::ElideNone);
    lstItems->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    cmdCopy = new QPushButton(QStringLiteral("&Copy"), this);
    cmdCopy->setObjectName(QStringLiteral("cmdCopy"));
    cmdOpenLog = new QPushButton(QStringLiteral("Open &Log"), this);
    cmdOpenLog->setObjectName(QStringLiteral("cmdOpenLog"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCopy);
    buttons->addWidget(cmdOpenLog);
    buttons->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lstItems, 1);
    layout->addLayout(buttons);
    resize(560, 300);

    connect(cmdCopy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(text()); });
    connect(cmdOpenLog, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(logPath_)); });
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
}

void FailureList::setList(const QStringList& lines, const QString& logPath) {
    items_->setStringList(lines);
    logPath_ = logPath;
    // Checked only here: a log that appears or vanishes later does not change the button.
    cmdOpenLog->setEnabled(!logPath.isEmpty() && QFileInfo::exists(logPath));
}

QString FailureList::text() const {
    // No newline follows the last line, and an empty list gives an empty string.
    return items_->stringList().join(QLatin1Char('\n'));
}
