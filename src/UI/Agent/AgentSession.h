#pragma once

#include "Agent/AgentChat.h"
#include "Agent/ConversationStore.h"
#include "Agent/LLMClient.h"
#include "Agent/LLMSettings.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class AppState;

// The chat pane's long-lived objects: its conversation store, provider settings, client
// and turns. Each presentation of the pane makes them anew, except while a turn started by
// an earlier presentation still runs: then the new presentation takes over that one's
// objects, so two stores never save the same file over each other's messages. A session
// with a running turn keeps itself alive until the turn has stored its reply, whether or
// not a pane still shows it.
class AgentSession : public QObject {
    Q_OBJECT
public:
    struct Parts {
        std::unique_ptr<ConversationStore> store;
        std::unique_ptr<LLMSettings> settings;
    };
    using Factory = std::function<Parts()>;

    // The user's stored conversations and settings, keys in the desktop's keyring.
    static Parts standardParts();

    // The session whose turn still runs on `state`, else a new one over `make()`'s parts.
    static std::shared_ptr<AgentSession> forPresentation(AppState& state, const Factory& make);

    ~AgentSession() override;

    ConversationStore& store() { return *parts_.store; }
    LLMSettings& settings() { return *parts_.settings; }
    LLMClient& client() { return client_; }
    AgentChat& chat() { return chat_; }

private:
    struct Key {};

public:
    AgentSession(Key, AppState& state, Parts parts);

private:
    void keepWhileRunning();

    QPointer<AppState> state_;
    Parts parts_;
    LLMClient client_;
    AgentChat chat_;
    std::weak_ptr<AgentSession> self_;
    std::shared_ptr<AgentSession> keptAlive_;
};
