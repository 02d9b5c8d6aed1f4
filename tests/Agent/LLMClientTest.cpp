#include "Agent/LLMClient.h"

#include "TestSupport/FakeModelServer.h"
#include "Agent/ScreenEditorTools.h"
#include "TestSupport/CoreApplication.h"
#include "TestSupport/WaitUntil.h"
#include "Support/Log.h"

#include <QFile>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Response = LoopbackHttpServer::Response;

std::vector<std::string>& logLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void captureLine(std::string_view line)
{
    logLines().emplace_back(line);
}

int linesStartingWith(const std::string& start)
{
    return static_cast<int>(std::count_if(logLines().begin(), logLines().end(),
                                          [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
}

Json userMessage(const std::string& text)
{
    return {{"role", "user"}, {"content", text}};
}

Json anthropicText(const std::string& text, const char* stopReason = "end_turn")
{
    return {{"content", Json::array({{{"type", "text"}, {"text", text}}})}, {"stop_reason", stopReason}};
}

Json toolUse(const std::string& id, const std::string& name, const Json& input)
{
    return {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}};
}

Json completion(const Json& content, const Json& toolCalls = nullptr, const Json& finishReason = nullptr)
{
    Json message{{"role", "assistant"}, {"content", content}};
    if (!toolCalls.is_null())
        message["tool_calls"] = toolCalls;
    Json choice{{"index", 0}, {"message", message}};
    if (!finishReason.is_null())
        choice["finish_reason"] = finishReason;
    return {{"id", "chatcmpl-1"}, {"object", "chat.completion"}, {"choices", Json::array({choice})}};
}

Json functionCall(const std::string& id, const std::string& name, const Json& arguments)
{
    return {{"id", id}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments}}}};
}

std::vector<std::string> names(const std::vector<ToolCallResult>& results)
{
    std::vector<std::string> all;
    for (const ToolCallResult& result : results)
        all.push_back(result.toolName);
    return all;
}

std::vector<std::string> names(const std::vector<RecordingToolExecutor::Call>& calls)
{
    std::vector<std::string> all;
    for (const RecordingToolExecutor::Call& call : calls)
        all.push_back(call.toolName);
    return all;
}

std::string failureText(const Result<LLMResponse, LLMFailure>& result)
{
    return result ? std::string("(no failure)") : description(result.error());
}

class LLMClientTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }
    void SetUp() override
    {
        logLines().clear();
        Log::setSink(captureLine);
        Log::setDebugEnabled(true);
    }
    void TearDown() override
    {
        Log::setDebugEnabled(false);
        Log::setSink(nullptr);
    }

    LLMClient::Chat chat(std::vector<Json> tools = ScreenEditorTools::anthropicFormat())
    {
        LLMClient::Chat c;
        c.messages = {userMessage("What is in my project?"), {{"role", "assistant"}, {"content", "Let me look."}},
                      userMessage("Give the first clip a gradient.")};
        c.systemPrompt = "You edit screen recordings.";
        c.tools = std::move(tools);
        c.model = "test-model";
        c.apiKey = "k";
        c.endpoint = server.endpoint();
        c.temperature = 0.25;
        c.maxTokens = 2048;
        return c;
    }

    Result<LLMResponse, LLMFailure> anthropic(LLMClient::Chat c)
    {
        return QCoro::waitFor(client.chatAnthropic(std::move(c), executor));
    }
    Result<LLMResponse, LLMFailure> openAI(LLMClient::Chat c, LLMProvider provider = LLMProvider::openai)
    {
        return QCoro::waitFor(client.chatOpenAI(std::move(c), executor, provider));
    }

    FakeModelServer server;
    LLMClient client;
    RecordingToolExecutor executor;
};

// ---- requests

TEST_F(LLMClientTest, AnthropicRequestCarriesExactlyItsHeadersAndBody)
{
    server.replyJson({{"id", "msg_1"},
                      {"content", Json::array({{{"type", "text"}, {"text", "Done."}}, {{"type", "text"}, {"text", "Anything else?"}}})},
                      {"stop_reason", "end_turn"}});
    QSignalSpy partial(&client, &LLMClient::partialResponseChanged);
    QSignalSpy generating(&client, &LLMClient::isGeneratingChanged);

    const LLMClient::Chat sent = chat();
    const auto result = anthropic(sent);
    ASSERT_TRUE(result) << failureText(result);
    EXPECT_EQ(result->text, "Done.\nAnything else?");
    EXPECT_EQ(result->model, "test-model");
    EXPECT_EQ(result->provider, LLMProvider::anthropic);
    EXPECT_TRUE(result->toolCalls.empty());
    EXPECT_EQ(client.partialResponse(), QStringLiteral("Done.\nAnything else?"));
    EXPECT_EQ(partial.count(), 1);
    EXPECT_EQ(generating.count(), 0) << "the turn raises isGenerating, not the client";

    ASSERT_EQ(server.requests().size(), 1u);
    const LoopbackHttpServer::Request& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/messages");
    std::vector<std::pair<QByteArray, QByteArray>> ours;
    for (const auto& line : request.headerLines) {
        const QByteArray name = line.first.toLower();
        if (name == "content-type" || name == "x-api-key" || name == "anthropic-version" || name == "authorization")
            ours.push_back(line);
    }
    const std::vector<std::pair<QByteArray, QByteArray>> expectedHeaders{
        {"Content-Type", "application/json"}, {"x-api-key", "k"}, {"anthropic-version", "2023-06-01"}};
    EXPECT_EQ(ours, expectedHeaders);

    const Json expected{{"model", "test-model"},
                        {"max_tokens", 2048},
                        {"temperature", 0.25},
                        {"system", "You edit screen recordings."},
                        {"messages", sent.messages},
                        {"tools", ScreenEditorTools::anthropicFormat()}};
    EXPECT_EQ(server.body(0), expected);
    EXPECT_EQ(request.body.indexOf('\n'), -1) << "compact JSON";
}

