// A desktop notification service for the end-to-end checks: owns
// org.freedesktop.Notifications on the session bus and writes one line per notification
// raised ("summary|body", line breaks as \n) to the file named on its command line.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    explicit NotificationServer(const QString& record) : record_(record) {}

  public slots:
    // Appends one line per call to the record file, opening and closing it each time so every line
    // is on disk when the call returns. If the file cannot be opened, the notification is still
    // answered with an id and nothing is recorded.
    uint Notify(const QString& /*app*/, uint replaces, const QString& /*icon*/,
                const QString& summary, const QString& body, const QStringList& /*actions*/,
                const QVariantMap& /*hints*/, int /*timeout*/) {
        QFile file(record_);
        if (file.open(QIODevice::Append)) {
            QString line = summary + QLatin1Char('|') + body;
            // Escaping line breaks keeps each notification on exactly one line of the record.
            line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
            file.write(line.toUtf8() + '\n');
        }
        // A new notification takes the next number from 1 upward, for example 1 then 2. A call
        // with replaces = 5 gets 5 back and leaves the counter unchanged.
        return replaces != 0 ? replaces : ++last_;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
    // In QtDBus, non-const reference parameters are output arguments. The reply carries the
    // returned name first, then vendor, version and specVersion.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("pellmora-tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("notification-recorder");
    }
    // Closing does nothing, so a recorded line stays in the record.
    void CloseNotification(uint /*id*/) {}

  private:
    QString record_;
    uint last_ = 0;
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: notification_server RECORD_FILE\n");
        return 2;
    }
    NotificationServer server(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the name is claimed, so once a client can see the name, the
    // path already answers. ExportAllSlots publishes the public slots above as the interface's
    // methods.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        // Exit 1 means the bus could not be used; exit 2 above means the usage was wrong.
        std::fprintf(stderr, "notification_server: cannot own the name on the session bus\n");
        return 1;
    }
    return app.exec();
}

#include "notification_server.moc"
