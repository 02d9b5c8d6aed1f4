/*
 * Drives the LLM client through scripted conversations and checks both what it sends and what its
 * tool calls do to a project on disk. Each test queues canned model replies on the fake server,
 * then runs one chat turn, during which the client takes the replies in queue order, runs the
 * tools they ask for and posts the answers back. Assertions then read the result, the recorded
 * requests, the saved project and the executor's log lines. Replies must be queued before the turn
 * starts, and request bodies are indexed from zero, so body(1) is the request that carries the
 * first tool answers.
 */
#include "ToolFixture.h"

#include "TestSupport/FakeModelServer.h"
#include "Agent/LLMClient.h"
#include "Agent/ScreenEditorTools.h"

#include <gtest/gtest.h>

namespace {

using Response = LoopbackHttpServer::Response;

// Input is taken as any JSON value, so a test can also send a shape the client has to refuse, such
// as an array.
Json toolUse(const std::string& id, const std::string& name, const Json& input)
{
    return {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}};
}

// The end_turn stop reason closes the turn; a tool_use reply makes the client run tools and ask
// again.
Json anthropicToolText(const std::string& text)
{
    return {{"content", Json::array({{{"type", "text"}, {"text", text}}})}, {"stop_reason", "end_turn"}};
}

// In this format the arguments travel as JSON text inside a string, which is why callers pass "{}"
// or the dump() of an object.
Json functionCall(const std::string& id, const std::string& name, const Json& arguments)
{
    return {{"id", id}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments}}}};
}

Json completion(const Json& content, const Json& toolCalls, const char* finishReason)
{
    Json message{{"role", "assistant"}, {"content", content}};
    // A null toolCalls leaves the key out altogether, so a plain text reply carries no tool_calls
    // field.
    if (!toolCalls.is_null())
        message["tool_calls"] = toolCalls;
    return {{"choices", Json::array({{{"index", 0}, {"message", message}, {"finish_reason", finishReason}}})}};
}

// Accepts a success too, so it can be streamed into an assertion or compared directly without
// checking the result first.
std::string failureText(const Result<LLMResponse, LLMFailure>& result)
{
    return result ? std::string("(no failure)") : description(result.error());
}

// One turn of the language-model client against a fake model server on 127.0.0.1, its
// tool calls carried out by the real executor on a project in a temporary folder.
struct LLMClientToolsTest : ToolFixture {
    LLMClientToolsTest()
    {
        Project project = sampleProject("Demo");
        project.timeline.add(sampleClip("Recording 1", 0, 0, 12.34));
        // Starts from solid white so that a later Sunset gradient is a real change.
        project.timeline.clips.front().background = BackgroundStyle{BackgroundStyle::Solid{RGBAColor::white}};
        clipID = project.timeline.clips.front().id.uuidString();
        open(project);
        // Snapshot taken after opening, as the baseline for tests that expect the clips to stay
        // untouched.
        before = state->currentBundle()->project().timeline.clips;
    }

    LLMClient::Chat chat(std::vector<Json> tools)
    {
        LLMClient::Chat c;
        c.messages = {{{"role", "user"}, {"content", "Give my clip the Sunset gradient."}}};
        c.systemPrompt = "You edit screen recordings.";
        c.tools = std::move(tools);
        c.model = "test-model";
        c.apiKey = "k";
        c.endpoint = server.endpoint();
        return c;
    }
    Result<LLMResponse, LLMFailure> anthropic()
    {
        // waitFor blocks until the coroutine finishes, so a test can assert straight after the
        // call.
        return QCoro::waitFor(client.chatAnthropic(chat(ScreenEditorTools::anthropicFormat()), *executor));
    }
    Result<LLMResponse, LLMFailure> openAI()
    {
        return QCoro::waitFor(client.chatOpenAI(chat(ScreenEditorTools::openAIFormat()), *executor, LLMProvider::openai));
    }
    BackgroundStyle sunset() const { return BackgroundStyle{BackgroundStyle::Gradient{BackgroundStyle::presetGradients()[0].gradient}}; }
    // The 12.34 second clip is listed with one decimal, hence 12.3s.
    std::string clipLine() const { return "1. " + clipID + ": Recording 1 (12.3s)"; }