struct CompletionsCase {
    LLMProvider provider;
    std::string key;
    const char* path;
    std::optional<QByteArray> authorization;
};

TEST_F(LLMClientTest, ChatCompletionsRequestsCarryTheSystemMessageAndTheirProvidersHeaders)
{
    const CompletionsCase cases[] = {
        {LLMProvider::openai, "k", "/v1/chat/completions", QByteArray("Bearer k")},
        {LLMProvider::lmStudio, "", "/v1/chat/completions", std::nullopt},
        {LLMProvider::custom, "sk-9", "/v1/chat/completions", QByteArray("Bearer sk-9")},
        {LLMProvider::ollama, "", "/api/chat", std::nullopt},
    };
    std::size_t request = 0;
    for (const CompletionsCase& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.provider)));
        server.replyJson(completion("Hello."));
        LLMClient::Chat sent = chat(ScreenEditorTools::openAIFormat());
        sent.apiKey = c.key;
        const auto result = openAI(sent, c.provider);
        ASSERT_TRUE(result) << failureText(result);
        EXPECT_EQ(result->text, "Hello.");
        EXPECT_EQ(result->provider, c.provider);

        ASSERT_EQ(server.requests().size(), request + 1);
        const LoopbackHttpServer::Request& received = server.requests()[request];
        EXPECT_EQ(received.target, c.path);
        std::vector<QByteArray> authorizations;
        std::vector<QByteArray> contentTypes;
        for (const auto& [name, value] : received.headerLines) {
            if (name.toLower() == "authorization")
                authorizations.push_back(value);
            if (name == "Content-Type")
                contentTypes.push_back(value);
            EXPECT_NE(name.toLower(), "x-api-key");
        }
        EXPECT_EQ(contentTypes, std::vector<QByteArray>{"application/json"});
        if (c.authorization)
            EXPECT_EQ(authorizations, std::vector<QByteArray>{*c.authorization});
        else
            EXPECT_TRUE(authorizations.empty());

        Json messages = Json::array({{{"role", "system"}, {"content", "You edit screen recordings."}}});
        for (const Json& message : sent.messages)
            messages.push_back(message);
        Json expected{{"model", "test-model"},
                      {"messages", messages},
                      {"temperature", 0.25},
                      {"max_tokens", 2048},
                      {"tools", ScreenEditorTools::openAIFormat()}};
        if (c.provider == LLMProvider::ollama)
            expected["stream"] = false;
        EXPECT_EQ(server.body(request), expected);
        ++request;
    }
}

TEST_F(LLMClientTest, NoToolsOfferedWhenTheTurnHasNone)
{
    server.replyJson(anthropicText("Hi"));
    server.replyJson(completion("Hi"));
    ASSERT_TRUE(anthropic(chat({})));
    ASSERT_TRUE(openAI(chat({}), LLMProvider::ollama));
    EXPECT_FALSE(server.body(0).contains("tools"));
    EXPECT_FALSE(server.body(1).contains("tools"));
    EXPECT_EQ(server.body(1).at("stream"), false);
}

TEST_F(LLMClientTest, TheEndpointLosesOneTrailingSlashAndKeepsItsPath)
{
    struct Case {
        const char* suffix;
        bool anthropic;
        const char* path;
    };
    const Case cases[] = {
        {"", true, "/v1/messages"},
        {"/", true, "/v1/messages"},
        // The address keeps one of the two slashes; Qt's HTTP layer sends the path with
        // repeated separators collapsed.
        {"//", true, "/v1/messages"},
        {"//", false, "/v1/chat/completions"},
        {"/", false, "/v1/chat/completions"},
        {"/v1", false, "/v1/v1/chat/completions"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].suffix) + (cases[i].anthropic ? " anthropic" : " openai"));
        LLMClient::Chat c = chat();
        c.endpoint += cases[i].suffix;
        server.replyJson(cases[i].anthropic ? anthropicText("ok") : completion("ok"));
        const auto result = cases[i].anthropic ? anthropic(c) : openAI(c);
        ASSERT_TRUE(result) << failureText(result);
        ASSERT_EQ(server.requests().size(), i + 1);
        EXPECT_EQ(server.requests()[i].target.toStdString(), cases[i].path);
    }
}

