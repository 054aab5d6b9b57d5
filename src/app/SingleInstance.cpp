#include "app/SingleInstance.h"

#include "ProductInfo.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr char kShow[] = "show\n";
constexpr char kShown[] = "shown\n";
// A request is one short line; anything longer is not from this program.
constexpr qint64 kLongestRequest = 64;

// A desktop name as part of a file name: letters, digits, '.', '-' and '_' as they are,
// anything else as '_'; a long one (a Wayland socket path, say) by its hash.
QString FileNamePart(const QString& desktop) {
    QString part;
    for (const QChar c : desktop)
        part += (c.isLetterOrNumber() && c.unicode() < 0x80) || c == u'.' || c == u'-' ? c : u'_';
    if (part.size() > 40)
        part = QString::fromLatin1(
            QCryptographicHash::hash(desktop.toUtf8(), QCryptographicHash::Sha256)
                .toHex()
                .left(32));
    return part;
}

} // namespace

SingleInstance::SingleInstance(const QString& desktop, const QString& folder, QObject* parent)
    : QObject(parent), desktop_(desktop), folder_(folder) {}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
    if (lockDescriptor_ >= 0)
        ::close(lockDescriptor_);
}

QString SingleInstance::CurrentDesktop() {
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty())
        return QStringLiteral("wayland-") + wayland;
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("none");
    // ":0" and ":0.0" are the same desktop; only the screen differs.
    const qsizetype colon = display.lastIndexOf(u':');
    const qsizetype dot = display.indexOf(u'.', colon < 0 ? 0 : colon);
    if (colon >= 0 && dot > colon)
        display.truncate(dot);
    return QStringLiteral("x11-") + display;
}

SingleInstance::Outcome SingleInstance::Claim(int patience) {
    const QString folder = folder_.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                               : folder_;
    if (folder.isEmpty())
        return Unguarded;
    const QString base =
        folder + u'/' + QString::fromUtf8(product::kId) + u'-' + FileNamePart(desktop_);
    lockPath_ = base + QStringLiteral(".lock");
    socketPath_ = base + QStringLiteral(".socket");

    // Not inherited: a program this one starts (System Information) must not keep the lock
    // after this one has ended.
    const int descriptor =
        ::open(QFile::encodeName(lockPath_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return Unguarded;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        lockDescriptor_ = descriptor;
        listen();
        return First;
    }
    const int error = errno;
    ::close(descriptor);
    if (error != EWOULDBLOCK)
        return Unguarded;
    return askFirstToShow(patience) ? HandedOver : NoAnswer;
}

void SingleInstance::listen() {
    // Whatever socket file is here was left by a program that ended without removing it:
    // the lock, now ours, was free.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        qWarning("%s: later starts cannot reach this one: %s", product::kId,
                 qUtf8Printable(server_->errorString()));
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* connection = server_->nextPendingConnection()) {
            connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            connect(connection, &QLocalSocket::readyRead, this, [this, connection] {
                if (!connection->canReadLine()) {
                    if (connection->bytesAvailable() > kLongestRequest)
                        connection->abort();
                    return;
                }
                const QByteArray request = connection->readLine(kLongestRequest);
                if (request != kShow) {
                    connection->abort();
                    return;
                }
                // The window may open a nested event loop while it comes forward; the
                // connection must outlive that or be known gone.
                QPointer<QLocalSocket> alive(connection);
                emit showRequested();
                if (alive) {
                    alive->write(kShown);
                    alive->disconnectFromServer();
                }
            });
        }
    });
}

bool SingleInstance::askFirstToShow(int patience) {
    const QDeadlineTimer deadline(patience);
    // The first program may hold the lock and not listen yet: it is starting.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (!socket.waitForConnected(int(std::min<qint64>(1000, deadline.remainingTime())))) {
            QThread::msleep(100);
            continue;
        }
        socket.write(kShow);
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
        while (!socket.canReadLine()) {
            if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
                return false;
        }
        return socket.readLine(kLongestRequest) == kShown;
    }
    return false;
}