    // Declared before the client, so it is destroyed after it.
    FakeModelServer server;
    LLMClient client;
    std::string clipID;
    std::vector<Clip> before;
};

TEST_F(LLMClientToolsTest, AnthropicToolUseRunsTheRealToolsInOrderAndSendsBackTheirSummaries)
{
    const Json content = Json::array({
        {{"type", "text"}, {"text", "I will look at the clips first."}},
        toolUse("toolu_01", "list_clips", Json::object()),
        toolUse("toolu_02", "set_background", {{"clipId", clipID}, {"style", "gradient"}, {"preset", "Sunset"}}),
    });
    server.replyJson({{"content", content}, {"stop_reason", "tool_use"}});
    server.replyJson(anthropicToolText("Your clip has the Sunset gradient."));

    const auto result = anthropic();
    ASSERT_TRUE(result) << failureText(result);
    EXPECT_EQ(result->text, "Your clip has the Sunset gradient.");
    ASSERT_EQ(result->toolCalls.size(), 2u);
    EXPECT_EQ(result->toolCalls[0].summary, clipLine());
    EXPECT_EQ(result->toolCalls[1].summary, "Background set to gradient");
    EXPECT_TRUE(result->toolCalls[0].success && result->toolCalls[1].success);

    ASSERT_EQ(server.requests().size(), 2u);
    const Json messages = server.body(1).at("messages");
    ASSERT_EQ(messages.size(), 3u);
    // The assistant turn must go back exactly as received, text block included, ahead of the
    // results that refer to its tool ids.
    EXPECT_EQ(messages[1], (Json{{"role", "assistant"}, {"content", content}}));
    // Both results share one user message, in call order, each tied to its call by tool_use_id.
    EXPECT_EQ(messages[2], (Json{{"role", "user"},
                                 {"content", Json::array({
                                                 {{"type", "tool_result"}, {"tool_use_id", "toolu_01"}, {"content", clipLine()}},
                                                 {{"type", "tool_result"}, {"tool_use_id", "toolu_02"},
                                                  {"content", "Background set to gradient"}},
                                             })}}));
    EXPECT_EQ(saved().timeline.clips.front().background, sunset());
    EXPECT_EQ(linesOf("ToolExecutor"),
              (std::vector<std::string>{"[ToolExecutor] Executing tool 'list_clips' with 0 parameters",
                                        "[ToolExecutor] Executing tool 'set_background' with 3 parameters"}));
}

TEST_F(LLMClientToolsTest, ChatCompletionsToolCallsRunTheRealToolsAndAreAnsweredWithToolMessages)
{
    // The second call omits the style and writes the preset in lower case, yet must still give the
    // Sunset gradient.
    const Json calls = Json::array({
        functionCall("call_1", "list_clips", "{}"),
        functionCall("call_2", "set_background", Json{{"clipId", clipID}, {"preset", "sunset"}}.dump()),
    });
    server.replyJson(completion(nullptr, calls, "tool_calls"));
    server.replyJson(completion("Done: Sunset.", nullptr, "stop"));

    const auto result = openAI();
    ASSERT_TRUE(result) << failureText(result);
    EXPECT_EQ(result->text, "Done: Sunset.");
    ASSERT_EQ(server.requests().size(), 2u);
    const Json messages = server.body(1).at("messages");
    // Five messages: system prompt, user, assistant, then one tool message per call. The Anthropic
    // request has three, because the system prompt is not among its messages and the results are
    // grouped.
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[2], (Json{{"role", "assistant"}, {"content", nullptr}, {"tool_calls", calls}}));
    EXPECT_EQ(messages[3], (Json{{"role", "tool"}, {"tool_call_id", "call_1"}, {"content", clipLine()}}));
    EXPECT_EQ(messages[4], (Json{{"role", "tool"}, {"tool_call_id", "call_2"}, {"content", "Background set to gradient"}}));
    EXPECT_EQ(saved().timeline.clips.front().background, sunset());
}

