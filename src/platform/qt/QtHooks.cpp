#include "platform/qt/QtHooks.h"

#include "ProductInfo.h"
#include "platform/Hooks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>

namespace platform {

void InstallQtHooks() {
    SetPendingEventsHandler([] {
        // A run over many files calls this per file; running the event loop each time
        // would cost more than the copying. Every 10 ms keeps the window responsive.
        static QElapsedTimer sinceLast;
        if (sinceLast.isValid() && sinceLast.elapsed() < 10)
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        sinceLast.start();
    });
    SetMsgBoxHandler([](const std::string& text) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(product::kName),
                        QString::fromLocal8Bit(text.data(), qsizetype(text.size())),
                        QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    });
}

} // namespace platform
