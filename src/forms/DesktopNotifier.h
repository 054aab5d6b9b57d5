#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QDBusConnection;

class QSystemTrayIcon;

// Raises desktop notifications: through the session's notification service
// (org.freedesktop.Notifications on the session bus) where there is one, otherwise as the
// tray icon's balloon. `clicked` comes when the user clicks the notification.
class DesktopNotifier : public QObject {
    Q_OBJECT
  public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    // `tray`: the icon whose balloon stands in for the service (may be null); its balloon
    // shows the warning icon for a failure and the information icon for good news.
    void notify(const QString& title, const QString& text, bool failure, QSystemTrayIcon* tray);

  signals:
    void clicked();

  private slots:
    void onActionInvoked(uint id, const QString& action);

  private:
    bool notifyBySession(const QString& title, const QString& text);
    // Whether the service reads markup in a body, asked once.
    bool readsMarkup(QDBusConnection& bus);

    uint lastId_ = 0;
    bool listening_ = false;
    std::optional<bool> bodyMarkup_;
    QPointer<QSystemTrayIcon> balloonIcon_;
};
