#pragma once

#include <QObject>
#include <QTimer>

// A periodic timer with an interval in milliseconds and an armed flag. It ticks only while
// armed with an interval above 0, and never starts a tick while the handler of the previous
// one still runs (a handler that processes pending events would otherwise nest ticks).
class Timer : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Interval READ Interval WRITE setInterval)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)

  public:
    explicit Timer(QObject* parent = nullptr);

    int Interval() const { return interval_; }
    // Setting the interval starts the count anew; disarming keeps it.
    void setInterval(int milliseconds);

    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Whether ticks are coming: armed with an interval above 0.
    bool isTicking() const { return clock_.isActive(); }

  signals:
    void tick();

  private:
    void apply();

    QTimer clock_;
    int interval_ = 0;
    bool enabled_ = false;
};
