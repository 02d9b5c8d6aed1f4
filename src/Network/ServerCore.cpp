#include "Network/ServerCore.h"

#include "Document/Codec/Utf8.h"
#include "Network/HttpResponse.h"
#include "Network/RefusedConnections.h"
#include "Network/RequestGuard.h"
#include "Network/Router.h"
#include "Network/ServerLink.h"
#include "Support/Log.h"

#include <QPointer>
#include <QTimer>

#include <unistd.h>

namespace {

const Log serverCoreLog{"LocalAPI"};

constexpr int kMaxRestartAttempts = 8;
// Refused connections of one other user held open until their peers have read the refusal.
constexpr std::size_t kRefusalsHeldPerUser = 4;

// The first `count` characters of UTF-8 text.
std::string_view firstCharacters(std::string_view text, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsCharacter && characters++ == count)
            return text.substr(0, i);
    }
    return text;
}

} // namespace

ServerCore::ServerCore(std::shared_ptr<ServerLink> link, Settings settings)
    : link_(std::move(link))
    , settings_(std::move(settings))
    , refused_(new RefusedConnections(httpResponse(403, errorBody("Forbidden user")), kRefusalsHeldPerUser,
                                      settings_.timing.lingerTimeout, this))
{
}

ServerCore::~ServerCore() = default;

void ServerCore::start()
{
    std::unique_ptr<ApiListener> listener = settings_.makeListener(settings_.port);
    connect(listener.get(), &ApiListener::ready, this, &ServerCore::listenerReady);
    connect(listener.get(), &ApiListener::failed, this, &ServerCore::listenerFailed);
    connect(listener.get(), &ApiListener::portTaken, this, [this](quint16 port) {
        // Retrying would only wait on the other owner of the port, silently.
        serverCoreLog.error("Port {} is already in use (another user's Velnor Screen, or this one running twice); "
                            "the local API is off",
                            port);
        emit portTaken(port);
    });
    connect(listener.get(), &ApiListener::cancelled, this, [] { serverCoreLog.info("API server stopped"); });
    connect(listener.get(), &ApiListener::accepted, this, &ServerCore::accept);
    if (auto started = listener->start(); !started) {
        serverCoreLog.error("Failed to create NWListener: {}", started.error());
        return;
    }
    if (listener_) {
        listener_->disconnect(this);
        listener_.release()->deleteLater();   // it may be inside one of its own signals
    }
    listener_ = std::move(listener);
}

void ServerCore::listenerReady(quint16 port)
{
    link_->info.port = port;
    serverCoreLog.info("Velnor Screen API listening on 127.0.0.1:{}", port);
    retryCount_ = 0;
    emit listening(port);
}

void ServerCore::listenerFailed(const QString& error)
{
    serverCoreLog.error("API server failed: {} (retry {}/{})", error.toStdString(), retryCount_, kMaxRestartAttempts);
    listener_->cancel();
    ++retryCount_;
    if (retryCount_ > kMaxRestartAttempts) {
        serverCoreLog.error("API server giving up after {} retries", kMaxRestartAttempts);
        return;
    }
    settings_.restartTimer(std::chrono::seconds{1 << retryCount_}, [core = QPointer<ServerCore>(this)] {
        if (core)
            core->start();
    });
}

void ServerCore::accept(int descriptor)
{
    // Another user's connection is refused before it takes one of the owner's slots.
    if (const std::optional<std::uint32_t> owner = ownerOf(descriptor); owner != settings_.ownerUid) {
        refused_->refuse(descriptor, owner);
        return;
    }
    if (connections_.size() >= settings_.maxConnections && !makeRoom()) {
        ::close(descriptor);
        return;
    }
    const std::uint64_t id = nextConnection_++;
    auto* connection = new ApiConnection(descriptor, settings_.timing, this);
    connections_.emplace(id, connection);
    connect(connection, &ApiConnection::requestReceived, this,
            [this, id](const std::string& request) { handleRequest(id, request); });
    connect(connection, &ApiConnection::requestRejected, this,
            [this, id](int status, const std::string& message) { answer(id, status, errorBody(message)); });
    connect(connection, &ApiConnection::finished, this, [this, id, connection] {
        connections_.erase(id);
        connection->deleteLater();
    });
    connection->start();
}

// Closes the connection that has waited longest for its request (or lingers after its
// answer), so that idle and slow sockets cannot keep a prompt client out; false when every
// slot is busy with a request.
bool ServerCore::makeRoom()
{
    for (const auto& [id, connection] : connections_) {
        if (connection->isIdle()) {
            connection->close();
            return true;
        }
    }
    return false;
}

// Another user on this machine may reach the loopback port too; only the user who runs
// the application may drive it. The listener hands on each batch of connections in one
// turn of the event loop, all accepted before the first is asked about, and what was
// learnt of the peers is forgotten before the next turn.
std::optional<std::uint32_t> ServerCore::ownerOf(int descriptor)
{
    if (!forgetOwnersPending_) {
        forgetOwnersPending_ = true;
        QTimer::singleShot(0, this, [this] {
            forgetOwnersPending_ = false;
            peerOwners_.forget();
        });
    }
    return peerOwners_.ownerOf(descriptor);
}

void ServerCore::handleRequest(std::uint64_t connection, const std::string& request)
{
    // Refused before anything is read from it: a request from a web page or for another
    // host name never reaches a route, whatever its path.
    if (const std::optional<std::string_view> refusal = requestRefusal(request)) {
        answer(connection, 403, errorBody(*refusal));
        return;
    }
    if (const std::optional<std::string_view> origin = requestOrigin(request))
        connections_.at(connection)->setAllowedOrigin(std::string(*origin));
    if (!isValidUtf8(request)) {
        answer(connection, 400, errorBody("Invalid request encoding"));
        return;
    }
    serverCoreLog.debug("Received {} bytes: {}", request.size(), firstCharacters(request, 80));
    routeRequest(request, settings_.routes, link_, connection);
}

void ServerCore::answer(std::uint64_t connection, int status, const std::optional<Json>& body)
{
    const auto found = connections_.find(connection);
    if (found == connections_.end()) {
        serverCoreLog.error("Cannot send: connection state is closed");
        return;
    }
    found->second->send(httpResponse(status, body, found->second->allowedOrigin()));
}
