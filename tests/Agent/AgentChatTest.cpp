/*
 * Runs whole chat turns through the chat, the model client and the conversation store against a
 * fake model server. A test queues a reply on the server, sends a text, waits for the turn to end,
 * and then compares both sides: the messages in the store and the request body the server
 * received. The tests cover what is sent (trimmed words, limited history, system prompt, tool
 * format for each provider) and where the answer or error ends up, including when the user has
 * switched or deleted the conversation meanwhile.
 */
#include "ToolFixture.h"

#include "Agent/AgentChat.h"
#include "Agent/AgentPrompt.h"
#include "Agent/ConversationStore.h"
#include "TestSupport/FakeModelServer.h"
#include "Agent/LLMClient.h"
#include "Agent/LLMSettings.h"
#include "Agent/ScreenEditorTools.h"
#include "TestSupport/FakeSecretStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A complete reply in the Anthropic shape: one text block and a stop reason that ends the turn,
// with no tool call. Json::array is spelled out because bare braces would leave the library to
// choose between array and object.
Json anthropicText(const std::string& text)
{
    return {{"content", Json::array({{{"type", "text"}, {"text", text}}})}, {"stop_reason", "end_turn"}};
}

// The same kind of finished text reply in the chat completions shape, where the text sits in the
// message of the first choice.
Json completionText(const std::string& text)
{
    return {{"choices", Json::array({{{"index", 0}, {"message", {{"role", "assistant"}, {"content", text}}},
                                      {"finish_reason", "stop"}}})}};
}

// The chat pane's turns on a real root state, with a conversation store in the temporary
// folder, settings over its own defaults and an in-memory key store, and a fake model server.
struct AgentChatTest : ToolFixture {
    AgentChatTest()
    {
        // The provider is chosen before key, endpoint and model. The test of the other providers
        // likewise sets key and endpoint again after each switch, so keep this order.
        settings.setProvider(LLMProvider::anthropic);
        settings.setApiKey("k");
        settings.setEndpoint(server.endpoint());
        settings.setModel("test-model");
    }

    // Sends `text` and waits until the turn has ended (its reply is stored as it ends).
    void sendAndWait(QString text)
    {
        // sendMessage takes the text by reference and empties it once the message is accepted, so
        // the check below catches a refused send before any waiting. A failed ASSERT leaves only
        // this helper, not the test that called it.
        chat.sendMessage(text);
        ASSERT_TRUE(text.isEmpty());
        ASSERT_TRUE(waitUntil([&] { return !client.isGenerating(); }));
    }
    // Needs a current conversation, as the optional is dereferenced unchecked. The store is asked
    // on each call, so after a switch this gives the messages of the newly current one.
    const std::vector<ChatMessage>& messages() const { return store.currentConversation()->messages; }

    // The order of the members matters: settings is built over chatDefaults, and chat over the
    // store, settings and client. Being last, chat is also destroyed first, while the things it
    // was given still exist.
    FakeModelServer server;
    ConversationStore store{dir.path() / "chat"};
    UserSettings chatDefaults{QString::fromStdString((dir.path() / "chat.ini").string())};
    LLMSettings settings{chatDefaults, KeyringStore(std::make_shared<FakeSecretStore>())};
    LLMClient client;
    AgentChat chat{store, settings, client, state->automationPort()};
};

TEST_F(AgentChatTest, TheWordsAreStoredTrimmedAndTheReplyFollowsThem)
{
    Project project = sampleProject("Demo");
    // The length 9.46 tells the two roundings apart in the prompt below: the clip's line gives
    // 9.5s, to a tenth, while the total gives 9.0s, to a whole second.
    project.timeline.add(sampleClip("Recording 1", 0, 0, 9.46));
    open(project);
    server.replyJson(anthropicText("Done."));
    QString input = "  \n Make it cinematic \n ";
    chat.sendMessage(input);
    EXPECT_TRUE(input.isEmpty());
    // Nothing waits between the send and these checks, so the flag, the stored message and the
    // scroll target must all be set before sendMessage returns.
    EXPECT_TRUE(client.isGenerating()) << "raised before the send returns";
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].role, ChatMessage::Role::user);
    EXPECT_EQ(messages()[0].content, "Make it cinematic");
    EXPECT_EQ(chat.scrollTarget(), messages()[0].id);

    // A second send while the reply is awaited does nothing.
    QString second = "And export it";
    chat.sendMessage(second);
    // The refused text stays in the input, so the user loses nothing; only an accepted message
    // empties it.
    EXPECT_EQ(second, "And export it");
    EXPECT_EQ(messages().size(), 1u);

    ASSERT_TRUE(waitUntil([&] { return messages().size() == 2; }));
    // Checked right after the reply appears: the turn must count as over as soon as its message is
    // in the store.
    EXPECT_FALSE(client.isGenerating());
    const ChatMessage& reply = messages()[1];
    EXPECT_EQ(reply.role, ChatMessage::Role::assistant);
    EXPECT_EQ(reply.content, "Done.");
    EXPECT_EQ(reply.toolCalls, std::nullopt) << "no tool calls: no list at all";
    EXPECT_EQ(chat.scrollTarget(), reply.id);

    ASSERT_EQ(server.requests().size(), 1u);
    const Json body = server.body(0);
    // The whole array is compared, so only role and text may go out, not the stored ids or
    // timestamps. The refused second message must be absent too.
    EXPECT_EQ(body.at("messages"), Json::array({{{"role", "user"}, {"content", "Make it cinematic"}}}));
    const std::string system = body.at("system");
    // The expected summary is built from the same open bundle, as the clip's id differs from run
    // to run.
    const std::string summary = buildProjectContext(state->currentBundle().get());
    EXPECT_TRUE(system.starts_with("You are the AI video editor inside Velnor Screen"));
    EXPECT_NE(system.find("CURRENT PROJECT STATE:\nProject 'Demo' \u2014 1 clips, 9.0s total:\n- Recording 1 (9.5s) ID: "),
              std::string::npos);
    EXPECT_EQ(system, agentSystemPrompt(summary));
    EXPECT_EQ(std::vector<Json>(body.at("tools").begin(), body.at("tools").end()), ScreenEditorTools::anthropicFormat());

    // Stored on disk too.
    ConversationStore reread(dir.path() / "chat");
    // A second store on the same folder sees only what was written to disk, so both messages must
    // have been saved by now.
    ASSERT_TRUE(reread.currentConversation());
    EXPECT_EQ(reread.currentConversation()->messages.size(), 2u);
}