// ---- tool round trips

TEST_F(LLMClientTest, AnthropicToolUseBlocksRunInOrderAndAreAnsweredWithTheirResults)
{
    const Json content = Json::array({
        {{"type", "text"}, {"text", "I will look at the clips first."}},
        toolUse("toolu_01", "list_clips", Json::object()),
        toolUse("toolu_02", "set_background", {{"clipId", "3F2A9C41-0B7D-4E55-9A1E-2C64D1F0B8A7"}, {"preset", "Sunset"}}),
    });
    server.replyJson({{"content", content}, {"stop_reason", "tool_use"}});
    server.replyJson(anthropicText("The first clip now has the Sunset gradient."));

    const auto result = anthropic(chat());
    ASSERT_TRUE(result) << failureText(result);
    EXPECT_EQ(result->text, "The first clip now has the Sunset gradient.");
    EXPECT_EQ(names(executor.calls), (std::vector<std::string>{"list_clips", "set_background"}));
    EXPECT_EQ(executor.calls[1].input,
              (Json{{"clipId", "3F2A9C41-0B7D-4E55-9A1E-2C64D1F0B8A7"}, {"preset", "Sunset"}}));
    EXPECT_EQ(executor.mostAtOnce, 1) << "one call after another";
    EXPECT_EQ(names(result->toolCalls), (std::vector<std::string>{"list_clips", "set_background"}));

    ASSERT_EQ(server.requests().size(), 2u);
    const Json messages = server.body(1).at("messages");
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[3], (Json{{"role", "assistant"}, {"content", content}}));
    const Json answers = Json::array({
        {{"type", "tool_result"}, {"tool_use_id", "toolu_01"}, {"content", RecordingToolExecutor::summaryFor("list_clips", 1)}},
        {{"type", "tool_result"}, {"tool_use_id", "toolu_02"}, {"content", "Background set to gradient"}},
    });
    EXPECT_EQ(messages[4], (Json{{"role", "user"}, {"content", answers}}));
    EXPECT_TRUE(server.body(1).contains("tools"));
    EXPECT_EQ(linesStartingWith("[LLMClient] Executing tool: list_clips"), 1);
    EXPECT_EQ(linesStartingWith("[LLMClient] Executing tool: set_background"), 1);
    EXPECT_EQ(linesStartingWith("[LLMClient] Anthropic request: model=test-model, messages=3, roundTrip=1"), 1);
    EXPECT_EQ(linesStartingWith("[LLMClient] Anthropic request: model=test-model, messages=5, roundTrip=2"), 1);
}

TEST_F(LLMClientTest, ChatCompletionsToolCallsRunInOrderAndAreAnsweredWithToolMessages)
{
    const Json calls = Json::array({
        functionCall("call_1", "list_clips", "{}"),
        functionCall("call_2", "set_background", R"({"clipId":"3F2A9C41-0B7D-4E55-9A1E-2C64D1F0B8A7","preset":"Sunset"})"),
    });
    server.replyJson(completion(nullptr, calls, "tool_calls"));
    server.replyJson(completion("Done: Sunset.", nullptr, "stop"));
    client.setPartialResponse(QStringLiteral("before"));

    const auto result = openAI(chat(ScreenEditorTools::openAIFormat()));
    ASSERT_TRUE(result) << failureText(result);
    EXPECT_EQ(result->text, "Done: Sunset.");
    EXPECT_EQ(names(executor.calls), (std::vector<std::string>{"list_clips", "set_background"}));
    EXPECT_EQ(executor.calls[1].input.at("preset"), "Sunset");
    EXPECT_EQ(executor.mostAtOnce, 1);

    ASSERT_EQ(server.requests().size(), 2u);
    const Json messages = server.body(1).at("messages");
    ASSERT_EQ(messages.size(), 7u);
    EXPECT_EQ(messages[4], (Json{{"role", "assistant"}, {"content", nullptr}, {"tool_calls", calls}}));
    EXPECT_EQ(messages[5], (Json{{"role", "tool"}, {"tool_call_id", "call_1"},
                                 {"content", RecordingToolExecutor::summaryFor("list_clips", 1)}}));
    EXPECT_EQ(messages[6], (Json{{"role", "tool"}, {"tool_call_id", "call_2"}, {"content", "Background set to gradient"}}));
    EXPECT_EQ(linesStartingWith("[LLMClient] OpenAI-compat request: model=test-model, provider=openai, messages=4"), 1);
    EXPECT_EQ(linesStartingWith("[LLMClient] OpenAI-compat request: model=test-model, provider=openai, messages=7"), 1);
}

