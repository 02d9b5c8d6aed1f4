#include "Agent/ChatDate.h"
#include "Agent/Conversation.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

namespace {

using Role = ChatMessage::Role;

std::string repeated(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

const std::string kSeventy = repeated("Trim the intro", 5);  // 70 characters
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // one character, 25 bytes

struct TitleCase {
    const char* name;
    std::vector<std::pair<Role, std::string>> messages;
    std::string title;
};

TEST(Conversation, TheFirstUserMessageNamesItWithItsFirstFiftyCharacters)
{
    const TitleCase cases[] = {
        {"70 characters give 50", {{Role::user, kSeventy}}, kSeventy.substr(0, 50)},
        {"a second user message changes nothing", {{Role::user, "Add a title"}, {Role::user, "Now export"}}, "Add a title"},
        {"an assistant message first", {{Role::assistant, "Hello"}}, "New Conversation"},
        {"a tool message first", {{Role::tool, "done"}}, "New Conversation"},
        {"a system message first", {{Role::system, "You edit videos"}}, "New Conversation"},
        {"then the user names it", {{Role::assistant, "Hello"}, {Role::user, "Zoom in"}}, "Zoom in"},
        {"a first text of \"New Conversation\" names it again",
         {{Role::user, "New Conversation"}, {Role::user, "Blur the cursor"}}, "Blur the cursor"},
        {"an empty first message", {{Role::user, ""}, {Role::user, "Later"}}, ""},
        {"49 emoji stay whole", {{Role::user, repeated("\U0001F600", 49)}}, repeated("\U0001F600", 49)},
        {"51 characters with a joined family emoji become 50",
         {{Role::user, repeated("\U0001F600", 9) + kFamily + repeated("\U0001F3AC", 41)}},
         repeated("\U0001F600", 9) + kFamily + repeated("\U0001F3AC", 40)},
        {"a combining accent stays with its letter",
         {{Role::user, repeated("e\u0301", 60)}}, repeated("e\u0301", 50)},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Conversation conversation = Conversation::make();
        for (const auto& [role, content] : c.messages)
            conversation.addMessage(ChatMessage::make(role, content));
        EXPECT_EQ(conversation.title, c.title);
        EXPECT_EQ(conversation.messages.size(), c.messages.size());
    }
}

TEST(Conversation, AddingAMessageStampsUpdatedAtAndKeepsCreatedAt)
{
    Conversation conversation = Conversation::make();
    const Date created = conversation.createdAt;
    EXPECT_EQ(conversation.updatedAt, created);
    const Date later = created + std::chrono::seconds(90);
    conversation.addMessage(ChatMessage::make(Role::user, "Hi"), later);
    EXPECT_EQ(conversation.createdAt, created);
    EXPECT_EQ(conversation.updatedAt, later);
    ASSERT_EQ(conversation.messages.size(), 1u);
    EXPECT_EQ(conversation.messages[0].content, "Hi");
}

TEST(Conversation, TheHistoryIsTheLastTwentyMessagesThatAreNotSystemMessages)
{
    Conversation conversation = Conversation::make();
    conversation.addMessage(ChatMessage::make(Role::system, "You edit videos"));
    for (int i = 0; i < 30; ++i) {
        const Role role = i % 3 == 2 ? Role::tool : (i % 2 == 0 ? Role::user : Role::assistant);
        conversation.addMessage(ChatMessage::make(role, "message " + std::to_string(i),
                                                  std::vector{ToolCallResult::make("list_clips", true, "No clips")}));
    }
    const auto history = conversation.apiMessages();
    ASSERT_EQ(history.size(), 20u);
    for (std::size_t i = 0; i < history.size(); ++i) {
        SCOPED_TRACE(i);
        const ChatMessage& message = conversation.messages[11 + i];  // the system message is first
        const std::map<std::string, std::string> expected{{"role", std::string(rawValue(message.role))},
                                                          {"content", message.content}};
        EXPECT_EQ(history[i], expected);
    }
    EXPECT_EQ(history.front().at("content"), "message 10");
    EXPECT_EQ(history.back().at("content"), "message 29");
}

TEST(Conversation, AShortHistoryIsWholeAndSkipsSystemMessagesAnywhere)
{
    Conversation conversation = Conversation::make();
    conversation.addMessage(ChatMessage::make(Role::user, "one"));
    conversation.addMessage(ChatMessage::make(Role::system, "hidden"));
    conversation.addMessage(ChatMessage::make(Role::assistant, "two"));
    const std::vector<std::map<std::string, std::string>> expected{
        {{"role", "user"}, {"content", "one"}}, {{"role", "assistant"}, {"content", "two"}}};
    EXPECT_EQ(conversation.apiMessages(), expected);
    EXPECT_TRUE(Conversation::make().apiMessages().empty());
}

TEST(ChatDate, SecondsCountFromTheFirstOfJanuary2001)
{
    using namespace std::chrono;
    struct Case {
        const char* name;
        Date date;
        double seconds;
    };
    const Case cases[] = {
        {"the reference date", sys_days{year{2001} / January / 1}, 0},
        {"the Unix epoch", sys_days{year{1970} / January / 1}, -978307200},
        {"a quarter second into 2025", sys_days{year{2025} / January / 1} + milliseconds(250), 757382400.25},
        {"before the Unix epoch", sys_days{year{1969} / December / 31} + hours(12), -978350400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(secondsSinceReferenceDate(c.date), c.seconds);
        EXPECT_EQ(dateFromReferenceSeconds(c.seconds), c.date);
    }
}

// Numbers a file can hold that no date can: refused, never wrapped. Up to the limit a
// date reads and writes back.
TEST(ChatDate, OutOfRangeSecondsAreRefused)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (double seconds : {8.25e9, 9.0e9, -9.3e9, 1e12, -1e12, 1e306, inf, -inf,
                           std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(dateFromReferenceSeconds(seconds), std::nullopt);
        ChatDate date;
        EXPECT_FALSE(fromJson(Json(seconds), date));
    }
    for (double seconds : {8.0e9, -8.0e9}) {
        SCOPED_TRACE(seconds);
        const std::optional<Date> date = dateFromReferenceSeconds(seconds);
        ASSERT_TRUE(date);
        EXPECT_EQ(secondsSinceReferenceDate(*date), seconds);
    }
}

TEST(ChatDate, ANumberReadFromTheFileWritesBackUnchanged)
{
    for (double seconds : {773150461.1234567, 761234567.8901234, 773150400.0, 1.0e9 + 0.1, -12345678.987654321}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(secondsSinceReferenceDate(*dateFromReferenceSeconds(seconds)), seconds);
    }
    const Date now = currentChatDate();
    EXPECT_EQ(dateFromReferenceSeconds(secondsSinceReferenceDate(now)), now);
}

}  // namespace
