#include "forms/QtRunChannel.h"

#include "ProductInfo.h"

#include <QApplication>
#include <QMessageBox>

void QtRunChannel::DoEvents() {
    // A run over many files calls this per file; running the event loop each time would
    // cost more than the copying. Every 10 ms keeps the window responsive.
    if (sinceEvents_.isValid() && sinceEvents_.elapsed() < 10)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    sinceEvents_.start();
}

void QtRunChannel::MsgBox(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(product::kName),
                    QString::fromLocal8Bit(text.data(), qsizetype(text.size())), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}
