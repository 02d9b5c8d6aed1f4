/*
 * Runs a chat with a language model over HTTP, carrying out the tools the model asks for until it
 * answers in text. chatAnthropic and chatOpenAI share one loop shape: send the conversation
 * through exchange, read the reply, run its tool calls, append the calls and their results, and
 * send again. When the rounds are used up, a last request without tools asks for text. stopped_,
 * inFlight_ and provider_ belong to the object and not to one chat, so a second chat must not
 * start while one is running. Failures come back as LLMFailure values.
 */
#include "Agent/LLMClient.h"

#include "Agent/ScreenEditorTools.h"
#include "Agent/ToolExecuting.h"
#include "Document/Codec/Utf8.h"
#include "Support/Log.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace {

const Log lLMClientLog("LLMClient");

tl::unexpected<LLMFailure> failWith(LLMFailure failure)
{
    return fail(std::move(failure));
}

std::string lowerCase(std::string text)
{
    // Changes ASCII letters only, so the result does not depend on the locale.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The endpoint with one trailing "/" removed, then `path`. A key goes over https, or over
// plain http only to this machine, where it never crosses a network.
Result<QUrl, LLMFailure> requestAddress(const std::string& endpoint, std::string_view path, bool sendsKey)
{
    std::string text = endpoint;
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    text += path;
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid())
        return failWith(LLMError::invalidResponse());
    const std::string scheme = lowerCase(url.scheme().toStdString());
    if (scheme != "http" && scheme != "https")
        return failWith(LLMFailureText{"Endpoint must begin with http:// or https://: " + endpoint});
    if (scheme == "http" && sendsKey && !isLoopbackHost(url.host()))
        return failWith(LLMFailureText{"Refusing to send the API key over plain http to " + url.host().toStdString() +
                                   "; use https."});
    return url;
}

Result<Json, LLMFailure> parseReply(const QByteArray& body)
{
    // The last argument turns exceptions off, so malformed input gives a discarded value to test
    // for instead of throwing.
    Json json = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (json.is_discarded())
        return failWith(LLMFailureText{"The model's reply is not valid JSON."});
    return json;
}

