#include "forms/Timer.h"

Timer::Timer(QObject* parent) : QObject(parent) {
    clock_.setTimerType(Qt::CoarseTimer);
    // Qt never delivers a timer's event while the handler of its previous one still runs
    // (on every event dispatcher), so a handler that processes pending events cannot nest
    // a tick of this timer; the one that fell due meanwhile is simply dropped.
    connect(&clock_, &QTimer::timeout, this, &Timer::tick);
}

void Timer::setInterval(int milliseconds) {
    interval_ = milliseconds;
    clock_.stop();
    apply();
}

void Timer::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    apply();
}

void Timer::apply() {
    if (enabled_ && interval_ > 0) {
        if (!clock_.isActive() || clock_.interval() != interval_)
            clock_.start(interval_);
    } else {
        clock_.stop();
    }
}