TEST_F(LLMClientToolsTest, CallsThatCannotRunChangeNothing)
{
    const Json frame{{"clipId", clipID}, {"padding", 0.2}};
    struct Case {
        const char* what;
        Json call;
    };
    // The broken JSON case keeps 20 characters of the dump: 11 for the opening up to the id's
    // quote, then 9 of the id, so the text ends inside a string.
    const Case cases[] = {
        {"arguments as an object", {{"id", "c1"}, {"type", "function"}, {"function", {{"name", "set_frame"}, {"arguments", frame}}}}},
        {"arguments as array text", functionCall("c2", "set_frame", "[0.2]")},
        {"arguments broken JSON", functionCall("c3", "set_frame", frame.dump().substr(0, 20))},
        {"no id", {{"type", "function"}, {"function", {{"name", "set_frame"}, {"arguments", frame.dump()}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.replyJson(completion("", Json::array({c.call}), "tool_calls"));
        server.replyJson(completion("Sorry.", nullptr, "stop"));
        const auto result = openAI();
        ASSERT_TRUE(result) << failureText(result);
        // all_of is also true for an empty list, so this accepts a call reported as failed as well
        // as one with no entry in the result.
        EXPECT_TRUE(std::all_of(result->toolCalls.begin(), result->toolCalls.end(),
                                [](const ToolCallResult& call) { return !call.success; }));
    }
    // Input that is not an object, in the Anthropic shape.
    server.replyJson({{"content", Json::array({toolUse("toolu_1", "set_frame", Json::array({frame}))})},
                      {"stop_reason", "tool_use"}});
    server.replyJson(anthropicToolText("Sorry."));
    const auto result = anthropic();
    ASSERT_TRUE(result) << failureText(result);
    ASSERT_EQ(result->toolCalls.size(), 1u);
    EXPECT_EQ(result->toolCalls[0].summary, "Invalid arguments for tool 'set_frame': expected a JSON object");

    // The cases share one project, so a single comparison at the end covers all five calls; a
    // change made by any of them would still show here.
    EXPECT_EQ(saved().timeline.clips, before) << "nothing changed";
    // The executor logs a line for each tool it starts, so an empty log means the calls were
    // turned down before reaching it.
    EXPECT_TRUE(linesOf("ToolExecutor").empty()) << "the executor was never called";
}

// Tools take effect as the turn proceeds, and a later API error does not roll them back. The
// failed result carries only the error, so the edits are checked on the saved project.
TEST_F(LLMClientToolsTest, AFailedThirdRequestKeepsWhatTheTwoToolsBeforeItDid)
{
    server.replyJson({{"content", Json::array({toolUse("toolu_1", "set_background", {{"clipId", clipID}, {"preset", "Sunset"}})})},
                      {"stop_reason", "tool_use"}});
    server.replyJson({{"content", Json::array({toolUse("toolu_2", "set_frame", {{"clipId", clipID}, {"cornerRadius", 250}})})},
                      {"stop_reason", "tool_use"}});
    server.reply(Response::json(529, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"));

    const auto result = anthropic();
    EXPECT_EQ(failureText(result), "API error 529: Overloaded");
    EXPECT_EQ(server.requests().size(), 3u);
    const Clip clip = saved().timeline.clips.front();
    EXPECT_EQ(clip.background, sunset());
    // The call asked for 250; the stored radius is held to 100, and the tool still answers "Frame
    // updated".
    EXPECT_EQ(clip.frame.cornerRadius, 100);
    // The last message of the third request answers only the second tool, showing that its result
    // was sent before the server returned 529.
    const Json answers = server.body(2).at("messages").back().at("content");
    EXPECT_EQ(answers, Json::array({{{"type", "tool_result"}, {"tool_use_id", "toolu_2"}, {"content", "Frame updated"}}}));
}

} // namespace
