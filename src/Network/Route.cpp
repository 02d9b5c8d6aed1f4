/*
 * Passes a request's answer and its main-thread work on to the shared ServerLink. respondError
 * goes through respond to ServerLink::answer, and onMainThread goes to
 * ServerLink::runOnMainThread, so neither touches a connection directly.
 */
#include "Network/Route.h"

#include "Network/HttpResponse.h"
#include "Network/ServerLink.h"

RouteCall::RouteCall(std::shared_ptr<ServerLink> link, std::uint64_t connection,
                     std::shared_ptr<const RouteInput> input)
    : link_(std::move(link))
    , connection_(connection)
    , input_(std::move(input))
{
}

const ServerInfo& RouteCall::server() const
{
    return link_->info;
}

void RouteCall::respond(int status, std::optional<Json> body) const
{
    link_->answer(connection_, status, std::move(body));
}

void RouteCall::respondError(int status, std::string_view message) const
{
    respond(status, errorBody(message));
}

void RouteCall::onMainThread(std::function<void(AutomationPort& app)> work) const
{
    // The copy of the call keeps the link and the input alive until the queued work runs.
    link_->runOnMainThread([call = *this, work = std::move(work)](AutomationPort* app) {
        if (!app) {
            call.respondError(503, "App not available");
            return;
        }
        work(*app);
    });
}

std::optional<Uuid> RouteCall::clipIdOrAnswer() const
{
    std::optional<Uuid> id = Uuid::fromString(input_->clipIdStr);
    if (!id)
        respondError(400, "Invalid clip ID");
    return id;
}

RouteMemory& RouteCall::memory() const
{
    return link_->memory;
}

// startTime reads the member through this->, since the parameter has been moved from. The member
// clock must stay declared before startTime.
ServerInfo::ServerInfo(std::string appVersion, Clock clock)
    : appVersion(std::move(appVersion))
    , clock(std::move(clock))
    , startTime(this->clock())
{
}

std::int64_t ServerInfo::uptimeSeconds() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(clock() - startTime).count();
}
