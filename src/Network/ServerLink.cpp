/*
 * Posts answers and work as queued Qt calls to the two objects that attach sets and detach clears.
 * The lock is held while posting, so detach waits for a post in progress and later ones find null.
 */
#include "Network/ServerLink.h"

#include "Network/ServerCore.h"

ServerLink::ServerLink(WeakAutomationPort port, std::string appVersion, ServerInfo::Clock clock)
    : info(std::move(appVersion), std::move(clock))
    , port_(std::move(port))
{
}

void ServerLink::answer(std::uint64_t connection, int status, std::optional<Json> body)
{
    std::lock_guard guard(lock_);
    if (!core_)
        return;
    // With core_ as the context object, Qt drops the call if the core is destroyed first, so the
    // captured pointer is not used afterwards.
    QMetaObject::invokeMethod(
        core_, [core = core_, connection, status, body = std::move(body)] { core->answer(connection, status, body); },
        Qt::QueuedConnection);
}

void ServerLink::runOnMainThread(std::function<void(AutomationPort* app)> work)
{
    std::lock_guard guard(lock_);
    if (!mainThreadObject_)
        return;
    // Queued on the server object: Qt drops the call if the server is destroyed first.
    QMetaObject::invokeMethod(
        mainThreadObject_, [link = shared_from_this(), work = std::move(work)] { work(link->port_.get()); },
        Qt::QueuedConnection);
}

void ServerLink::attach(QObject* mainThreadObject, ServerCore* core)
{
    std::lock_guard guard(lock_);
    mainThreadObject_ = mainThreadObject;
    core_ = core;
}

void ServerLink::detach()
{
    std::lock_guard guard(lock_);
    mainThreadObject_ = nullptr;
    core_ = nullptr;
}
