#include "Agent/AgentChat.h"

#include "Agent/AgentPrompt.h"
#include "Agent/ConversationStore.h"
#include "Agent/LLMClient.h"
#include "Agent/LLMSettings.h"
#include "Agent/ScreenEditorTools.h"
#include "Agent/ToolExecutor.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace {

// One turn, from the request to the stored reply. It owns its executor; the store and the
// client it reaches are checked after the wait.
QCoro::Task<void> runTurn(QPointer<AgentChat> chat, QPointer<ConversationStore> store, LLMClient& client,
                          LLMClient::Chat request, LLMProvider provider, std::unique_ptr<ToolExecutor> executor,
                          std::optional<Uuid> conversationID, std::function<void(const Uuid&)> scrollTo,
                          std::function<void()> ended)
{
    // One co_await per statement: GCC 12 destroys the result twice when both arms of a
    // conditional expression await.
    Result<LLMResponse, LLMFailure> result = fail(LLMFailure{LLMFailureText{}});
    if (provider == LLMProvider::anthropic)
        result = co_await client.chatAnthropic(std::move(request), *executor);
    else
        result = co_await client.chatOpenAI(std::move(request), *executor, provider);
    client.setGenerating(false);
    // A stopped turn leaves the conversation as the user left it: their words, no reply.
    if (!result && isStopped(result.error())) {
        if (chat)
            ended();
        co_return;
    }
    ChatMessage reply = result ? ChatMessage::make(ChatMessage::Role::assistant, result->text,
                                                   result->toolCalls.empty() ? std::nullopt
                                                                             : std::optional(result->toolCalls))
                               : ChatMessage::make(ChatMessage::Role::assistant, "Error: " + description(result.error()));
    // Into the conversation the words were sent in, whichever is shown now; dropped when
    // that conversation is gone.
    const bool stored = store && conversationID && store->addMessage(reply, *conversationID);
    if (chat) {
        if (stored)
            scrollTo(reply.id);
        ended();
    }
}

} // namespace

AgentChat::AgentChat(ConversationStore& store, LLMSettings& settings, LLMClient& client, WeakAutomationPort app,
                     QObject* parent)
    : QObject(parent)
    , store_(store)
    , settings_(settings)
    , client_(client)
    , app_(std::move(app))
{
}

void AgentChat::sendMessage(QString& inputText)
{
    const QString trimmed = inputText.trimmed();
    if (trimmed.isEmpty() || client_.isGenerating())
        return;
    inputText.clear();
    const ChatMessage message = ChatMessage::make(ChatMessage::Role::user, trimmed.toStdString());
    store_.addMessage(message);
    setScrollTarget(message.id);

    LLMClient::Chat request;
    const AutomationPort* app = app_.get();
    request.systemPrompt = agentSystemPrompt(buildProjectContext(app ? app->currentBundle() : nullptr));
    std::optional<Uuid> conversationID;
    if (const std::optional<Conversation>& current = store_.currentConversation()) {
        conversationID = current->id;
        for (const std::map<std::string, std::string>& entry : current->apiMessages()) {
            const auto role = entry.find("role");
            const auto content = entry.find("content");
            request.messages.push_back(Json{{"role", role == entry.end() ? "user" : role->second},
                                            {"content", content == entry.end() ? "" : content->second}});
        }
    }
    const LLMProvider provider = settings_.provider();
    request.tools = provider == LLMProvider::anthropic ? ScreenEditorTools::anthropicFormat()
                                                       : ScreenEditorTools::openAIFormat();
    request.model = settings_.model();
    request.apiKey = settings_.apiKey();
    request.endpoint = settings_.endpoint();
    request.temperature = settings_.temperature();
    request.maxTokens = settings_.maxTokens();

    // Raised here, not in the turn, so that no second send slips in before it runs.
    client_.setGenerating(true);
    client_.setPartialResponse(QString());
    ++runningTurns_;
    (void)runTurn(this, &store_, client_, std::move(request), provider, std::make_unique<ToolExecutor>(app_),
                  conversationID, [this](const Uuid& id) { setScrollTarget(id); }, [this] { endTurn(); });
}

void AgentChat::stop()
{
    if (client_.isGenerating())
        client_.stop();
}

void AgentChat::endTurn()
{
    --runningTurns_;
    emit turnEnded();
}

void AgentChat::setScrollTarget(const Uuid& id)
{
    scrollTarget_ = id;
    emit scrollTargetChanged();
}
