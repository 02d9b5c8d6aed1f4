#include "App/SingleInstance.h"

#include "App/AppLifecycle.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The peer runs as this process's user (root may always connect; it is refused too).
bool isSameUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

} // namespace

QString SingleInstance::defaultFolder()
{
    // $XDG_RUNTIME_DIR, or a private folder Qt makes with user access only.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder))
{
    QDir().mkpath(folder_);
    lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath(QStringLiteral("velnor-screen.lock")));
    // Never stale by age: a long-running instance keeps its lock. A lock whose process has
    // died is taken over.
    lock_->setStaleLockTime(0);
    primary_ = lock_->tryLock(0);
}

SingleInstance::~SingleInstance()
{
    if (server_ != nullptr)
        server_->close();
}

QString SingleInstance::socketPath() const { return QDir(folder_).filePath(QStringLiteral("velnor-screen.socket")); }

Result<void, std::string> SingleInstance::listen()
{
    if (!primary_)
        return fail(std::string("another instance is running"));
    // Holding the lock, any socket file here is a dead instance's.
    QLocalServer::removeServer(socketPath());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath()))
        return fail(server_->errorString().toStdString());
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return {};
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        read(socket);
    }
}

void SingleInstance::read(QLocalSocket* socket)
{
    if (socket->state() != QLocalSocket::ConnectedState)
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxMessageBytes)
            socket->abort();
        return;
    }
    QByteArray line = socket->readLine(maxMessageBytes + 2);
    socket->disconnectFromServer();
    if (!line.endsWith('\n'))
        return;
    line.chop(1);
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(line);
    if (decode.hasError())
        return;
    if (text.isEmpty())
        emit activationRequested();
    else if (AppLifecycle::isCallbackURL(text))
        emit urlReceived(text);
}

bool SingleInstance::handOver(const QStringList& messages, std::chrono::milliseconds timeout) const
{
    const QDeadlineTimer deadline(timeout);
    for (const QString& message : messages) {
        const QByteArray bytes = message.toUtf8() + '\n';
        if (bytes.size() > maxMessageBytes + 1)
            continue;
        QLocalSocket socket;
        // The running instance may hold its lock and not listen yet.
        while (true) {
            socket.connectToServer(socketPath());
            if (socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
                break;
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        socket.write(bytes);
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return false;
        // It closes the connection once it has read the message.
        if (socket.state() != QLocalSocket::UnconnectedState
            && !socket.waitForDisconnected(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    return true;
}