std::optional<std::string> stringAt(const Json& object, const char* key)
{
    // find gives end() for a value that is not an object too, so a caller need not check the type
    // first.
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

const Json* objectAt(const Json& object, const char* key)
{
    const auto found = object.find(key);
    // The pointer leads into `object` and is valid only while that value lives and is not
    // modified.
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

bool isArrayOfObjects(const Json& value)
{
    // An empty array passes; a caller that needs an element must check for it, as firstChoice
    // does.
    if (!value.is_array())
        return false;
    for (const Json& element : value) {
        if (!element.is_object())
            return false;
    }
    return true;
}

// The "content" array of an Anthropic reply, when it is an array of objects.
const Json* contentBlocks(const Json& reply)
{
    if (!reply.is_object())
        return nullptr;
    const auto found = reply.find("content");
    return found != reply.end() && isArrayOfObjects(*found) ? &*found : nullptr;
}

// The first choice's "message" of a chat-completions reply, with the choice.
std::optional<std::pair<const Json*, const Json*>> firstChoice(const Json& reply)
{
    const auto choices = reply.find("choices");
    if (choices == reply.end() || !isArrayOfObjects(*choices) || choices->empty())
        return std::nullopt;
    const Json& choice = choices->front();
    const Json* message = objectAt(choice, "message");
    if (message == nullptr)
        return std::nullopt;
    return std::pair{&choice, message};
}

std::string joinedTexts(const Json& blocks, bool textBlocksOnly)
{
    std::string joined;
    bool first = true;
    for (const Json& block : blocks) {
        // A block without a "type" string compares as std::nullopt, which differs from "text", so
        // it is skipped as well.
        if (textBlocksOnly && stringAt(block, "type") != "text")
            continue;
        if (const std::optional<std::string> text = stringAt(block, "text")) {
            // Tracked by a flag and not by joined.empty(), so an empty first text still gets its
            // separator: "" and "a" give a newline followed by "a".
            if (!first)
                joined += '\n';
            joined += *text;
            first = false;
        }
    }
    return joined;
}

std::string utf8OrFallback(const QByteArray& bytes, std::string fallback)
{
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return isValidUtf8(text) ? std::string(text) : std::move(fallback);
}

// A call the loop cannot run is still answered: both providers reject a conversation in
// which a call of the model has no answer.
ToolCallResult refusedCall(const std::string& name)
{
    return ToolCallResult::make(name, false, "Invalid arguments for tool '" + name + "': expected a JSON object");
}

std::string forcedFallback(std::size_t toolCalls)
{
    return "Completed " + std::to_string(toolCalls) + " tool calls.";
}

std::string timeoutText(std::chrono::milliseconds timeout)
{
    // 60000 ms reads "60 s"; 1500 ms takes the other branch and reads "1.5 s".
    if (timeout.count() % 1000 == 0)
        return fmt::format("Request timed out after {} s", timeout.count() / 1000);
    return fmt::format("Request timed out after {:g} s", static_cast<double>(timeout.count()) / 1000.0);
}

} // namespace

LLMClient::LLMClient(QObject* parent) : LLMClient(defaultTransferTimeout, parent) {}

LLMClient::LLMClient(std::chrono::milliseconds transferTimeout, QObject* parent)
    : QObject(parent), transferTimeout_(transferTimeout), network_(new QNetworkAccessManager(this))
{
}

LLMClient::~LLMClient() = default;

void LLMClient::setGenerating(bool generating)
{
    if (isGenerating_ == generating)
        return;
    isGenerating_ = generating;
    emit isGeneratingChanged();
}

void LLMClient::setPartialResponse(const QString& text)
{
    if (partialResponse_ == text)
        return;
    partialResponse_ = text;
    emit partialResponseChanged();
}

void LLMClient::stop()
{
    // The flag is needed besides the abort: while a tool runs there is no request in flight, and
    // the chat sees the flag when the tool returns. It stays set until the next chat clears it.
    stopped_ = true;
    if (inFlight_)
        inFlight_->abort();
}

QCoro::Task<Result<Json, LLMFailure>> LLMClient::exchange(const QUrl& url, const Headers& headers, const Json& body,
                                                          std::optional<StatusCheck> check)
{
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setTransferTimeout(static_cast<int>(transferTimeout_.count()));
    // The key goes only to the address the user set.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Invalid UTF-8 in a message or tool result is replaced in the output; with the default
    // handler dump would throw.
    const QByteArray bytes = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));

    inFlight_ = network_->post(request, bytes);
    const HttpReply reply = co_await finished(inFlight_);
    // Cleared before any of the returns below, so that a later stop() does not abort a reply that
    // has already ended.
    inFlight_ = nullptr;
    if (stopped_)
        co_return failWith(LLMError::stopped());
    // No status means no HTTP answer arrived. The specific causes are tested first, then the
    // general failure text, and invalidResponse is left for when none is given.
    if (!reply.status) {
        if (reply.connectionRefused) {
            const int port = url.port(url.scheme() == QStringLiteral("https") ? 443 : 80);
            // Path, query and user info are dropped, so the message names just the server and
            // shows no credentials from the address.
            co_return failWith(connectionRefused(
                provider_, url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString().toStdString(),
                port));
        }
        if (reply.timedOut)
            co_return failWith(LLMFailureText{timeoutText(transferTimeout_)});
        if (reply.failure)
            co_return failWith(LLMFailureText{*reply.failure});
        co_return failWith(LLMError::invalidResponse());
    }
    // Without a check the status is ignored and the body is parsed whatever it is; the closing
    // requests use this to fall back to a fixed text. With a check a redirect also ends here,
    // since redirects are not followed.
    if (check && *reply.status != 200) {
        std::string text = utf8OrFallback(reply.body, std::string(check->unreadableBody));
        lLMClientLog.error("{} API error {}: {}", check->protocol, *reply.status, text);
        co_return failWith(LLMError::apiError(*reply.status, std::move(text)));
    }
    co_return parseReply(reply.body);
}

