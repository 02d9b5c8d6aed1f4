#pragma once

#include "Support/Result.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;

// One running application per user. The first process holds the lock file
// "velnor-screen.lock" in its folder and listens on the local socket "velnor-screen.socket"
// beside it (user access only); a later process hands its links to the first one over that
// socket and ends.
//
// A message is UTF-8 text ending in a newline, one per connection, at most maxMessageBytes
// long. Only links of the product's scheme ("velnor-screen:...") are taken; an empty
// message asks the running instance to come to the front; anything else, anything longer
// and anything from another user is dropped. Links are never written to disk or logged.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxMessageBytes = 8192;

    // The lock and socket folder: the user's runtime folder itself ($XDG_RUNTIME_DIR, or the
    // private folder Qt makes in its place, user access only).
    static QString defaultFolder();

    // Takes the lock in `folder`, made when missing with the process's usual permissions (the
    // socket itself is user access only, and a peer of another user is refused). A stale lock
    // left by a process that died is taken over.
    explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // This process holds the lock: it is the running instance and should listen().
    bool isPrimary() const { return primary_; }
    // Listens for later processes; replaces a socket file a dead instance left.
    Result<void, std::string> listen();

    // Hands each message to the running instance, in order; waits at most `timeout` for
    // it to answer (it may still be starting). False when it could not be reached.
    bool handOver(const QStringList& messages, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    QString socketPath() const;

signals:
    // A link of the product's scheme from a later process, as its raw text.
    void urlReceived(const QString& rawURL);
    // A later process was started without a link.
    void activationRequested();

private:
    void accept();
    void read(QLocalSocket* socket);

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    bool primary_ = false;
    QLocalServer* server_ = nullptr;
};
