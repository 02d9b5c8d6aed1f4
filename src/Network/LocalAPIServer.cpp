/*
 * Runs a ServerCore on a thread of its own, steered from an object on the main thread. Calls reach
 * the core as queued invocations, its signals come back across the threads, and the ServerLink
 * held by both sides carries the listening port.
 */
#include "Network/LocalAPIServer.h"

#include "Network/LocalAPIRoutes.h"
#include "Network/LoopbackListener.h"
#include "Network/ServerCore.h"
#include "Network/ServerLink.h"
#include "Support/Version.h"

#include <QTimer>

#include <unistd.h>

namespace {

ServerCore::Settings coreSettings(LocalAPIServerOptions options)
{
    ServerCore::Settings settings{
        options.port,
        std::move(options.makeListener),
        std::move(options.restartTimer),
        {options.requestTimeout, options.headTimeout, options.lingerTimeout},
        options.maxConnections,
        options.routes ? std::move(*options.routes) : localAPIRoutes(),
        options.ownerUid.value_or(::getuid()),
    };
    if (!settings.makeListener)
        settings.makeListener = [](std::uint16_t port) { return std::make_unique<LoopbackListener>(port); };
    // singleShot fires on the thread that calls it, so the restart stays on the core's thread when
    // the core starts the wait.
    if (!settings.restartTimer) {
        settings.restartTimer = [](std::chrono::seconds delay, std::function<void()> restart) {
            QTimer::singleShot(delay, std::move(restart));
        };
    }
    return settings;
}

} // namespace

LocalAPIServer::LocalAPIServer(WeakAutomationPort port, LocalAPIServerOptions options, QObject* parent)
    : AutomationServer(parent)
    , requestedPort_(options.port)
    , link_(std::make_shared<ServerLink>(std::move(port), std::string(appVersion),
                                         options.clock ? options.clock : [] { return std::chrono::steady_clock::now(); }))
{
    // Made without a parent, because Qt does not move an object that has one to another thread;
    // the finished signal deletes it instead. The options are moved from only here, after the
    // initializers have read the port and the clock.
    core_ = new ServerCore(link_, coreSettings(std::move(options)));
    core_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, core_, &QObject::deleteLater);
    connect(core_, &ServerCore::listening, this, &LocalAPIServer::listening);
    connect(core_, &ServerCore::portTaken, this, [this](quint16 port) {
        portTaken_ = true;
        emit portTaken(port);
    });
    link_->attach(this, core_);
    thread_.setObjectName("tech.tarnwick.velnor.screen.localapi");
    thread_.start();
}

LocalAPIServer::~LocalAPIServer()
{
    // Detached first, so that the link is cut before the thread winds down. The wait is needed
    // because a QThread must not be destroyed while running.
    link_->detach();
    thread_.quit();
    thread_.wait();
}

AutomationServerFactory LocalAPIServer::factory(LocalAPIServerOptions options)
{
    // Each server gets its own copy of the options, so the factory can be called again.
    return [options = std::move(options)](WeakAutomationPort port) -> std::unique_ptr<AutomationServer> {
        return std::make_unique<LocalAPIServer>(std::move(port), options);
    };
}

void LocalAPIServer::start()
{
    // Queued so that the core starts on its own thread, not the caller's.
    QMetaObject::invokeMethod(core_, &ServerCore::start, Qt::QueuedConnection);
}

std::uint16_t LocalAPIServer::listeningPort() const
{
    return link_->info.port.load();
}
