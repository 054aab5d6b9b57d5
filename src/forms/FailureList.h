#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The items the last run did not copy, with their reasons, one a line: opened from the
// status panel (click or Enter) or from a notification. Copy puts the whole list on the
// clipboard.
class FailureList : public QDialog {
    Q_OBJECT
  public:
    explicit FailureList(QWidget* parent = nullptr);

    void setList(const QString& lines);

    QPlainTextEdit* txtList;
    QPushButton* cmdCopy;
    QPushButton* cmdOK;
};
