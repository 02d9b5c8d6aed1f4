/*
 * Sends the refusal, ends the sending side, then closes the connection or keeps it in held_ with a
 * read notifier and a timer. Either of them may call release, which ignores an id already gone, so
 * the descriptor is closed once. heldPerUserCount_ must change together with held_.
 */
#include "Network/RefusedConnections.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads away what the peer sent, within reason; true when it has closed (or failed).
bool drained(int descriptor)
{
    char buffer[4096];
    // At most 16 reads of 4096 bytes, 64 KiB a call, so a peer that keeps sending cannot occupy
    // the event loop.
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t count = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count > 0)
            continue;
        // EAGAIN means nothing more has arrived yet: the peer is still there.
        return count == 0 || (errno != EAGAIN && errno != EINTR);
    }
    return false;
}

} // namespace

RefusedConnections::RefusedConnections(std::string refusal, std::size_t heldPerUser, std::chrono::milliseconds linger,
                                       QObject* parent)
    : QObject(parent)
    , refusal_(std::move(refusal))
    , heldPerUser_(heldPerUser)
    , linger_(linger)
{
}

RefusedConnections::~RefusedConnections()
{
    for (const auto& [id, held] : held_) {
        // Disabled first, so that no notifier watches a closed descriptor until QObject deletes
        // it.
        held.notifier->setEnabled(false);
        ::close(held.descriptor);
    }
}

void RefusedConnections::refuse(int descriptor, std::optional<std::uint32_t> user)
{
    // A fresh socket's buffer always takes the whole refusal.
    ::send(descriptor, refusal_.data(), refusal_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(descriptor, SHUT_WR);
    if (drained(descriptor) || !user || heldOf(*user) >= heldPerUser_) {
        ::close(descriptor);
        return;
    }
    ++heldPerUserCount_[*user];
    const std::uint64_t id = nextId_++;
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    held_.emplace(id, Held{descriptor, *user, notifier});
    connect(notifier, &QSocketNotifier::activated, this, [this, id, descriptor] {
        if (drained(descriptor))
            release(id);
    });
    // With the notifier as context, the timer's call is dropped once the notifier is deleted.
    QTimer::singleShot(linger_, notifier, [this, id] { release(id); });
}

std::size_t RefusedConnections::heldOf(std::uint32_t user) const
{
    const auto found = heldPerUserCount_.find(user);
    return found == heldPerUserCount_.end() ? 0 : found->second;
}

void RefusedConnections::release(std::uint64_t id)
{
    const auto found = held_.find(id);
    if (found == held_.end())
        return;
    // Copied, because erasing the entry would leave a reference dangling.
    const Held held = found->second;
    held_.erase(found);
    if (--heldPerUserCount_[held.user] == 0)
        heldPerUserCount_.erase(held.user);
    held.notifier->setEnabled(false);
    held.notifier->deleteLater();   // it may be inside its own signal
    ::close(held.descriptor);
}