TEST_F(LLMClientTest, TheFinishReasonDecidesWhetherTheTurnGoesOn)
{
    struct Case {
        Json finishReason;
        std::size_t requests;
    };
    const Case cases[] = {{"tool_calls", 2}, {"stop", 2}, {"length", 1}, {nullptr, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finishReason.dump());
        FakeModelServer own;
        RecordingToolExecutor tools;
        own.replyJson(completion("Working on it.", Json::array({functionCall("call_1", "list_clips", "{}")}), c.finishReason));
        own.replyJson(completion("All done.", nullptr, "stop"));
        LLMClient::Chat sent = chat(ScreenEditorTools::openAIFormat());
        sent.endpoint = own.endpoint();
        const auto result = QCoro::waitFor(client.chatOpenAI(sent, tools, LLMProvider::openai));
        ASSERT_TRUE(result) << failureText(result);
        EXPECT_EQ(names(tools.calls), std::vector<std::string>{"list_clips"}) << "the tools of the reply run in every case";
        EXPECT_EQ(own.requests().size(), c.requests);
        EXPECT_EQ(result->text, c.requests == 2 ? "All done." : "Working on it.");
        if (c.requests == 2) {
            EXPECT_EQ(own.body(1).at("messages")[4].at("content"), "Working on it.");
        }
    }
}

TEST_F(LLMClientTest, ToolUseBlocksRunOnlyWhenTheStopReasonSaysSo)
{
    for (const Json& stopReason : {Json("end_turn"), Json("max_tokens"), Json(nullptr)}) {
        SCOPED_TRACE(stopReason.dump());
        Json reply{{"content", Json::array({{{"type", "text"}, {"text", "Maybe."}}, toolUse("toolu_1", "list_clips", Json::object())})}};
        if (!stopReason.is_null())
            reply["stop_reason"] = stopReason;
        server.replyJson(reply);
        const auto result = anthropic(chat());
        ASSERT_TRUE(result) << failureText(result);
        EXPECT_EQ(result->text, "Maybe.");
        EXPECT_TRUE(executor.calls.empty());
        EXPECT_TRUE(result->toolCalls.empty());
    }
}

