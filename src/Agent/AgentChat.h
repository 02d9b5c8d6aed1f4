#pragma once

#include "Document/Uuid.h"
#include "App/AutomationPort.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ConversationStore;
class LLMClient;
class LLMSettings;

// The chat pane's conversation turns: the user's words stored, the request made with the
// recent history and a summary of the open project, the model's tool calls carried out on
// the root state by a fresh tool executor, and the reply (or the error) stored as an
// assistant message in the conversation the words were sent in.
//
// Main thread only. The store, settings and client belong to the pane and must outlive
// this object; the client must also outlive the turns it runs.
class AgentChat : public QObject {
    Q_OBJECT
public:
    AgentChat(ConversationStore& store, LLMSettings& settings, LLMClient& client, WeakAutomationPort app,
              QObject* parent = nullptr);

    // Sends `inputText` trimmed of white space and line breaks. Nothing happens for an empty
    // text or while the client generates (the field keeps what it holds); otherwise the field
    // is emptied, the message stored and the turn started. The client's isGenerating is
    // raised before this returns, so a second send cannot start a second turn.
    void sendMessage(QString& inputText);

    // Stops the running turn (LLMClient::stop()): the user's message stays, no reply and no
    // tool result of the turn is stored, and the next send starts a new turn.
    void stop();

    // The message the list should show: each message the turns add, when added.
    const std::optional<Uuid>& scrollTarget() const { return scrollTarget_; }

    // From a send that started a turn until its reply is stored (or dropped).
    bool turnRunning() const { return runningTurns_ > 0; }

signals:
    void scrollTargetChanged();
    // A turn has stored its reply or error, or dropped it with its conversation.
    void turnEnded();

private:
    void setScrollTarget(const Uuid& id);
    void endTurn();

    ConversationStore& store_;
    LLMSettings& settings_;
    LLMClient& client_;
    WeakAutomationPort app_;
    std::optional<Uuid> scrollTarget_;
    int runningTurns_ = 0;
};
