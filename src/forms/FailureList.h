#pragma once

#include <QDialog>
#include <QStringList>

class QListView;
class QPushButton;
class QStringListModel;

// The items the last run did not copy, with their reasons, one a line and every one of
// them, sorted by path: opened from the status panel (click or Enter) or from a
// notification. A list view draws only the rows on the screen, so a run that left 100,000
// items opens it as fast as one that left three. Copy puts the whole list on the
// clipboard; Open Log opens the run log with the desktop's viewer.
class FailureList : public QDialog {
    Q_OBJECT
  public:
    explicit FailureList(QWidget* parent = nullptr);

    // `logPath`: the run log; without one, Open Log is disabled.
    void setList(const QStringList& lines, const QString& logPath);
    // The list as Copy puts it on the clipboard: one item a line.
    QString text() const;

    QListView* lstItems;
    QPushButton* cmdCopy;
    QPushButton* cmdOpenLog;
    QPushButton* cmdOK;

  private:
    QStringListModel* items_;
    QString logPath_;
};
