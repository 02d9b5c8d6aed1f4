#pragma once

#include "App/AutomationPort.h"
#include "Network/Route.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ServerCore;

// How a request reaches the two threads of its server from wherever it is: answers go to
// the server's thread, hand work to the main thread. Both ends detach when the server
// is destroyed; posting afterwards does nothing.
class ServerLink : public std::enable_shared_from_this<ServerLink> {
public:
    ServerLink(WeakAutomationPort port, std::string appVersion, ServerInfo::Clock clock);

    ServerInfo info;
    RouteMemory memory;   // main thread only

    // Hands the answer to the connection on the server's thread.
    void answer(std::uint64_t connection, int status, std::optional<Json> body);
    // Runs `work` on the main thread with the port, nullptr when it is gone. Work posted
    // before the server is destroyed and not yet run is dropped with the server.
    void runOnMainThread(std::function<void(AutomationPort* app)> work);

    // By the server: `mainThreadObject` is the server itself, `core` its worker.
    void attach(QObject* mainThreadObject, ServerCore* core);
    void detach();

private:
    const WeakAutomationPort port_;   // read on the main thread only
    std::mutex lock_;                  // guards the two pointers below
    QObject* mainThreadObject_ = nullptr;
    ServerCore* core_ = nullptr;
};
