// One window program per user and desktop: a later start hands over to the first, a
// killed first leaves nothing in the way, and desktops stay apart. The later start runs on
// a thread of its own, as it would in a process of its own, while the first answers on
// this thread's event loop.
#include "app/SingleInstance.h"

#include "Environment.h"
#include "TempFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "single_instance_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Claims as another start of the program would, while this thread keeps answering.
SingleInstance::Outcome ClaimElsewhere(const QString& desktop, const QString& folder,
                                       int patience = 5000) {
    auto later = std::async(std::launch::async, [&] {
        SingleInstance other(desktop, folder);
        return other.Claim(patience);
    });
    while (later.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return later.get();
}

class SingleInstanceTest : public testing::Test {
  protected:
    void SetUp() override { App(); }
    testsupport::TempFolder runtime_;
    QString folder() const { return QString::fromStdString(runtime_.path()); }
};

TEST_F(SingleInstanceTest, ALaterStartAsksTheFirstToShowItsWindowAndEnds) {
    SingleInstance first(QStringLiteral("x11-:0"), folder());
    ASSERT_EQ(first.Claim(), SingleInstance::First);
    int shown = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shown; });

    EXPECT_EQ(ClaimElsewhere(QStringLiteral("x11-:0"), folder()), SingleInstance::HandedOver);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ClaimElsewhere(QStringLiteral("x11-:0"), folder()), SingleInstance::HandedOver);
    EXPECT_EQ(shown, 2);

    // Anything else on the socket shows nothing.
    QLocalSocket stranger;
    stranger.connectToServer(first.SocketPath());
    ASSERT_TRUE(stranger.waitForConnected(2000));
    stranger.write("open /etc/passwd\n");
    stranger.waitForBytesWritten(2000);
    QElapsedTimer waited;
    waited.start();
    while (stranger.state() != QLocalSocket::UnconnectedState && waited.elapsed() < 2000) {
        QCoreApplication::processEvents();
        stranger.waitForDisconnected(10);
    }
    EXPECT_EQ(stranger.state(), QLocalSocket::UnconnectedState) << "the stranger was not sent away";
    EXPECT_EQ(shown, 2);

    // Another desktop of the same user has a program of its own.
    SingleInstance elsewhere(QStringLiteral("x11-:1"), folder());
    EXPECT_EQ(elsewhere.Claim(), SingleInstance::First);
    EXPECT_NE(elsewhere.LockPath(), first.LockPath());
}

TEST_F(SingleInstanceTest, AKilledFirstLeavesNothingInTheWay) {
    const QString base = folder() + QStringLiteral("/pellmora-x11-_0");
    // What a killed program leaves: its lock file (unlocked, as the kernel dropped the
    // lock) and a socket file nobody listens on.
    QFile(base + QStringLiteral(".lock")).open(QIODevice::WriteOnly);
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(base + QStringLiteral(".socket"));
    ASSERT_LT(std::size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(QFile::exists(base + QStringLiteral(".socket")));

    SingleInstance first(QStringLiteral("x11-:0"), folder());
    ASSERT_EQ(first.Claim(), SingleInstance::First);
    EXPECT_EQ(first.SocketPath(), base + QStringLiteral(".socket"));
    int shown = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shown; });
    EXPECT_EQ(ClaimElsewhere(QStringLiteral("x11-:0"), folder()), SingleInstance::HandedOver);
    EXPECT_EQ(shown, 1);
}

TEST_F(SingleInstanceTest, AFirstThatNeverAnswersIsReportedNotJoined) {
    // A program that holds the lock but has no socket: still starting, or hung.
    const QString lock = folder() + QStringLiteral("/pellmora-x11-_0.lock");
    const int held = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(ClaimElsewhere(QStringLiteral("x11-:0"), folder(), 700), SingleInstance::NoAnswer);
    EXPECT_LT(took.elapsed(), 5000);
    ::close(held);
    // Once that program has gone, a start is the first again.
    SingleInstance first(QStringLiteral("x11-:0"), folder());
    EXPECT_EQ(first.Claim(), SingleInstance::First);
}

TEST_F(SingleInstanceTest, TheDesktopComesFromTheSession) {
    const struct {
        const char* wayland;
        const char* display;
        const char* desktop;
    } cases[] = {
        {nullptr, ":0", "x11-:0"},
        {nullptr, ":0.1", "x11-:0"},
        {nullptr, "localhost:10.0", "x11-localhost:10"},
        {"wayland-1", ":0", "wayland-wayland-1"},
        {nullptr, nullptr, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        const auto value = [](const char* text) {
            return text ? std::optional<std::string>(text) : std::nullopt;
        };
        testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", value(c.wayland));
        testsupport::ScopedEnv display("DISPLAY", value(c.display));
        EXPECT_EQ(SingleInstance::CurrentDesktop().toStdString(), c.desktop);
    }
}

} // namespace
