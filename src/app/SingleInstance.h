#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One window program per user and desktop. The first start holds a lock in the user's
// runtime folder for its whole life and listens on a local socket beside it; a later start
// on the same desktop finds the lock taken, asks the first over the socket to show its
// window, and ends. The kernel drops the lock when its holder ends, however it ends, so a
// killed program leaves nothing that keeps the next start from running; the socket file it
// leaves is replaced.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum Outcome {
        First,      // this is the one program: run, and answer later starts
        HandedOver, // the one that runs was asked to show its window: end
        NoAnswer,   // one runs but did not answer: end, telling the user
        Unguarded,  // no runtime folder to meet in: run, as before
    };

    // `desktop` tells desktops of the same user apart (the X display or Wayland socket
    // name); `folder` is where the lock and the socket go, the user's runtime folder when
    // empty.
    explicit SingleInstance(const QString& desktop, const QString& folder = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Needs a QCoreApplication. Waits at most `patience` milliseconds for a starting first
    // program to answer.
    Outcome Claim(int patience = 10000);

    // The desktop of this session, from the environment: the Wayland socket, else the X
    // display without its screen number, else "none".
    static QString CurrentDesktop();

    // The lock and socket paths (empty before Claim, or when unguarded).
    QString LockPath() const { return lockPath_; }
    QString SocketPath() const { return socketPath_; }

  signals:
    // Another start of the program asked for the window.
    void showRequested();

  private:
    bool askFirstToShow(int patience);
    void listen();

    QString desktop_;
    QString folder_;
    QString lockPath_;
    QString socketPath_;
    int lockDescriptor_ = -1;
    QLocalServer* server_ = nullptr;
};
