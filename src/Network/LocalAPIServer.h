#pragma once

#include "App/AutomationServer.h"
#include "Network/ApiListener.h"
#include "Network/Route.h"

#include <QThread>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ServerCore;
class ServerLink;

struct LocalAPIServerOptions {
    std::uint16_t port = 19878;   // 0: a port the system chooses (tests)
    // The listener of each start; empty: a TCP listener on 127.0.0.1.
    ApiListenerFactory makeListener;
    // How the wait before a restart is timed; empty: a timer on the server's thread.
    std::function<void(std::chrono::seconds delay, std::function<void()> restart)> restartTimer;
    // The clock of the uptime; empty: the monotonic system clock.
    std::function<std::chrono::steady_clock::time_point()> clock;
    std::chrono::milliseconds requestTimeout{10'000};   // to receive a complete request
    std::chrono::milliseconds headTimeout{2'000};       // to receive a complete head
    std::chrono::milliseconds lingerTimeout{2'000};     // after the answer, for the peer to close
    std::size_t maxConnections = 64;                    // open at once; see ServerCore::makeRoom
    // The only user whose connections are served; empty: the user running the process.
    std::optional<std::uint32_t> ownerUid;
    // The route table; empty: localAPIRoutes(). Tests give tables of their own.
    std::optional<std::vector<Route>> routes;
};

// The local automation server: HTTP/1.1 with JSON bodies on 127.0.0.1, one request and one
// response per connection, no keep-alive, no authentication beyond the loopback binding and
// the origin and host checks (RequestGuard.h).
//
// Threads: the listener, the connections, parsing and each route's queue-side checks run on
// the server's own thread ("tech.tarnwick.velnor.screen.localapi"), so GET /health answers
// while the main thread is busy. Work that touches the application is queued to the main
// thread, where the automation port lives; its answer is written back on the server's thread.
//
// The server never owns the port. When the port is gone, routes that need it answer
// 503; when the server is destroyed, work it queued to the main thread is dropped and every
// open connection is closed.
//
// A listener that fails is restarted after 2, 4, ... 256 s; after the ninth failure in a row
// the server stays down. Lives on the main thread; log lines go to the "LocalAPI" logger.
class LocalAPIServer : public AutomationServer {
    Q_OBJECT
public:
    static constexpr std::uint16_t defaultPort = 19878;

    explicit LocalAPIServer(WeakAutomationPort port, LocalAPIServerOptions options = {}, QObject* parent = nullptr);
    ~LocalAPIServer() override;

    // What the root state makes its server with: a server with these options on the port it is given.
    static AutomationServerFactory factory(LocalAPIServerOptions options = {});

    void start() override;
    std::uint16_t requestedPort() const override { return requestedPort_; }
    std::uint16_t listeningPort() const override;
    bool isPortTaken() const override { return portTaken_; }

private:
    std::uint16_t requestedPort_;
    std::shared_ptr<ServerLink> link_;
    QThread thread_;
    ServerCore* core_;
    bool portTaken_ = false;
};