TEST_F(LLMClientTest, OllamaShapedRepliesEndTheTurnWithoutRunningTools)
{
    const Json ollamaCalls = Json::array({{{"function", {{"name", "list_clips"}, {"arguments", Json::object()}}}}});
    server.replyJson({{"model", "llama3.1"},
                      {"message", {{"role", "assistant"}, {"content", "Here you go."}, {"tool_calls", ollamaCalls}}},
                      {"done", true}});
    server.replyJson({{"choices", Json::array()}, {"message", {{"role", "assistant"}, {"content", "Empty choices."}}}});

    const auto first = openAI(chat(ScreenEditorTools::openAIFormat()), LLMProvider::ollama);
    ASSERT_TRUE(first) << failureText(first);
    EXPECT_EQ(first->text, "Here you go.");
    const auto second = openAI(chat(ScreenEditorTools::openAIFormat()), LLMProvider::custom);
    ASSERT_TRUE(second) << failureText(second);
    EXPECT_EQ(second->text, "Empty choices.");
    EXPECT_EQ(client.partialResponse(), QStringLiteral("Empty choices."));
    EXPECT_TRUE(executor.calls.empty());
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(LLMClientTest, AReplyWithoutTextLeavesThePartialResponse)
{
    server.replyJson({{"content", Json::array({toolUse("toolu_1", "list_clips", Json::object())})}, {"stop_reason", "tool_use"}});
    server.replyJson({{"content", Json::array()}, {"stop_reason", "end_turn"}});
    client.setPartialResponse(QStringLiteral("Thinking about it"));
    QSignalSpy partial(&client, &LLMClient::partialResponseChanged);
    const auto result = anthropic(chat());
    ASSERT_TRUE(result) << failureText(result);
    EXPECT_EQ(result->text, "");
    EXPECT_EQ(client.partialResponse(), QStringLiteral("Thinking about it"));
    EXPECT_EQ(partial.count(), 0);
}

TEST_F(LLMClientTest, AModelThatAlwaysAsksGetsFiveRoundTripsThenOneRequestWithoutTools)
{
    for (int i = 1; i <= 6; ++i)
        server.replyJson({{"content", Json::array({toolUse("toolu_" + std::to_string(i), "list_clips", Json::object())})},
                          {"stop_reason", "tool_use"}});
    // The sixth reply asks again: it is read for text only.
    const auto anthropicResult = anthropic(chat());
    ASSERT_TRUE(anthropicResult) << failureText(anthropicResult);
    EXPECT_EQ(anthropicResult->text, "");
    EXPECT_EQ(executor.calls.size(), 5u);
    ASSERT_EQ(server.requests().size(), 6u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(server.body(i).contains("tools")) << i;
    EXPECT_FALSE(server.body(5).contains("tools"));
    EXPECT_EQ(server.body(5).at("messages").size(), 3u + 10u);
    EXPECT_EQ(linesStartingWith("[LLMClient] Hit max tool round-trips (5), forcing text response"), 1);
    EXPECT_EQ(linesStartingWith("[LLMClient] Anthropic request:"), 5);
}

TEST_F(LLMClientTest, AForcedReplyThatIsAnErrorObjectEndsWithTheCountOfToolCalls)
{
    for (int i = 1; i <= 5; ++i)
        server.replyJson({{"content", Json::array({toolUse("toolu_" + std::to_string(i), "list_clips", Json::object())})},
                          {"stop_reason", "tool_use"}});
    server.reply(Response::json(400, R"({"type":"error","error":{"type":"invalid_request_error","message":"too long"}})"));
    const auto fromAnthropic = anthropic(chat());
    ASSERT_TRUE(fromAnthropic) << failureText(fromAnthropic);
    EXPECT_EQ(fromAnthropic->text, "Completed 5 tool calls.");
    EXPECT_EQ(fromAnthropic->toolCalls.size(), 5u);

    const Json calls = Json::array({functionCall("call_1", "list_clips", "{}")});
    for (int i = 1; i <= 5; ++i)
        server.replyJson(completion(nullptr, calls, "tool_calls"));
    server.reply(Response::json(400, R"({"error":{"message":"context too long","type":"invalid_request_error"}})"));
    const auto fromOpenAI = openAI(chat(ScreenEditorTools::openAIFormat()), LLMProvider::ollama);
    ASSERT_TRUE(fromOpenAI) << failureText(fromOpenAI);
    EXPECT_EQ(fromOpenAI->text, "Completed 5 tool calls.");
    ASSERT_EQ(server.requests().size(), 12u);
    for (std::size_t i = 6; i < 11; ++i) {
        EXPECT_TRUE(server.body(i).contains("tools")) << i;
        EXPECT_EQ(server.body(i).at("stream"), false) << i;
    }
    EXPECT_FALSE(server.body(11).contains("tools"));
    EXPECT_FALSE(server.body(11).contains("stream"));
    EXPECT_EQ(linesStartingWith("[LLMClient] Hit max tool round-trips, forcing text response"), 1);
    EXPECT_EQ(linesStartingWith("[LLMClient] OpenAI-compat request:"), 5);
    EXPECT_EQ(executor.calls.size(), 10u);
}

TEST_F(LLMClientTest, AnthropicCallsThatCannotRunAreAnsweredAsFailures)
{
    const Json content = Json::array({
        {{"type", "tool_use"}, {"id", "toolu_1"}, {"name", "set_frame"}, {"input", "padding 0.1"}},
        {{"type", "tool_use"}, {"name", "list_clips"}, {"input", Json::object()}},
        {{"type", "tool_use"}, {"id", "toolu_3"}, {"name", 7}, {"input", Json::object()}},
        toolUse("toolu_4", "list_clips", Json::object()),
    });
    server.replyJson({{"content", content}, {"stop_reason", "tool_use"}});
    server.replyJson(anthropicText("Sorry about that."));

    const auto result = anthropic(chat());
    ASSERT_TRUE(result) << failureText(result);
    EXPECT_EQ(names(executor.calls), std::vector<std::string>{"list_clips"}) << "only the well-formed call runs";
    ASSERT_EQ(result->toolCalls.size(), 3u);
    EXPECT_EQ(result->toolCalls[0].toolName, "set_frame");
    EXPECT_FALSE(result->toolCalls[0].success);
    EXPECT_EQ(result->toolCalls[0].summary, "Invalid arguments for tool 'set_frame': expected a JSON object");
    EXPECT_FALSE(result->toolCalls[1].success);
    EXPECT_EQ(result->toolCalls[1].summary, "Invalid arguments for tool '': expected a JSON object");
    EXPECT_TRUE(result->toolCalls[2].success);

    const Json messages = server.body(1).at("messages");
    const Json echoed = Json::array({content[0], content[2], content[3]});
    EXPECT_EQ(messages[3].at("content"), echoed) << "the call without an id is not sent back";
    const Json& answers = messages[4].at("content");
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].at("tool_use_id"), "toolu_1");
    EXPECT_EQ(answers[0].at("content"), "Invalid arguments for tool 'set_frame': expected a JSON object");
    EXPECT_EQ(answers[1].at("tool_use_id"), "toolu_3");
    EXPECT_EQ(answers[2].at("tool_use_id"), "toolu_4");
    EXPECT_EQ(linesStartingWith("[LLMClient] Executing tool:"), 1);
}