QCoro::Task<Result<LLMResponse, LLMFailure>> LLMClient::chatAnthropic(Chat chat, ToolExecuting& toolExecutor)
{
    // `chat` is taken by value, so it lives in the coroutine across every wait. toolExecutor is a
    // reference, and the caller must keep it alive until the task ends.
    stopped_ = false;
    provider_ = LLMProvider::anthropic;
    if (chat.apiKey.empty())
        co_return failWith(LLMError::noAPIKey());
    const Result<QUrl, LLMFailure> url = requestAddress(chat.endpoint, "/v1/messages", true);
    if (!url)
        co_return fail(url.error());
    const Headers headers{{"x-api-key", QByteArray::fromStdString(chat.apiKey)}, {"anthropic-version", "2023-06-01"}};

    LLMResponse response{{}, {}, chat.model, LLMProvider::anthropic};
    Json conversation(chat.messages);
    // Captures by reference, so each call builds the body from the conversation as it has grown by
    // then.
    const auto requestBody = [&](bool offerTools) {
        Json body{{"model", chat.model},
                  {"max_tokens", chat.maxTokens},
                  {"temperature", chat.temperature},
                  {"system", chat.systemPrompt},
                  {"messages", conversation}};
        if (offerTools && !chat.tools.empty())
            body["tools"] = chat.tools;
        return body;
    };

    for (int roundTrip = 1; roundTrip <= maxToolRoundTrips; ++roundTrip) {
        lLMClientLog.debug("Anthropic request: model={}, messages={}, roundTrip={}", chat.model, conversation.size(), roundTrip);
        const Result<Json, LLMFailure> json =
            co_await exchange(*url, headers, requestBody(true), StatusCheck{"Anthropic", "Unknown error"});
        if (!json)
            co_return fail(json.error());
        const Json* blocks = contentBlocks(*json);
        if (blocks == nullptr)
            co_return failWith(LLMError::parseError("Missing 'content' array in Anthropic response"));

        // Replaced in each round, so the caller gets the text of the last reply, whereas
        // response.toolCalls collects the results of all rounds.
        response.text = joinedTexts(*blocks, true);
        if (!response.text.empty())
            setPartialResponse(QString::fromStdString(response.text));
        const bool asksForTools = std::any_of(blocks->begin(), blocks->end(),
                                              [](const Json& block) { return stringAt(block, "type") == "tool_use"; });
        // Both signs are required. A reply cut off for another reason may hold an unfinished call,
        // so its text is returned and no tool runs.
        if (!asksForTools || stringAt(*json, "stop_reason") != "tool_use")
            co_return response;

        // echoed repeats the model's turn and answers holds one result per repeated call; the two
        // must stay matched by id.
        Json echoed = Json::array();
        Json answers = Json::array();
        for (const Json& block : *blocks) {
            if (stringAt(block, "type") != "tool_use") {
                echoed.push_back(block);
                continue;
            }
            // A call without an identifier cannot be answered, so it is not sent back either.
            const std::optional<std::string> id = stringAt(block, "id");
            if (!id)
                continue;
            echoed.push_back(block);
            const std::optional<std::string> name = stringAt(block, "name");
            const Json* input = objectAt(block, "input");
            ToolCallResult result;
            if (name && input != nullptr) {
                lLMClientLog.info("Executing tool: {}", *name);
                // *input points into json, which stays alive in this iteration while the tool
                // runs.
                result = co_await toolExecutor.execute(*name, *input);
                if (stopped_)
                    co_return failWith(LLMError::stopped());
            } else {
                result = refusedCall(name.value_or(""));
            }
            // The model is sent just the summary; the whole result goes to the caller in
            // response.toolCalls.
            answers.push_back({{"type", "tool_result"}, {"tool_use_id", *id}, {"content", result.summary}});
            response.toolCalls.push_back(std::move(result));
        }
        // The API expects the assistant turn with the calls directly before the user turn with
        // their results, so this order matters.
        conversation.push_back({{"role", "assistant"}, {"content", std::move(echoed)}});
        conversation.push_back({{"role", "user"}, {"content", std::move(answers)}});
    }

    lLMClientLog.error("Hit max tool round-trips ({}), forcing text response", maxToolRoundTrips);
    // Reached when every round asked for tools. Offering none this time leaves the model to answer
    // in text.
    const Result<Json, LLMFailure> json = co_await exchange(*url, headers, requestBody(false), std::nullopt);
    if (!json)
        co_return fail(json.error());
    const Json* blocks = contentBlocks(*json);
    // A reply without usable content, such as an error object, still ends in success: after 3
    // calls the text is "Completed 3 tool calls."
    response.text = blocks != nullptr ? joinedTexts(*blocks, false) : forcedFallback(response.toolCalls.size());
    co_return response;
}

