#include "UI/Agent/AgentChatView.h"

#include "TestSupport/FakeModelServer.h"
#include "App/AppState.h"
#include "TestSupport/FakeSecretStore.h"
#include "TestSupport/WaitUntil.h"
#include "UI/Controls/ActivitySpinner.h"
#include "UI/Design/Brand.h"
#include "UI/Agent/AgentSettingsView.h"
#include "UI/Agent/AgentStyle.h"
#include "UI/Agent/MessageRow.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Sheets/SheetAppFixture.h"
#include "UI/Sheets/SheetTestSupport.h"
#include "TestSupport/TempDir.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

Json completionText(const std::string& text)
{
    return {{"choices", Json::array({{{"index", 0}, {"message", {{"role", "assistant"}, {"content", text}}},
                                      {"finish_reason", "stop"}}})}};
}

Json anthropicText(const std::string& text)
{
    return {{"content", Json::array({{{"type", "text"}, {"text", text}}})}, {"stop_reason", "end_turn"}};
}

std::size_t occurrences(const std::string& text, const std::string& needle)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// The pane over a real root state, its conversations in the test's folder, its settings in
// the test's file (LM Studio at the fake model server unless a test says otherwise) and
// keys in memory; every pane the test opens goes through the same factory, which counts.
class AgentChatViewTest : public testing::Test {
protected:
    AgentChatViewTest()
    {
        chatDefaults.setValue(LLMSettings::providerKey, "lmStudio");
        chatDefaults.setValue(LLMSettings::endpointKey, QString::fromStdString(server.endpoint()));
    }
    ~AgentChatViewTest() override
    {
        pane.reset();
        // Sessions kept for a running turn let go on the next turn of the event loop.
        QCoreApplication::sendPostedEvents();
    }

