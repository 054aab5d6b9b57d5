#include "forms/FailureList.h"

#include "ProductInfo.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

FailureList::FailureList(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FailureList"));
    setWindowTitle(QString::fromUtf8(product::kName) + QLatin1String(" - Items not copied"));
    txtList = new QPlainTextEdit(this);
    txtList->setObjectName(QStringLiteral("txtList"));
    txtList->setReadOnly(true);
    txtList->setLineWrapMode(QPlainTextEdit::NoWrap);
    cmdCopy = new QPushButton(QStringLiteral("&Copy"), this);
    cmdCopy->setObjectName(QStringLiteral("cmdCopy"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCopy);
    buttons->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtList, 1);
    layout->addLayout(buttons);
    resize(560, 300);

    connect(cmdCopy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(txtList->toPlainText()); });
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
}

void FailureList::setList(const QString& lines) {
    txtList->setPlainText(lines);
}
