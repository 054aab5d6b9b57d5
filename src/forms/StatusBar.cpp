/*
 * Builds a status bar with a stretching text panel and two fixed panels for the time and the date.
 * A one-second timer calls showNow, which reads clock_ and rewrites both panels. setClock swaps
 * the clock and redraws at once.
 */
#include "forms/StatusBar.h"

#include "forms/Twips.h"

#include <QLabel>
#include <QLocale>

namespace {
QLabel* MakePanel(QWidget* parent, int minimumTwips) {
    auto* panel = new QLabel(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Widths are given in twips, 1440 to the inch, and converted to pixels.
    panel->setMinimumWidth(forms::TwipsToPixelsX(minimumTwips));
    panel->setIndent(2);
    return panel;
}
} // namespace

StatusBar::StatusBar(QWidget* parent)
    : QStatusBar(parent), clock_([] { return QDateTime::currentDateTime(); }) {
    setSizeGripEnabled(false);
    text_ = MakePanel(this, 1440);
    time_ = MakePanel(this, 1440);
    date_ = MakePanel(this, 1440);
    // Fixed widths keep the text panel from shifting as the time and date texts change length.
    time_->setFixedWidth(forms::TwipsToPixelsX(1440));
    date_->setFixedWidth(forms::TwipsToPixelsX(1440));
    time_->setAlignment(Qt::AlignCenter);
    date_->setAlignment(Qt::AlignCenter);
    addWidget(text_, 1);
    addPermanentWidget(time_);
    addPermanentWidget(date_);

    // A second is fine-grained enough for a clock that shows minutes.
    refresh_.setInterval(1000);
    connect(&refresh_, &QTimer::timeout, this, &StatusBar::showNow);
    refresh_.start();
    // Filled at once so the panels are not blank until the first tick.
    showNow();
}

QLabel* StatusBar::Panel(int number) const {
    switch (number) {
    case 1:
        return text_;
    case 2:
        return time_;
    case 3:
        return date_;
    default:
        // Any other number gives nullptr.
        return nullptr;
    }
}

void StatusBar::setClock(Clock clock) {
    clock_ = std::move(clock);
    showNow();
}

void StatusBar::showNow() {
    const QDateTime now = clock_();
    const QLocale locale = QLocale::system();
    time_->setText(locale.toString(now.time(), QLocale::ShortFormat));
    date_->setText(locale.toString(now.date(), QLocale::ShortFormat));
}
