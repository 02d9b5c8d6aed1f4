#pragma once

#include "Agent/ChatMessage.h"
#include "Agent/LLMError.h"
#include "Agent/LLMProvider.h"
#include "Document/Codec/Json.h"
#include "Ecosystem/HttpReply.h"
#include "Support/Result.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;
class ToolExecuting;

// What one turn of the agent got back from the model.
struct LLMResponse {
    std::string text;                       // the final reply's text, may be empty
    std::vector<ToolCallResult> toolCalls;  // every call answered during the turn, in order
    std::string model;                      // as the turn was called with
    LLMProvider provider = LLMProvider::anthropic;
};

// Carries one turn of the agent to the chosen model and back: the provider's wire format,
// the model's tool calls run one after another through a ToolExecuting and answered, at
// most five tool round trips and then one request without tools for the final text.
// Replies are awaited whole; nothing is streamed.
//
// Main thread only. The client keeps nothing from one turn to the next except its two
// observable fields, and must outlive the turns it runs. An API key is sent only over
// https or to a server on this machine, never follows a redirect, and never reaches a log
// line or an error text.
class LLMClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isGenerating READ isGenerating WRITE setGenerating NOTIFY isGeneratingChanged)
    Q_PROPERTY(QString partialResponse READ partialResponse WRITE setPartialResponse NOTIFY partialResponseChanged)
public:
    // The arguments of one turn.
    struct Chat {
        std::vector<Json> messages;  // {"role": "user" or "assistant", "content": text}, oldest first
        std::string systemPrompt;
        // The tool catalogue in the provider's shape; empty offers no tools. The
        // chat-completions loop sends ScreenEditorTools::openAIFormat() whenever it is not
        // empty.
        std::vector<Json> tools;
        std::string model;
        std::string apiKey;    // may be empty for the local servers
        std::string endpoint;  // scheme, host and port, without a path
        double temperature = 0.7;
        std::int64_t maxTokens = 4096;
    };

    static constexpr int maxToolRoundTrips = 5;
    static constexpr std::chrono::milliseconds defaultTransferTimeout{120'000};

    explicit LLMClient(QObject* parent = nullptr);
    // A request that makes no progress for `transferTimeout` fails.
    explicit LLMClient(std::chrono::milliseconds transferTimeout, QObject* parent = nullptr);
    ~LLMClient() override;

    // Raised and lowered by the conversation turn, never by the client.
    bool isGenerating() const { return isGenerating_; }
    void setGenerating(bool generating);
    // The text of the latest reply of the running turn; the turn empties it before a call.
    QString partialResponse() const { return partialResponse_; }
    void setPartialResponse(const QString& text);

    // Ends the running turn: the request in flight is aborted, no further tool runs, and
    // the turn returns LLMError::stopped(). A tool already running finishes first.
    void stop();

    // The Anthropic messages API. `toolExecutor` must outlive the call.
    QCoro::Task<Result<LLMResponse, LLMFailure>> chatAnthropic(Chat chat, ToolExecuting& toolExecutor);
    // OpenAI-style chat completions (openai, lmStudio, custom) and Ollama's chat resource
    // (ollama). `toolExecutor` must outlive the call.
    QCoro::Task<Result<LLMResponse, LLMFailure>> chatOpenAI(Chat chat, ToolExecuting& toolExecutor,
                                                            LLMProvider provider);

signals:
    void isGeneratingChanged();
    void partialResponseChanged();

private:
    using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

    // What a normal request asks of its reply: status 200, else an error line naming the
    // protocol and an apiError whose body reads `unreadableBody` when it is not UTF-8.
    struct StatusCheck {
        std::string_view protocol;
        std::string_view unreadableBody;
    };
    // Posts `body`, waits for the whole reply and reads it as JSON. Without a check any
    // status is read (the forced request).
    QCoro::Task<Result<Json, LLMFailure>> exchange(const QUrl& url, const Headers& headers, const Json& body,
                                                   std::optional<StatusCheck> check);

    std::chrono::milliseconds transferTimeout_;
    QNetworkAccessManager* network_;
    QPointer<QNetworkReply> inFlight_;
    bool stopped_ = false;
    LLMProvider provider_ = LLMProvider::anthropic;   // of the running turn
    bool isGenerating_ = false;
    QString partialResponse_;
};
