/*
 * Hands out sessions and holds one in memory while its turn runs. A static list of weak references
 * lets a later pane find a busy session, but owns nothing. Ownership during a turn is the
 * session's own shared_ptr to itself, taken when the client starts generating and given up through
 * the event loop after the turn ends.
 */
#include "UI/Agent/AgentSession.h"

#include "App/AppState.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace {

// Sessions whose turn still runs, oldest first.
std::vector<std::weak_ptr<AgentSession>>& runningSessions()
{
    static std::vector<std::weak_ptr<AgentSession>> sessions;
    return sessions;
}

} // namespace

AgentSession::Parts AgentSession::standardParts()
{
    return {std::make_unique<ConversationStore>(), std::make_unique<LLMSettings>()};
}

std::shared_ptr<AgentSession> AgentSession::forPresentation(AppState& state, const Factory& make)
{
    std::vector<std::weak_ptr<AgentSession>>& running = runningSessions();
    std::erase_if(running, [](const std::weak_ptr<AgentSession>& each) { return each.expired(); });
    for (const std::weak_ptr<AgentSession>& each : running) {
        // Expired entries were swept out just above, so lock() yields a session here.
        std::shared_ptr<AgentSession> session = each.lock();
        if (session->state_ == &state && session->chat_.turnRunning())
            return session;
    }
    auto session = std::make_shared<AgentSession>(Key{}, state, make());
    // The constructor cannot set this, as no shared_ptr owns the object yet; keepWhileRunning()
    // locks it later.
    session->self_ = session;
    return session;
}

AgentSession::AgentSession(Key, AppState& state, Parts parts)
    : state_(&state)
    , parts_(std::move(parts))
    , chat_(*parts_.store, *parts_.settings, client_, state.automationPort())
{
    connect(&client_, &LLMClient::isGeneratingChanged, this, [this] {
        if (client_.isGenerating())
            keepWhileRunning();
    });
    connect(&chat_, &AgentChat::turnEnded, this, [this] {
        if (chat_.turnRunning() || !keptAlive_)
            return;
        std::erase_if(runningSessions(), [this](const std::weak_ptr<AgentSession>& each) {
            return each.expired() || each.lock().get() == this;
        });
        // Let go after the turn has unwound; the last owner may be this reference.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [kept = std::move(keptAlive_)] {}, Qt::QueuedConnection);
    });
}

AgentSession::~AgentSession() = default;

void AgentSession::keepWhileRunning()
{
    // A repeated start while the session is already held must not list it twice.
    if (keptAlive_)
        return;
    keptAlive_ = self_.lock();
    runningSessions().push_back(self_);
}
