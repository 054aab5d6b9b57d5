#pragma once

#include <QDateTime>
#include <QStatusBar>
#include <QTimer>

#include <functional>

class QLabel;

// The window's status bar: panel 1 holds the program's text, panels 2 and 3 the time and
// the date in the system's short formats, kept current while the program runs.
class StatusBar : public QStatusBar {
    Q_OBJECT
  public:
    explicit StatusBar(QWidget* parent = nullptr);

    // Panels are numbered from 1.
    QLabel* Panel(int number) const;

    // Panel 1 takes the focus (Tab) so that Enter can open what it reports, as a click does.

    // Tests replace the clock to watch the panels follow it.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock);

  signals:
    // A click on panel 1, or Enter or Space while it has the focus.
    void textActivated();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showNow();

    QLabel* text_;
    QLabel* time_;
    QLabel* date_;
    QTimer refresh_;
    Clock clock_;
};