TEST_F(LLMClientTest, ChatCompletionsCallsThatCannotRunAreAnsweredAsFailures)
{
    struct Case {
        const char* what;
        Json call;
        bool answered;
    };
    const Case cases[] = {
        {"arguments as an object", {{"id", "c1"}, {"function", {{"name", "set_frame"}, {"arguments", {{"padding", 0.1}}}}}}, true},
        {"arguments as array text", functionCall("c2", "set_frame", "[0.1]"), true},
        {"arguments broken JSON", functionCall("c3", "set_frame", "{\"padding\": "), true},
        {"function without a name", {{"id", "c4"}, {"function", {{"arguments", "{}"}}}}, true},
        {"no id", {{"function", {{"name", "set_frame"}, {"arguments", "{}"}}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeModelServer own;
        RecordingToolExecutor tools;
        own.replyJson(completion("", Json::array({c.call}), "tool_calls"));
        own.replyJson(completion("Sorry.", nullptr, "stop"));
        LLMClient::Chat sent = chat(ScreenEditorTools::openAIFormat());
        sent.endpoint = own.endpoint();
        const auto result = QCoro::waitFor(client.chatOpenAI(sent, tools, LLMProvider::openai));
        ASSERT_TRUE(result) << failureText(result);
        EXPECT_TRUE(tools.calls.empty()) << "nothing runs";
        ASSERT_EQ(own.requests().size(), 2u);
        const Json messages = own.body(1).at("messages");
        if (c.answered) {
            ASSERT_EQ(result->toolCalls.size(), 1u);
            EXPECT_FALSE(result->toolCalls[0].success);
            ASSERT_EQ(messages.size(), 6u);
            EXPECT_EQ(messages[4].at("tool_calls"), Json::array({c.call}));
            EXPECT_EQ(messages[5].at("role"), "tool");
            EXPECT_EQ(messages[5].at("tool_call_id"), c.call.at("id"));
            EXPECT_EQ(messages[5].at("content"), result->toolCalls[0].summary);
            EXPECT_TRUE(result->toolCalls[0].summary.rfind("Invalid arguments for tool '", 0) == 0);
        } else {
            EXPECT_TRUE(result->toolCalls.empty());
            ASSERT_EQ(messages.size(), 5u);
            EXPECT_FALSE(messages[4].contains("tool_calls")) << "a call that cannot be answered is not sent back";
        }
    }
}

// ---- failures

TEST_F(LLMClientTest, AMissingKeyFailsBeforeAnythingIsSent)
{
    LLMClient::Chat keyless = chat();
    keyless.apiKey.clear();
    const std::string expected = "No API key configured. Set one in AI Settings (the gear at the top of the AI Editor).";
    EXPECT_EQ(failureText(anthropic(keyless)), expected);
    EXPECT_EQ(failureText(openAI(keyless, LLMProvider::openai)), expected);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LLMClientTest, AnErrorStatusFailsWithItsBody)
{
    const std::string long400(400, 'x');
    struct Case {
        QByteArray body;
        bool anthropic;
        std::string payload;
        std::string text;
    };
    const Case cases[] = {
        {"", true, "", "API error 500: "},
        {"", false, "", "API error 500: "},
        {"\xff\xfe bad", true, "Unknown error", "API error 500: Unknown error"},
        {"\xff\xfe bad", false, "Unknown", "API error 500: Unknown"},
        {QByteArray::fromStdString(long400), true, long400, "API error 500: " + std::string(300, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.substr(0, 20) + (c.anthropic ? " anthropic" : " openai"));
        logLines().clear();
        server.reply(Response::text(500, c.body));
        const auto result = c.anthropic ? anthropic(chat()) : openAI(chat());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), LLMFailure(LLMError::apiError(500, c.payload))) << "the payload keeps the whole body";
        EXPECT_EQ(failureText(result), c.text);
        const std::string line = c.anthropic ? "[LLMClient] Anthropic API error 500: " : "[LLMClient] OpenAI-compat API error 500: ";
        EXPECT_EQ(linesStartingWith(line + c.payload), 1);
    }
}

TEST_F(LLMClientTest, RepliesOfTheWrongShapeFailWithReadableTexts)
{
    struct Case {
        const char* what;
        QByteArray body;
        LLMProvider provider;  // anthropic: the Anthropic loop
        std::string text;
    };
    const Case cases[] = {
        {"not JSON, Anthropic", "not json", LLMProvider::anthropic, "The model's reply is not valid JSON."},
        {"not JSON, OpenAI", "not json", LLMProvider::openai, "The model's reply is not valid JSON."},
        {"no content", R"({"stop_reason":"end_turn"})", LLMProvider::anthropic,
         "Failed to parse LLM response: Missing 'content' array in Anthropic response"},
        {"content of strings", R"({"content":["hi"]})", LLMProvider::anthropic,
         "Failed to parse LLM response: Missing 'content' array in Anthropic response"},
        {"an array", "[1,2]", LLMProvider::openai, "Failed to parse LLM response: Response is not valid JSON"},
        {"empty choices, no message", R"({"choices":[]})", LLMProvider::ollama,
         "Failed to parse LLM response: Unrecognized response format from Ollama (Local)"},
        {"choice without a message", R"({"choices":[{"index":0}]})", LLMProvider::lmStudio,
         "Failed to parse LLM response: Unrecognized response format from LM Studio (Local)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.reply(Response::json(200, c.body));
        const auto result = c.provider == LLMProvider::anthropic ? anthropic(chat()) : openAI(chat(), c.provider);
        EXPECT_EQ(failureText(result), c.text);
    }
}

TEST_F(LLMClientTest, AnErrorInTheThirdRequestEndsTheTurnAfterTwoToolsRan)
{
    server.replyJson({{"content", Json::array({toolUse("toolu_1", "list_clips", Json::object())})}, {"stop_reason", "tool_use"}});
    server.replyJson({{"content", Json::array({toolUse("toolu_2", "set_background", {{"clipId", "A"}})})}, {"stop_reason", "tool_use"}});
    server.reply(Response::json(529, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"));
    const auto result = anthropic(chat());
    EXPECT_EQ(failureText(result), "API error 529: Overloaded");
    EXPECT_EQ(names(executor.calls), (std::vector<std::string>{"list_clips", "set_background"}));
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(LLMClientTest, ProviderErrorsReadAsTheProvidersSentenceWithTheStatus)
{
    struct Case { const char* what; int status; QByteArray body; LLMProvider provider; std::string text; };
    const Case cases[] = {
        {"Anthropic", 529, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
         LLMProvider::anthropic, "API error 529: Overloaded"},
        {"chat completions", 401,
         R"({"error":{"message":"Incorrect API key provided.","type":"invalid_request_error","code":"invalid_api_key"}})",
         LLMProvider::openai, "API error 401: Incorrect API key provided."},
        {"Ollama", 404, R"({"error":"model \"llama3\" not found, try pulling it first"})", LLMProvider::ollama,
         "API error 404: model \"llama3\" not found, try pulling it first"},
        {"an error object without a message", 500, R"({"error":{"type":"server_error"}})", LLMProvider::lmStudio,
         R"(API error 500: {"error":{"type":"server_error"}})"},
        {"a body that is no JSON", 502, "Bad Gateway", LLMProvider::custom, "API error 502: Bad Gateway"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.reply(Response::json(c.status, c.body));
        const auto result = c.provider == LLMProvider::anthropic ? anthropic(chat()) : openAI(chat(), c.provider);
        EXPECT_EQ(failureText(result), c.text);
    }
}

TEST_F(LLMClientTest, ARefusedConnectionNamesTheAddressAndWhatToCheck)
{
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    struct Case { LLMProvider provider; std::string text; };
    const Case cases[] = {
        {LLMProvider::ollama, "Could not connect to " + origin
                                  + " (connection refused). Check that Ollama is running on port " + std::to_string(port)
                                  + "."},
        {LLMProvider::lmStudio, "Could not connect to " + origin
                                    + " (connection refused). Check that LM Studio's server is started on port "
                                    + std::to_string(port) + "."},
        {LLMProvider::anthropic, "Could not connect to " + origin
                                     + " (connection refused). Check the network connection and the endpoint in the AI "
                                       "settings."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(displayName(c.provider)));
        LLMClient::Chat refused = chat();
        refused.endpoint = origin + "/";
        EXPECT_EQ(failureText(c.provider == LLMProvider::anthropic ? anthropic(refused) : openAI(refused, c.provider)),
                  c.text);
    }
}

TEST_F(LLMClientTest, AStoppedTurnEndsItsRequestAndRunsNoFurtherTool)
{
    // Stopped while the reply is awaited.
    server.hold();
    auto held = client.chatOpenAI(chat(), executor, LLMProvider::openai);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    client.stop();
    EXPECT_EQ(failureText(QCoro::waitFor(std::move(held))), "Stopped");

    // Stopped while a tool runs: the next call of the same reply never starts.
    server.replyJson({{"content", Json::array({toolUse("toolu_1", "list_clips", Json::object()),
                                               toolUse("toolu_2", "set_background", {{"clipId", "A"}})})},
                      {"stop_reason", "tool_use"}});
    executor.calls.clear();
    executor.onCall = [&] { client.stop(); };
    const auto result = anthropic(chat());
    EXPECT_EQ(failureText(result), "Stopped");
    EXPECT_EQ(names(executor.calls), std::vector<std::string>{"list_clips"});
    EXPECT_EQ(server.requests().size(), 2u);

    // The client is usable again.
    executor.onCall = nullptr;
    server.replyJson({{"content", Json::array({{{"type", "text"}, {"text", "Done."}}})}, {"stop_reason", "end_turn"}});
    const auto again = anthropic(chat());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text, "Done.");
}

TEST_F(LLMClientTest, ASilentServerTimesOut)
{
    LLMClient quick(std::chrono::milliseconds(300));
    server.reply(Response::stalled());
    const auto result = QCoro::waitFor(quick.chatOpenAI(chat(), executor, LLMProvider::openai));
    EXPECT_EQ(failureText(result), "Request timed out after 0.3 s");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(LLMClientTest, ARedirectIsNotFollowed)
{
    FakeModelServer target;
    target.replyJson(anthropicText("should never be asked"));
    Response redirect = Response::text(307, "");
    redirect.headers.emplace_back("Location", QByteArray::fromStdString(target.endpoint() + "/v1/messages"));
    server.reply(redirect);
    const auto result = anthropic(chat());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), LLMFailure(LLMError::apiError(307, "")));
    EXPECT_TRUE(target.requests().empty()) << "the key goes only to the address the user set";
}

TEST_F(LLMClientTest, AnUntrustedCertificateFailsBeforeAnyRequestIsRead)
{
    QFile pem(QStringLiteral(VELNOR_TEST_DATA_DIR "/tls/self-signed.pem"));
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    const QByteArray bytes = pem.readAll();
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(bytes, QSsl::Pem);
    ASSERT_EQ(certificates.size(), 1);
    const QSslKey key(bytes, QSsl::Rsa, QSsl::Pem);
    ASSERT_FALSE(key.isNull());
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificates.front());
    configuration.setPrivateKey(key);
    QSslServer tls;
    tls.setSslConfiguration(configuration);
    QByteArray received;
    QObject::connect(&tls, &QSslServer::startedEncryptionHandshake, [&received](QSslSocket* socket) {
        QObject::connect(socket, &QSslSocket::readyRead, [&received, socket] { received += socket->readAll(); });
    });
    ASSERT_TRUE(tls.listen(QHostAddress::LocalHost, 0));

    LLMClient::Chat c = chat();
    c.endpoint = "https://127.0.0.1:" + std::to_string(tls.serverPort());
    const auto result = anthropic(c);
    ASSERT_FALSE(result);
    EXPECT_NE(failureText(result).find("certificate is self-signed"), std::string::npos) << failureText(result);
    EXPECT_TRUE(received.isEmpty()) << "no request reaches a server that cannot prove who it is";
}

TEST_F(LLMClientTest, EndpointsThatWouldExposeTheKeyOrAreNotHttpAreRefusedBeforeSending)
{
    struct Case {
        std::string endpoint;
        LLMProvider provider;
        std::string key;
        std::string text;
    };
    const Case cases[] = {
        {"http://192.0.2.1", LLMProvider::anthropic, "k",
         "Refusing to send the API key over plain http to 192.0.2.1; use https."},
        {"http://models.example.com:8080/", LLMProvider::custom, "k",
         "Refusing to send the API key over plain http to models.example.com; use https."},
        {"ftp://192.0.2.1", LLMProvider::openai, "k", "Endpoint must begin with http:// or https://: ftp://192.0.2.1"},
        {"", LLMProvider::ollama, "", "Endpoint must begin with http:// or https://: "},
        {"localhost:11434", LLMProvider::ollama, "", "Endpoint must begin with http:// or https://: localhost:11434"},
        {"http://exa mple.com", LLMProvider::lmStudio, "", "Invalid response from LLM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        LLMClient::Chat sent = chat();
        sent.endpoint = c.endpoint;
        sent.apiKey = c.key;
        const auto result = c.provider == LLMProvider::anthropic ? anthropic(sent) : openAI(sent, c.provider);
        EXPECT_EQ(failureText(result), c.text);
    }
    EXPECT_TRUE(logLines().empty()) << "refused before any request line";
}

TEST_F(LLMClientTest, AKeyMayGoOverPlainHttpToThisMachine)
{
    const quint16 port = QUrl(QString::fromStdString(server.endpoint())).port();
    for (const char* host : {"127.0.0.1", "localhost", "LOCALHOST"}) {
        SCOPED_TRACE(host);
        server.replyJson(completion("ok"));
        LLMClient::Chat sent = chat();
        sent.endpoint = std::string("http://") + host + ":" + std::to_string(port);
        const auto result = openAI(sent, LLMProvider::custom);
        EXPECT_TRUE(result) << failureText(result);
    }
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(LLMClientTest, TheKeyReachesNoLogLineAndNoErrorText)
{
    const std::string key = "sk-ant-secret-4711";
    LLMClient::Chat sent = chat();
    sent.apiKey = key;
    server.replyJson({{"content", Json::array({toolUse("toolu_1", "list_clips", Json::object())})}, {"stop_reason", "tool_use"}});
    server.reply(Response::json(401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})"));
    const auto anthropicResult = anthropic(sent);
    server.reply(Response::json(401, R"({"error":{"message":"Incorrect API key provided"}})"));
    const auto openAIResult = openAI(sent, LLMProvider::openai);
    sent.endpoint = "http://192.0.2.1";
    const auto refused = openAI(sent, LLMProvider::custom);

    ASSERT_FALSE(anthropicResult);
    ASSERT_FALSE(openAIResult);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(logLines().empty());
    for (const std::string& line : logLines())
        EXPECT_EQ(line.find(key), std::string::npos) << line;
    for (const auto* result : {&anthropicResult, &openAIResult, &refused})
        EXPECT_EQ(failureText(*result).find(key), std::string::npos);
    EXPECT_EQ(server.requests().at(0).header("x-api-key"), QByteArray::fromStdString(key));
}

} // namespace
