#pragma once

#include "Network/ApiConnection.h"
#include "Network/ApiListener.h"
#include "Network/PeerOwner.h"
#include "Network/Route.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class RefusedConnections;
class ServerLink;

// The part of LocalAPIServer that lives on the server's own thread: the listener and its
// restart policy, the connections, and everything a request does before it needs the
// main thread. Made and destroyed by LocalAPIServer.
class ServerCore : public QObject {
    Q_OBJECT
public:
    // How the server waits before restarting its listener; `restart` must be called on
    // the server's thread once `delay` has passed.
    using RestartTimer = std::function<void(std::chrono::seconds delay, std::function<void()> restart)>;

    struct Settings {
        std::uint16_t port;
        ApiListenerFactory makeListener;
        RestartTimer restartTimer;
        ApiConnection::Timing timing;
        std::size_t maxConnections;
        std::vector<Route> routes;
        std::uint32_t ownerUid;   // the only user whose connections are served
    };

    ServerCore(std::shared_ptr<ServerLink> link, Settings settings);
    ~ServerCore() override;

    // Makes a new listener and starts it (the previous one is dropped).
    void start();
    // Writes the answer of a connection that is waiting for one.
    void answer(std::uint64_t connection, int status, const std::optional<Json>& body);

signals:
    void listening(quint16 port);
    void portTaken(quint16 port);

private:
    void listenerReady(quint16 port);
    void listenerFailed(const QString& error);
    void accept(int descriptor);
    bool makeRoom();
    std::optional<std::uint32_t> ownerOf(int descriptor);
    void handleRequest(std::uint64_t connection, const std::string& request);

    const std::shared_ptr<ServerLink> link_;
    Settings settings_;
    std::unique_ptr<ApiListener> listener_;
    int retryCount_ = 0;
    std::map<std::uint64_t, ApiConnection*> connections_;   // children of this object
    std::uint64_t nextConnection_ = 1;   // so the oldest connection has the lowest id
    PeerOwners peerOwners_;
    RefusedConnections* refused_;   // a child of this object
    bool forgetOwnersPending_ = false;
};
