#include "forms/Timer.h"

#include <QPointer>

Timer::Timer(QObject* parent) : QObject(parent) {
    clock_.setTimerType(Qt::CoarseTimer);
    connect(&clock_, &QTimer::timeout, this, &Timer::onTimeout);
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

void Timer::onTimeout() {
    // A tick that falls due while the previous handler runs is dropped, not queued.
    if (inTick_)
        return;
    inTick_ = true;
    const QPointer<Timer> alive(this); // a handler may end the program and take the timer
    emit tick();
    if (alive)
        inTick_ = false;
}
