#include "Network/LoopbackListener.h"

#include "Support/FileDescriptor.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <system_error>

LoopbackListener::LoopbackListener(std::uint16_t port, QObject* parent)
    : ApiListener(parent)
    , port_(port)
{
}

LoopbackListener::~LoopbackListener()
{
    closeSocket();
}

Result<void, std::string> LoopbackListener::start()
{
    descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor_ < 0)
        return fail(lastSystemError());
    const int reuse = 1;
    ::setsockopt(descriptor_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    socklen_t length = sizeof address;
    if (::bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(descriptor_, SOMAXCONN) != 0
        || ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const bool taken = errno == EADDRINUSE;
        const QString error = QString::fromStdString(lastSystemError());
        closeSocket();
        if (taken)
            reportLater([this] { emit portTaken(port_); });
        else
            reportLater([this, error] { emit failed(error); });
        return {};
    }
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &LoopbackListener::acceptPending);
    const quint16 bound = ntohs(address.sin_port);
    reportLater([this, bound] { emit ready(bound); });
    return {};
}

void LoopbackListener::cancel()
{
    closeSocket();
    emit cancelled();
}

void LoopbackListener::acceptPending()
{
    // A bounded number per wake-up, so that a crowd reconnecting as fast as it is closed
    // cannot keep the thread from the connections it already has; the notifier wakes us
    // again for the rest. All are taken before any is handed on, so that one look at the
    // kernel's socket tables (where the owner check reads them) covers them all.
    int taken[kAcceptsPerWakeUp];
    int count = 0;
    std::optional<QString> error;
    while (descriptor_ >= 0 && count < kAcceptsPerWakeUp && !error) {
        const int connection = ::accept4(descriptor_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection >= 0) {
            taken[count++] = connection;
            continue;
        }
        if (errno == EAGAIN)
            break;
        switch (errno) {
        // The peer's trouble, not the listener's: try the next one.
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case EPERM:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            continue;
        default:
            // Out of descriptors or memory: the socket would keep waking us, so stop.
            error = QString::fromStdString(lastSystemError());
            notifier_->setEnabled(false);
        }
    }
    for (int i = 0; i < count; ++i)
        emit accepted(taken[i]);
    if (error)
        emit failed(*error);
}

void LoopbackListener::reportLater(std::function<void()> report)
{
    QMetaObject::invokeMethod(this, std::move(report), Qt::QueuedConnection);
}

void LoopbackListener::closeSocket()
{
    // Later: a failure found while accepting is handled inside the notifier's own signal.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
    }
    notifier_ = nullptr;
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}
