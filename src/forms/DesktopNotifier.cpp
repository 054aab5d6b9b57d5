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
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(kService).value())
        return false;
    if (!listening_)
        listening_ = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                 SLOT(onActionInvoked(uint, QString)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The body is plain text to us; servers that read markup get it escaped.
    call << QString::fromUtf8(product::kName) << lastId_ << QString::fromUtf8(product::kId) << title
         << text.toHtmlEscaped() << QStringList{QStringLiteral("default"), QStringLiteral("Show")}
         << QVariantMap() << int(-1);
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, 2000);
    if (!reply.isValid())
        return false;
    lastId_ = reply.value();
    return true;
}

void DesktopNotifier::notify(const QString& title, const QString& text, QSystemTrayIcon* tray) {
    if (notifyBySession(title, text))
        return;
    if (!tray || !QSystemTrayIcon::supportsMessages())
        return;
    if (balloonIcon_ != tray) {
        balloonIcon_ = tray;
        connect(tray, &QSystemTrayIcon::messageClicked, this, &DesktopNotifier::clicked);
    }
    tray->showMessage(title, text, QSystemTrayIcon::Warning);
}

void DesktopNotifier::onActionInvoked(uint id, const QString& /*action*/) {
    if (id == lastId_)
        emit clicked();
}