QCoro::Task<Result<LLMResponse, LLMFailure>> LLMClient::chatOpenAI(Chat chat, ToolExecuting& toolExecutor,
                                                                   LLMProvider provider)
{
    stopped_ = false;
    provider_ = provider;
    if (requiresAPIKey(provider) && chat.apiKey.empty())
        co_return failWith(LLMError::noAPIKey());
    const bool ollama = provider == LLMProvider::ollama;
    // One flag decides both the Authorization header and the https rule in requestAddress, so a
    // key cannot be sent without that rule applying. A provider that needs no key may go over
    // plain http.
    const bool sendsKey = !chat.apiKey.empty();
    const Result<QUrl, LLMFailure> url =
        requestAddress(chat.endpoint, ollama ? "/api/chat" : "/v1/chat/completions", sendsKey);
    if (!url)
        co_return fail(url.error());
    Headers headers;
    if (sendsKey)
        headers.emplace_back("Authorization", "Bearer " + QByteArray::fromStdString(chat.apiKey));

    LLMResponse response{{}, {}, chat.model, provider};
    // The system prompt travels as the first message here, where the Anthropic body has a field of
    // its own for it.
    Json conversation = Json::array({{{"role", "system"}, {"content", chat.systemPrompt}}});
    for (const Json& message : chat.messages)
        conversation.push_back(message);
    const auto requestBody = [&](bool normal) {
        Json body{{"model", chat.model},
                  {"messages", conversation},
                  {"temperature", chat.temperature},
                  {"max_tokens", chat.maxTokens}};
        // chat.tools decides only whether tools are offered; the list sent is the one openAIFormat
        // builds.
        if (normal && !chat.tools.empty())
            body["tools"] = ScreenEditorTools::openAIFormat();
        if (normal && ollama)
            body["stream"] = false;
        return body;
    };

    for (int continuation = 0;; ++continuation) {
        lLMClientLog.debug("OpenAI-compat request: model={}, provider={}, messages={}", chat.model, rawValue(provider),
                     conversation.size());
        const Result<Json, LLMFailure> json =
            co_await exchange(*url, headers, requestBody(true), StatusCheck{"OpenAI-compat", "Unknown"});
        if (!json)
            co_return fail(json.error());
        if (!json->is_object())
            co_return failWith(LLMError::parseError("Response is not valid JSON"));

        const auto choice = firstChoice(*json);
        if (!choice) {
            // Ollama's own shape: its text ends the turn; its tool calls are not read.
            const Json* message = objectAt(*json, "message");
            if (message == nullptr)
                co_return failWith(LLMError::parseError("Unrecognized response format from " +
                                                    std::string(displayName(provider))));
            response.text = stringAt(*message, "content").value_or("");
            if (!response.text.empty())
                setPartialResponse(QString::fromStdString(response.text));
            co_return response;
        }
        // Both pointers lead into *json, so they are good for this iteration only.
        const auto [chosen, message] = *choice;
        response.text = stringAt(*message, "content").value_or("");
        if (!response.text.empty())
            setPartialResponse(QString::fromStdString(response.text));
        const auto calls = message->find("tool_calls");
        // A reply without tool calls is the normal end of the chat, whatever its finish_reason.
        if (calls == message->end() || !isArrayOfObjects(*calls) || calls->empty())
            co_return response;

        Json echoed = Json::array();
        std::vector<Json> answers;
        for (const Json& call : *calls) {
            // A call without an identifier cannot be answered, so it is not sent back either.
            const std::optional<std::string> id = stringAt(call, "id");
            if (!id)
                continue;
            echoed.push_back(call);
            const Json* function = objectAt(call, "function");
            const std::optional<std::string> name = function ? stringAt(*function, "name") : std::nullopt;
            const std::optional<std::string> arguments = function ? stringAt(*function, "arguments") : std::nullopt;
            Json input;
            // The arguments arrive as a string holding JSON. "{}" parses to an object and runs;
            // "[1]", malformed text or a missing string leaves input something other than an
            // object, and the call is refused below.
            if (arguments)
                input = Json::parse(*arguments, nullptr, false);
            ToolCallResult result;
            if (name && arguments && input.is_object()) {
                lLMClientLog.info("Executing tool: {}", *name);
                result = co_await toolExecutor.execute(*name, std::move(input));
                if (stopped_)
                    co_return failWith(LLMError::stopped());
            } else {
                result = refusedCall(name.value_or(""));
            }
            answers.push_back({{"role", "tool"}, {"tool_call_id", *id}, {"content", result.summary}});
            response.toolCalls.push_back(std::move(result));
        }
        // A turn that holds only calls has no text, and its content is sent back as null.
        Json assistant{{"role", "assistant"},
                       {"content", response.text.empty() ? Json(nullptr) : Json(response.text)}};
        // The key is left out when no call had an id, so an empty tool_calls array is never sent.
        if (!echoed.empty())
            assistant["tool_calls"] = std::move(echoed);
        // The assistant message goes in before its answers, because a "tool" message must follow
        // the calls it refers to.
        conversation.push_back(std::move(assistant));
        for (Json& answer : answers)
            conversation.push_back(std::move(answer));

        const std::optional<std::string> finish = stringAt(*chosen, "finish_reason");
        // Tested after the tools have run, so their results reach the caller even when the chat
        // ends here. A missing reason ends it too; "stop" beside tool calls goes on like
        // "tool_calls".
        if (finish != "tool_calls" && finish != "stop")
            co_return response;
        // With a limit of 3 the loop breaks at continuation 2, after the third reply's calls have
        // been answered, so the closing request includes those answers.
        if (continuation + 1 == maxToolRoundTrips)
            break;
    }

    lLMClientLog.error("Hit max tool round-trips, forcing text response");
    const Result<Json, LLMFailure> json = co_await exchange(*url, headers, requestBody(false), std::nullopt);
    if (!json)
        co_return fail(json.error());
    const auto choice = json->is_object() ? firstChoice(*json) : std::nullopt;
    // A choice without text gives an empty answer; the fixed sentence is for a reply with no
    // usable choice at all.
    response.text = choice ? stringAt(*choice->second, "content").value_or("")
                           : forcedFallback(response.toolCalls.size());
    co_return response;
}