TEST_F(AgentChatTest, WhiteSpaceAloneSendsNothing)
{
    QString input = " \n\t ";
    chat.sendMessage(input);
    // Trimming leaves nothing to send, so the input is left exactly as it was and no message,
    // scroll target or request comes of it.
    EXPECT_EQ(input, " \n\t ");
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(client.isGenerating());
    EXPECT_EQ(chat.scrollTarget(), std::nullopt);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AgentChatTest, TheHistoryIsTheLastTwentyMessages)
{
    // Even numbers become user messages and odd ones assistant messages, so the role in the
    // history also shows where the cut fell.
    for (int i = 0; i < 30; ++i)
        store.addMessage(ChatMessage::make(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user,
                                           "message " + std::to_string(i)));
    server.replyJson(anthropicText("Noted."));
    sendAndWait("The newest");
    const Json history = server.body(0).at("messages");
    // The 30 stored messages and the new one make 31. The last 20 start at index 11, which is
    // "message 11", an assistant message; the new text counts as one of the 20.
    ASSERT_EQ(history.size(), 20u);
    EXPECT_EQ(history.front(), (Json{{"role", "assistant"}, {"content", "message 11"}}));
    EXPECT_EQ(history.back(), (Json{{"role", "user"}, {"content", "The newest"}}));
    EXPECT_EQ(server.body(0).at("system"), agentSystemPrompt("No project open."));
}

TEST_F(AgentChatTest, EachProviderGetsItsToolShape)
{
    for (LLMProvider provider : {LLMProvider::openai, LLMProvider::ollama, LLMProvider::lmStudio, LLMProvider::custom}) {
        SCOPED_TRACE(std::string(rawValue(provider)));
        settings.setProvider(provider);
        settings.setEndpoint(server.endpoint());
        settings.setApiKey("k");
        // The server keeps its requests across the passes, so the new one is found at the index
        // equal to the earlier count.
        const std::size_t before = server.requests().size();
        server.replyJson(completionText("Fine."));
        sendAndWait("Hello");
        ASSERT_EQ(server.requests().size(), before + 1);
        const Json body = server.body(before);
        EXPECT_EQ(std::vector<Json>(body.at("tools").begin(), body.at("tools").end()), ScreenEditorTools::openAIFormat());
        // In this format the system prompt travels as the first message, not as a field of its own
        // as in the Anthropic body.
        EXPECT_EQ(body.at("messages").front().at("role"), "system");
        EXPECT_EQ(messages().back().content, "Fine.");
    }
}

TEST_F(AgentChatTest, AMissingKeyIsStoredAsTheErrorReply)
{
    settings.setApiKey("");
    // The send itself is accepted: the text is emptied and the user's message stored. The failure
    // then arrives as the assistant's reply, without a request to the server.
    sendAndWait("Make it look good");
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1].content, "Error: No API key configured. Set one in AI Settings (the gear at the top of the AI Editor).");
    EXPECT_EQ(messages()[1].role, ChatMessage::Role::assistant);
    EXPECT_FALSE(client.isGenerating());
    EXPECT_EQ(chat.scrollTarget(), messages()[1].id);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AgentChatTest, TheReplyGoesToTheConversationItWasAskedIn)
{
    server.replyJson(anthropicText("First answer."));
    QString input = "First question";
    chat.sendMessage(input);
    // Remembered before the switch, as the turn must stay tied to the conversation that was
    // current when the message was sent.
    const Uuid asked = store.currentConversation()->id;
    store.createNew();   // the user moves on before the reply comes
    const Uuid other = store.currentConversation()->id;
    ASSERT_TRUE(waitUntil([&] { return !client.isGenerating(); }));
    // createNew put the empty conversation in front. The reply updates the older one and moves it
    // back to index 0, so this condition holds only once the answer has been stored there.
    ASSERT_TRUE(waitUntil([&] { return store.conversations().size() == 2 && store.conversations()[0].messages.size() == 2; }));
    EXPECT_EQ(store.conversations()[0].id, asked) << "the answered conversation is the newest";
    EXPECT_EQ(store.conversations()[0].messages[1].content, "First answer.");
    EXPECT_EQ(store.currentConversation()->id, other);
    EXPECT_TRUE(store.currentConversation()->messages.empty());

    // The conversation deleted meanwhile: the reply is dropped.
    server.replyJson(anthropicText("Lost answer."));
    input = "Second question";
    chat.sendMessage(input);
    // `other` is the current conversation, so the second question was asked in it. With it gone
    // the reply has no home and must not land in whichever conversation becomes current.
    store.deleteConversation(other);
    ASSERT_TRUE(waitUntil([&] { return !client.isGenerating(); }));
    // Searches every conversation left, since a misplaced reply could turn up in any of them.
    for (const Conversation& conversation : store.conversations())
        for (const ChatMessage& message : conversation.messages)
            EXPECT_NE(message.content, "Lost answer.");
}

} // namespace
