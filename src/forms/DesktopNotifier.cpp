#include "forms/DesktopNotifier.h"

#include "ProductInfo.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

bool DesktopNotifier::notifyBySession(const QString& title, const QString& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // A service the bus starts on demand is as good as one that runs: the call starts it.
    if (!bus.interface()->isServiceRegistered(kService).value() &&
        !bus.interface()->activatableServiceNames().value().contains(kService))
        return false;
    if (!listening_)
        listening_ = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                 SLOT(onActionInvoked(uint, QString)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The body is plain text to us; only a server that reads markup gets it escaped, so
    // "Tom & Jerry <draft>.txt" reads as it is named everywhere.
    call << QString::fromUtf8(product::kName) << lastId_ << QString::fromUtf8(product::kId) << title
         << (readsMarkup(bus) ? text.toHtmlEscaped() : text)
         << QStringList{QStringLiteral("default"), QStringLiteral("Show")} << QVariantMap()
         << int(-1);
    // A service being started on demand takes longer than one that runs.
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, 10000);
    if (!reply.isValid())
        return false;
    lastId_ = reply.value();
    return true;
}

bool DesktopNotifier::readsMarkup(QDBusConnection& bus) {
    if (!bodyMarkup_) {
        const QDBusReply<QStringList> reply =
            bus.call(QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                    QStringLiteral("GetCapabilities")),
                     QDBus::Block, 10000);
        // Unanswered, the escaped text is the one that cannot turn into markup.
        if (!reply.isValid())
            return true;
        bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
    }
    return *bodyMarkup_;
}

void DesktopNotifier::notify(const QString& title, const QString& text, bool failure,
                             QSystemTrayIcon* tray) {
    if (notifyBySession(title, text))
        return;
    if (!tray || !QSystemTrayIcon::supportsMessages())
        return;
    if (balloonIcon_ != tray) {
        balloonIcon_ = tray;
        connect(tray, &QSystemTrayIcon::messageClicked, this, &DesktopNotifier::clicked);
    }
    tray->showMessage(title, text,
                      failure ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
}

void DesktopNotifier::onActionInvoked(uint id, const QString& /*action*/) {
    if (id == lastId_)
        emit clicked();
}