    AgentChatView& open()
    {
        pane = std::make_unique<AgentChatView>(state, factory);
        pane->resize(500, 600);
        pane->show();
        return *pane;
    }
    AgentSession& session() const { return *pane->session(); }
    const Conversation& current() const { return *session().store().currentConversation(); }
    // The list's scroll has come to rest.
    void settle() const
    {
        if (pane->scrollAnimation().state() == QAbstractAnimation::Running) {
            QSignalSpy finished(&pane->scrollAnimation(), &QAbstractAnimation::finished);
            ASSERT_TRUE(finished.wait(10'000));
        }
    }
    // Where the row's bottom edge is within the list's visible area (its height: at the bottom).
    int bottomInView(QWidget& row) const
    {
        return row.mapTo(pane->messageList()->viewport(), QPoint(0, row.height())).y();
    }
    void type(const QString& text) const { QTest::keyClicks(pane->inputField(), text); }
    void waitForReply() const { ASSERT_TRUE(waitUntil([&] { return !session().chat().turnRunning(); })); }
    MessageRow& lastRow() const { return *pane->messageRows().back(); }

    SheetAppFixture fixture;
    AppState state{fixture.environment()};
    FakeModelServer server;
    fs::path chatFolder = fixture.dir.path() / "chat";
    UserSettings chatDefaults{QString::fromStdString((fixture.dir.path() / "chat.ini").string())};
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    int made = 0;
    std::function<KeyringStore()> keyring = [this] { return KeyringStore(secrets); };
    AgentSession::Factory factory = [this] {
        ++made;
        return AgentSession::Parts{std::make_unique<ConversationStore>(chatFolder),
                                   std::make_unique<LLMSettings>(chatDefaults, keyring())};
    };
    std::unique_ptr<AgentChatView> pane;
};

TEST_F(AgentChatViewTest, AFreshPaneWelcomesWithFourSuggestions)
{
    AgentChatView& view = open();
    ASSERT_NE(view.session(), nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(view.welcomeView()->isVisible());
    EXPECT_FALSE(view.missingKeyLine()->isVisible()) << "a local provider needs no key";
    ASSERT_EQ(view.suggestionButtons().size(), 4u);
    const QStringList expected{"Record my screen for 10 seconds and make it cinematic",
                               "Apply the Corvane look to all clips",
                               "Add a title card that says 'Demo' with a zoom effect", "Export as vertical video for TikTok"};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(view.suggestionButtons()[i]->text(), expected[static_cast<int>(i)]);
    EXPECT_TRUE(view.messageRows().empty());
    EXPECT_FALSE(view.isSidebarShown());
    EXPECT_FALSE(view.sidebar()->isVisible());
    EXPECT_FALSE(view.thinkingRow()->isVisible());
    EXPECT_FALSE(view.progress()->isVisible());
    EXPECT_FALSE(view.sendButton()->isEnabled());
    EXPECT_EQ(view.subtitle()->text(), "LM Studio (Local) / qwen3-8b");
    EXPECT_EQ(view.subtitle()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.inputField()->placeholderText(), "Ask the AI editor...");
    EXPECT_EQ(view.messageList()->verticalScrollBar()->value(), 0);
    saveScreenshot(view, "agent-chat-welcome.png");

    // The subtitle follows the settings at once.
    session().settings().setModel("llama-3.1-8b");
    EXPECT_EQ(view.subtitle()->text(), "LM Studio (Local) / llama-3.1-8b");
}

TEST_F(AgentChatViewTest, ASuggestionIsSentAndTheThinkingRowIsShown)
{
    AgentChatView& view = open();
    server.hold();
    QTest::mouseClick(view.suggestionButtons()[3], Qt::LeftButton);

    EXPECT_TRUE(view.inputField()->toPlainText().isEmpty());
    ASSERT_EQ(current().messages.size(), 1u);
    EXPECT_EQ(current().messages[0].content, "Export as vertical video for TikTok");
    ASSERT_EQ(view.messageRows().size(), 1u);
    EXPECT_FALSE(view.welcomeView()->isVisible());
    EXPECT_TRUE(view.thinkingRow()->isVisible());
    EXPECT_EQ(view.thinkingText()->text(), "Thinking...");
    EXPECT_TRUE(view.progress()->isVisible());
    EXPECT_TRUE(view.sendButton()->isEnabled()) << "the send button is the Stop button while a turn runs";
    EXPECT_EQ(view.sendButton()->symbol(), "stop.circle.fill");
    settle();
    EXPECT_LE(bottomInView(*view.thinkingRow()), view.messageList()->viewport()->height());
    EXPECT_GE(view.thinkingRow()->mapTo(view.messageList()->viewport(), QPoint()).y(), 0);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    saveScreenshot(view, "agent-chat-thinking.png");

    // The client's interim words replace "Thinking...".
    session().client().setPartialResponse("Setting the export preset\u2026");
    EXPECT_EQ(view.thinkingText()->text(), "Setting the export preset\u2026");

    ASSERT_TRUE(server.release(completionText("Queued a vertical export.")));
    waitForReply();
    EXPECT_FALSE(view.thinkingRow()->isVisible());
    EXPECT_FALSE(view.progress()->isVisible());
    ASSERT_EQ(view.messageRows().size(), 2u);
    EXPECT_EQ(lastRow().content()->text(), "Queued a vertical export.");
    EXPECT_EQ(lastRow().avatarSymbol(), "sparkles");
}

TEST_F(AgentChatViewTest, ReturnSendsShiftReturnBreaksAndSpacesSendNothing)
{
    AgentChatView& view = open();
    type("   ");
    EXPECT_FALSE(view.sendButton()->isEnabled());
    QTest::keyClick(view.inputField(), Qt::Key_Return);
    EXPECT_EQ(view.inputField()->toPlainText(), "   ");
    EXPECT_TRUE(current().messages.empty());
    EXPECT_TRUE(server.requests().empty());

    view.inputField()->clear();
    EXPECT_EQ(view.inputField()->shownLines(), 1);
    type("Make it");
    EXPECT_TRUE(view.sendButton()->isEnabled());
    EXPECT_EQ(view.sendButton()->shownColor(), Brand::primary());
    const int oneLine = view.inputField()->height();
    QTest::keyClick(view.inputField(), Qt::Key_Return, Qt::ShiftModifier);
    type("cinematic");
    EXPECT_EQ(view.inputField()->toPlainText(), "Make it\ncinematic");
    EXPECT_EQ(view.inputField()->shownLines(), 2);
    EXPECT_GT(view.inputField()->height(), oneLine);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(view.inputField(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(view.inputField()->shownLines(), 5) << "five lines at most, scrolling beyond";

    server.replyJson(completionText("Done."));
    QTest::keyClick(view.inputField(), Qt::Key_Return);
    EXPECT_TRUE(view.inputField()->toPlainText().isEmpty());
    EXPECT_EQ(view.inputField()->shownLines(), 1);
    ASSERT_FALSE(current().messages.empty());
    EXPECT_EQ(current().messages[0].content, "Make it\ncinematic");
    waitForReply();
    EXPECT_EQ(current().messages.size(), 2u);
}

TEST_F(AgentChatViewTest, ALongConversationScrollsToEachNewMessageButNotWhenShown)
{
    {
        ConversationStore earlier(chatFolder);
        for (int i = 0; i < 30; ++i)
            earlier.addMessage(ChatMessage::make(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user,
                                                 "Earlier message " + std::to_string(i)));
    }
    AgentChatView& view = open();
    ASSERT_EQ(view.messageRows().size(), 30u);
    QScrollBar& bar = *view.messageList()->verticalScrollBar();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_GT(bar.maximum(), 0) << "the conversation is longer than the list";
    EXPECT_EQ(bar.value(), 0) << "nothing scrolls when the pane is first shown";
    EXPECT_NE(view.scrollAnimation().state(), QAbstractAnimation::Running);

    server.hold();
    type("One more");
    view.sendButton()->click();
    settle();
    EXPECT_EQ(bottomInView(*view.thinkingRow()), view.messageList()->viewport()->height());
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    ASSERT_TRUE(server.release(completionText("Here it is.")));
    waitForReply();
    ASSERT_EQ(view.messageRows().size(), 32u);
    settle();
    EXPECT_EQ(bottomInView(lastRow()), view.messageList()->viewport()->height());
    EXPECT_EQ(lastRow().content()->text(), "Here it is.");
    // The request carried the last twenty messages.
    EXPECT_EQ(server.body(0).at("messages").size(), 21u) << "twenty of history after the system message";
}

TEST_F(AgentChatViewTest, TheSidebarCreatesSelectsAndDeletesConversations)
{
    AgentChatView& view = open();
    server.replyJson(completionText("First answer."));
    type("First question");
    QTest::keyClick(view.inputField(), Qt::Key_Return);
    waitForReply();
    const Uuid first = current().id;

    QTest::mouseClick(view.sidebarButton(), Qt::LeftButton);
    EXPECT_TRUE(view.isSidebarShown());
    QSignalSpy slid(&view.sidebarAnimation(), &QAbstractAnimation::finished);
    ASSERT_TRUE(slid.wait(10'000));
    EXPECT_TRUE(view.sidebar()->isVisible());
    EXPECT_EQ(view.sidebar()->width(), AgentChatView::sidebarWidth);
    ASSERT_EQ(view.conversationRows().size(), 1u);
    EXPECT_EQ(view.conversationRows()[0]->text(), "First question");
    EXPECT_TRUE(view.conversationRows()[0]->isCurrent());

    QTest::mouseClick(view.newConversationButton(), Qt::LeftButton);
    ASSERT_EQ(view.conversationRows().size(), 2u);
    EXPECT_NE(current().id, first);
    EXPECT_TRUE(view.conversationRows()[0]->isCurrent()) << "the new one, first";
    EXPECT_EQ(view.conversationRows()[0]->text(), "New Conversation");
    EXPECT_EQ(view.conversationRows()[0]->titleColor(), QColor(Qt::white));
    EXPECT_EQ(view.conversationRows()[1]->titleColor(), QColor(255, 255, 255, 128));
    EXPECT_TRUE(view.welcomeView()->isVisible());
    EXPECT_TRUE(view.messageRows().empty());
    saveScreenshot(view, "agent-chat-sidebar.png");

    QTest::mouseClick(view.conversationRows()[1], Qt::LeftButton);
    EXPECT_EQ(current().id, first);
    ASSERT_EQ(view.messageRows().size(), 2u);
    EXPECT_EQ(view.messageRows()[0]->content()->text(), "First question");
    EXPECT_FALSE(view.welcomeView()->isVisible());
    ASSERT_EQ(view.conversationRows().size(), 2u);
    EXPECT_TRUE(view.conversationRows()[1]->isCurrent());

    // "Delete" on the current conversation: the other one is shown.
    AgentChatView::ConversationRow* shown = view.conversationRows()[1];
    ASSERT_EQ(shown->actions().size(), 1);
    EXPECT_EQ(shown->actions()[0]->text(), "Delete");
    EXPECT_EQ(shown->contextMenuPolicy(), Qt::ActionsContextMenu);
    QSignalSpy changed(&session().store(), &ConversationStore::currentConversationChanged);
    shown->actions()[0]->trigger();
    ASSERT_TRUE(changed.count() > 0 || changed.wait(10'000));
    EXPECT_NE(current().id, first);
    ASSERT_EQ(view.conversationRows().size(), 1u);
    EXPECT_TRUE(view.conversationRows()[0]->isCurrent());
    EXPECT_TRUE(view.messageRows().empty());
    EXPECT_TRUE(view.welcomeView()->isVisible());

    QTest::mouseClick(view.sidebarButton(), Qt::LeftButton);
    EXPECT_FALSE(view.isSidebarShown());
    ASSERT_TRUE(slid.wait(10'000));
    EXPECT_FALSE(view.sidebar()->isVisible());
}

TEST_F(AgentChatViewTest, TheReplyLandsInTheConversationItWasAskedIn)
{
    AgentChatView& view = open();
    server.hold();
    type("Make it cinematic");
    QTest::keyClick(view.inputField(), Qt::Key_Return);
    const Uuid asked = current().id;

    // A new conversation meanwhile; its suggestion is ignored and stays in the field.
    QTest::mouseClick(view.newConversationButton(), Qt::LeftButton);
    const Uuid other = current().id;
    ASSERT_NE(other, asked);
    QTest::mouseClick(view.suggestionButtons()[1], Qt::LeftButton);
    EXPECT_EQ(view.inputField()->toPlainText(), "Apply the Corvane look to all clips");
    EXPECT_TRUE(current().messages.empty());
    EXPECT_TRUE(view.thinkingRow()->isVisible());

    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    ASSERT_TRUE(server.release(completionText("Applied.")));
    waitForReply();
    EXPECT_EQ(current().id, other);
    EXPECT_TRUE(current().messages.empty());
    EXPECT_TRUE(view.messageRows().empty());
    EXPECT_EQ(server.requests().size(), 1u);
    for (const Conversation& conversation : session().store().conversations())
        if (conversation.id == asked) {
            ASSERT_EQ(conversation.messages.size(), 2u);
            EXPECT_EQ(conversation.messages[1].content, "Applied.");
        }
}

TEST_F(AgentChatViewTest, APaneReopenedMidTurnTakesItOver)
{
    open();
    server.hold();
    type("Add a title card");
    QTest::keyClick(pane->inputField(), Qt::Key_Return);
    ConversationStore* store = &session().store();
    pane.reset();

    AgentChatView& reopened = open();
    EXPECT_EQ(made, 1) << "no second store over the same file";
    EXPECT_EQ(&session().store(), store);
    EXPECT_TRUE(reopened.thinkingRow()->isVisible());
    ASSERT_EQ(reopened.messageRows().size(), 1u);
    EXPECT_EQ(reopened.messageRows()[0]->content()->text(), "Add a title card");

    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    ASSERT_TRUE(server.release(completionText("Title card added.")));
    waitForReply();
    EXPECT_FALSE(reopened.thinkingRow()->isVisible());
    ASSERT_EQ(reopened.messageRows().size(), 2u);
    EXPECT_EQ(reopened.messageRows()[1]->content()->text(), "Title card added.");

    const std::string saved = readTextFile(chatFolder / "conversations.json");
    for (const ChatMessage& message : current().messages)
        EXPECT_EQ(occurrences(saved, message.id.uuidString()), 1u);
    EXPECT_EQ(occurrences(saved, "\"content\""), 2u) << "every message once";

    // Once the turn is over, the next pane loads anew.
    pane.reset();
    QCoreApplication::sendPostedEvents();
    open();
    EXPECT_EQ(made, 2);
    EXPECT_EQ(current().messages.size(), 2u);
}

TEST_F(AgentChatViewTest, APaneClosedMidTurnStillStoresTheReply)
{
    open();
    server.hold();
    type("Export it");
    QTest::keyClick(pane->inputField(), Qt::Key_Return);
    LLMClient* client = &session().client();
    QSignalSpy ended(&session().chat(), &AgentChat::turnEnded);
    pane.reset();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    ASSERT_TRUE(server.release(completionText("Exported.")));
    ASSERT_TRUE(ended.wait(30'000));
    EXPECT_FALSE(client->isGenerating());
    ConversationStore reread(chatFolder);
    ASSERT_TRUE(reread.currentConversation());
    ASSERT_EQ(reread.currentConversation()->messages.size(), 2u);
    EXPECT_EQ(reread.currentConversation()->messages[1].content, "Exported.");
}

TEST_F(AgentChatViewTest, AHungTurnIsStoppedByTheStopButtonOrEsc)
{
    AgentChatView& view = open();
    const std::pair<const char*, std::function<void()>> stops[] = {
        {"the Stop button", [&] { view.sendButton()->click(); }},
        {"Esc", [&] { QTest::keyClick(view.inputField(), Qt::Key_Escape); }},
    };
    std::size_t messages = 0;
    for (const auto& [how, stop] : stops) {
        SCOPED_TRACE(how);
        const std::size_t requests = server.requests().size();
        server.hold();
        type("Are you there?");
        view.sendButton()->click();
        ASSERT_TRUE(waitUntil([&] { return server.requests().size() == requests + 1; }));
        EXPECT_EQ(view.sendButton()->symbol(), "stop.circle.fill");
        EXPECT_EQ(view.sendButton()->accessibleName(), "Stop");
        EXPECT_TRUE(view.sendButton()->isEnabled());
        stop();
        waitForReply();
        EXPECT_FALSE(session().client().isGenerating());
        EXPECT_FALSE(view.thinkingRow()->isVisible());
        EXPECT_TRUE(view.isVisible()) << "Esc stops the turn, not the pane";
        EXPECT_EQ(view.sendButton()->symbol(), "arrow.up.circle.fill");
        ASSERT_EQ(current().messages.size(), ++messages) << "the user's words stay, no reply is stored";
        EXPECT_EQ(current().messages.back().content, "Are you there?");
        EXPECT_EQ(current().messages.back().role, ChatMessage::Role::user);
    }
    server.replyJson(completionText("Here again."));
    type("Hello?");
    view.sendButton()->click();
    waitForReply();
    ASSERT_EQ(current().messages.size(), messages + 2);
    EXPECT_EQ(lastRow().content()->text(), "Here again.") << "the conversation goes on";
}

// A model that sends arguments of the wrong type, a text of 2 MB and a reply of 2 MB
// without a space: the calls are refused with rows that name the argument, and every row
// stays inside the pane.
TEST_F(AgentChatViewTest, OddToolCallsAndHugeTextsStayInsideThePane)
{
    const std::string huge(2 * 1024 * 1024, 'w');
    const std::string clip = "3F2A9C41-0B7D-4E55-9A1E-2C64D1F0B8A7";
    const auto call = [](const char* id, const char* name, const Json& arguments) {
        return Json{{"id", id}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments.dump()}}}};
    };
    server.replyJson({{"choices", Json::array({{{"index", 0},
                                                {"message", {{"role", "assistant"},
                                                             {"content", nullptr},
                                                             {"tool_calls", Json::array({
                                                                  call("call_1", "set_frame", {{"clipId", clip}, {"cornerRadius", true}}),
                                                                  call("call_2", "add_text_overlay", {{"clipId", clip}, {"text", huge}}),
                                                              })}}},
                                                {"finish_reason", "stop"}}})}});
    server.replyJson(completionText(huge));
    AgentChatView& view = open();
    const int paneWidth = view.width();
    type("Make a title");
    view.sendButton()->click();
    waitForReply();

    ASSERT_EQ(view.messageRows().size(), 2u);
    const MessageRow& reply = lastRow();
    ASSERT_EQ(reply.toolLines().size(), 2u);
    EXPECT_FALSE(reply.toolLines()[0].success);
    EXPECT_EQ(reply.toolLines()[0].summary->text(), "Error: Invalid argument 'cornerRadius': expected a number, got a Boolean");
    EXPECT_FALSE(reply.toolLines()[1].success);
    EXPECT_EQ(reply.toolLines()[1].summary->text(), "Error: Argument 'text' is too long: 2097152 characters, at most 1000");

    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    settle();
    EXPECT_EQ(view.width(), paneWidth) << "the pane was widened";
    const QWidget& viewport = *view.messageList()->viewport();
    EXPECT_EQ(view.messageList()->horizontalScrollBar()->maximum(), 0) << "rows are wider than the list";
    for (const MessageRow* row : view.messageRows())
        EXPECT_LE(row->content()->mapTo(&viewport, QPoint(row->content()->width(), 0)).x(), viewport.width());
    EXPECT_TRUE(reply.content()->text().endsWith(QChar(0x2026))) << "the 2 MB reply is elided";
    EXPECT_LT(reply.content()->text().size(), 11'000);
    EXPECT_EQ(current().messages.back().content.size(), huge.size()) << "the conversation keeps the whole reply";
    saveScreenshot(view, "agent-chat-huge-texts.png");
}

TEST_F(AgentChatViewTest, AConversationWithToolMarks)
{
    {
        ConversationStore earlier(chatFolder);
        earlier.addMessage(ChatMessage::make(ChatMessage::Role::user, "Make it look good"));
        earlier.addMessage(ChatMessage::make(
            ChatMessage::Role::assistant, "Applied the full premium treatment. The auto-zoom needs a clip first.",
            std::vector{ToolCallResult::make("set_background", true, "Background set to gradient Tarnwick"),
                        ToolCallResult::make("set_frame_style", true, "Frame: padding 0.05, corners 12, premium shadow"),
                        ToolCallResult::make("auto_zoom", false, "Error: Invalid clip ID \u2014 clip not found: (missing)")}));
    }
    AgentChatView& view = open();
    ASSERT_EQ(view.messageRows().size(), 2u);
    EXPECT_EQ(view.messageRows()[1]->toolLines().size(), 3u);
    EXPECT_FALSE(view.welcomeView()->isVisible());
    saveScreenshot(view, "agent-chat-conversation.png");
    // The text takes the lines it needs, the tool block follows at once.
    const MessageRow& reply = *view.messageRows()[1];
    EXPECT_EQ(reply.toolBlock()->geometry().top(), reply.content()->geometry().bottom() + 1 + 6);
}

TEST_F(AgentChatViewTest, TheGearOpensTheSettingsAndTheKeyGoesOnlyToTheKeyring)
{
    // The session's real keyring this time, and the hosted provider at the fake server.
    KeyringStore real;
    const std::string account = KeyringStore::llmApiKeyAccount("anthropic");
    ASSERT_TRUE(real.remove(account));
    keyring = [] { return KeyringStore(); };
    chatDefaults.setValue(LLMSettings::providerKey, "anthropic");
    const std::string key = "sk-ant-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();

    AgentChatView& view = open();
    // Said before the first send.
    EXPECT_TRUE(view.missingKeyLine()->isVisible());
    EXPECT_EQ(view.missingKeyLine()->text(), "Claude (Anthropic) needs an API key: set one in AI Settings (the gear above).");
    // Without a key the turn ends in the error reply, scrolled to.
    type("Hello");
    QTest::keyClick(view.inputField(), Qt::Key_Return);
    waitForReply();
    EXPECT_FALSE(session().client().isGenerating());
    ASSERT_EQ(view.messageRows().size(), 2u);
    EXPECT_EQ(lastRow().content()->text(), "Error: No API key configured. Set one in AI Settings (the gear at the top of the AI Editor).");
    EXPECT_EQ(session().chat().scrollTarget(), current().messages.back().id);
    EXPECT_TRUE(server.requests().empty());

    QTest::mouseClick(view.settingsButton(), Qt::LeftButton);
    AgentSettingsView* sheet = view.settingsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    QTest::keyClicks(sheet->apiKeyField(), QString::fromStdString(key));
    QSignalSpy closed(sheet, &QDialog::finished);
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(real.get(account).value(), QByteArray::fromStdString(key));
    EXPECT_FALSE(view.missingKeyLine()->isVisible());

    server.replyJson(anthropicText("Hi."));
    type("Hello again");
    QTest::keyClick(view.inputField(), Qt::Key_Return);
    waitForReply();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("x-api-key").toStdString(), key);
    EXPECT_EQ(lastRow().content()->text(), "Hi.");

    EXPECT_EQ(readTextFile(chatFolder / "conversations.json").find(key), std::string::npos);
    EXPECT_EQ(readTextFile(fixture.dir.path() / "chat.ini").find(key), std::string::npos);
    EXPECT_NE(readTextFile(fixture.dir.path() / "chat.ini").find("anthropic"), std::string::npos);
    ASSERT_TRUE(real.remove(account));
}

} // namespace
