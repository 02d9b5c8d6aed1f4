/*
 * Tests the conversation store against real files in temporary folders: loading, saving, ordering,
 * the choice of the current conversation, and what happens when the file or folder cannot be used.
 * Most tests start from a fixed JSON text or an empty folder, change the store through its public
 * calls, then open a second store on the same folder and compare, so that memory and disk must
 * agree. Loading never writes conversations.json; only a change does. A file that cannot be read
 * is renamed, never overwritten, and the store goes on with a new conversation.
 */
#include "Agent/ChatDate.h"
#include "Agent/ConversationStore.h"

#include "Support/Log.h"
#include "TestSupport/TempDir.h"

#include <QDateTime>
#include <QSignalSpy>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Role = ChatMessage::Role;

// As the store writes it, but for the lower-case identifiers: newest first, sorted keys,
// two-space indentation, fractional dates, "toolCalls" only where there are tool calls.
const std::string kFixture = R"([
  {
    "createdAt": 773150400.25,
    "id": "6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b",
    "messages": [
      {
        "content": "Add a lower third with my name",
        "id": "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",
        "role": "user",
        "timestamp": 773150461.1234567
      },
      {
        "content": "Added the lower third.",
        "id": "1b2c3d4e-5f6a-4b7c-9d8e-9fa0b1c2d3e4",
        "role": "assistant",
        "timestamp": 773150470.5,
        "toolCalls": [
          {
            "id": "2c3d4e5f-6a7b-4c8d-ae9f-a0b1c2d3e4f5",
            "success": true,
            "summary": "Added text overlay \"Ada\" at 0.0s",
            "toolName": "add_text_overlay"
          },
          {
            "id": "3d4e5f6a-7b8c-4d9e-bfa0-b1c2d3e4f5a6",
            "success": false,
            "summary": "Clip not found",
            "toolName": "set_frame"
          }
        ]
      }
    ],
    "title": "Add a lower third with my name",
    "updatedAt": 773150470.5
  },
  {
    "createdAt": 761234567.8901234,
    "id": "4e5f6a7b-8c9d-4eaf-80b1-c2d3e4f5a6b7",
    "messages": [],
    "title": "New Conversation",
    "updatedAt": 761234567.8901234
  }
])";

// Gives the fixture as the store would write it: the text between two matches is copied as it is
// and each match is appended in capitals. The pattern includes the quotation marks, so only a
// string that is an id as a whole changes, never hexadecimal letters within other text.
std::string upperCaseIds(std::string text)
{
    static const std::regex id("\"([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\"");
    std::string result;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), id), end; it != end; ++it) {
        result.append(last, (*it)[0].first);
        std::string upper = (*it)[0].str();
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values other than EOF, which a plain char can hold.
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        result += upper;
        last = (*it)[0].second;
    }
    // Adds what follows the last match; without any match this copies the whole text.
    result.append(last, text.cend());
    return result;
}

// A directory is listed in no particular order, so the names are sorted to make whole lists
// comparable. Comparing whole lists also exposes a leftover temporary file. The folder must exist,
// as the iterator throws otherwise.
std::vector<std::string> fileNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// For valid ids only: the optional is dereferenced unchecked.
Uuid uuid(const char* text) { return *Uuid::fromString(text); }

// A store folder in a temporary folder, optionally holding a file.
struct StoreFolder {
    // Each path is built from the member above it, so the order of declaration must stay.
    TempDir temp;
    fs::path folder = temp.path() / "Velnor Screen";
    fs::path file = folder / "conversations.json";

    // Without content not even the folder is made, which leaves that to the store. An empty string
    // is different from no content: it makes an empty file.
    explicit StoreFolder(const std::optional<std::string>& content = std::nullopt)
    {
        if (content) {
            fs::create_directories(folder);
            writeTextFile(file, *content);
        }
    }
};

// Equal times mean that the conversation has not been updated since it was made.
bool isNewUntitled(const Conversation& conversation)
{
    return conversation.title == "New Conversation" && conversation.messages.empty()
           && conversation.createdAt == conversation.updatedAt;
}

TEST(ConversationStore, AFileIsReadAndWrittenBackEqualWithUpperCaseIds)
{
    StoreFolder store(kFixture);
    ConversationStore conversations(store.folder);
    ASSERT_EQ(conversations.storagePath(), store.file);
    ASSERT_EQ(conversations.conversations().size(), 2u);
    const Conversation& first = conversations.conversations()[0];
    // The id is written in lower case in the file and in capitals here; both must give the same
    // value.
    EXPECT_EQ(first.id, uuid("6F1C2A9E-3B4D-4E5F-8A7B-9C0D1E2F3A4B"));
    EXPECT_EQ(conversations.currentConversation(), first);
    ASSERT_EQ(first.messages.size(), 2u);
    EXPECT_EQ(first.messages[0].role, Role::user);
    EXPECT_EQ(first.messages[0].toolCalls, std::nullopt);
    // An exact comparison of doubles: the fraction must come through parsing and the conversion to
    // a time point without loss.
    EXPECT_EQ(secondsSinceReferenceDate(first.messages[0].timestamp), 773150461.1234567);
    ASSERT_TRUE(first.messages[1].toolCalls);
    EXPECT_EQ(first.messages[1].toolCalls->size(), 2u);
    EXPECT_EQ(first.messages[1].toolCalls->at(1).success, false);
    EXPECT_EQ(readTextFile(store.file), kFixture) << "loading never writes";

    // Deleting an unknown conversation still saves the whole file.
    conversations.deleteConversation(Uuid::random());
    // The deletion changes nothing in the list, so the rewritten file must match the fixture byte
    // for byte apart from the capitals in the ids. This covers key order, indentation, the digits
    // of the dates and the absence of toolCalls where there are none.
    EXPECT_EQ(readTextFile(store.file), upperCaseIds(kFixture));
    // Saving must leave no other file beside the target.
    EXPECT_EQ(fileNames(store.folder), std::vector<std::string>{"conversations.json"});

    const ConversationStore reloaded(store.folder);
    EXPECT_EQ(reloaded.conversations(), conversations.conversations());
}

TEST(ConversationStore, ConversationsUpdatedAtTheSameTimeKeepTheirOrder)
{
    auto conversation = [](const char* id, const char* updatedAt) {
        return std::string(R"({"createdAt": 0, "id": ")") + id + R"(", "messages": [], "title": "t", "updatedAt": )"
               + updatedAt + "}";
    };
    // A and C share the time 100, B and D the time 200.5. Newest first with ties in file order
    // gives B, D, A, C; a sort that is not stable could swap the equal ones.
    StoreFolder store("[" + conversation("00000000-0000-4000-8000-00000000000A", "100") + ","
                      + conversation("00000000-0000-4000-8000-00000000000B", "200.5") + ","
                      + conversation("00000000-0000-4000-8000-00000000000C", "100") + ","
                      + conversation("00000000-0000-4000-8000-00000000000D", "200.5") + "]");
    const ConversationStore conversations(store.folder);
    std::vector<std::string> order;
    for (const Conversation& c : conversations.conversations())
        order.push_back(c.id.uuidString().substr(34));
    EXPECT_EQ(order, (std::vector<std::string>{"0B", "0D", "0A", "0C"}));
}

// One way to damage the fixture: the first occurrence of `from` is replaced by `to`. A `from` that
// equals the whole fixture replaces the entire file.
struct DamagedCase {
    const char* name;
    std::string from;
    std::string to;
};

TEST(ConversationStore, ADamagedFileGivesOneNewUnsavedConversationAndSurvivesUnderANewName)
{
    // Each row spoils a single thing, to show that one bad value anywhere makes the store reject
    // the whole file instead of loading the rest of it.
    const DamagedCase cases[] = {
        {"missing key", R"("title": "New Conversation",)", ""},
        {"missing key in a tool call", R"("toolName": "set_frame")", R"("tool": "set_frame")"},
        {"wrong type", R"("success": true)", R"("success": "yes")"},
        {"role bot", R"("role": "assistant")", R"("role": "bot")"},
        {"35-character id", R"("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3")", R"("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d")"},
        {"date as text", R"("timestamp": 773150470.5)", R"("timestamp": "2025-07-01T10:01:10Z")"},
        {"an object for the array", kFixture, R"({"conversations": []})"},
        {"not JSON", kFixture, kFixture.substr(0, 200)},
        {"empty file", kFixture, ""},
        {"not UTF-8", "Add a lower third with my name\",\n        \"id\"", "Add a lower \xff third\",\n        \"id\""},
    };
    // Static, so the sink needs no capture and the vector outlives the test's body.
    static std::vector<std::string> lines;
    Log::setSink([](std::string_view line) { lines.emplace_back(line); });
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        std::string damaged = kFixture;
        const std::size_t at = damaged.find(c.from);
        // Guards the table itself: if the fixture's text changes and a fragment no longer occurs,
        // the case fails here instead of testing an undamaged file.
        ASSERT_NE(at, std::string::npos);
        damaged.replace(at, c.from.size(), c.to);
        StoreFolder store(damaged);

        ConversationStore conversations(store.folder);
        ASSERT_EQ(conversations.conversations().size(), 1u);
        EXPECT_TRUE(isNewUntitled(conversations.conversations()[0]));
        EXPECT_EQ(conversations.currentConversation(), conversations.conversations()[0]);

        const std::vector<std::string> names = fileNames(store.folder);
        // A single name proves two things: the damaged file was moved and not copied, and the new
        // conversation has not been saved.
        ASSERT_EQ(names.size(), 1u) << "nothing is saved on loading";
        EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(conversations-unreadable-\d{8}-\d{6}\.json)"))) << names[0];
        EXPECT_EQ(readTextFile(store.folder / names[0]), damaged);
        // One line for each damaged file, and it names the file's new place so that a user can
        // find it.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(names[0]), std::string::npos) << lines[0];
        // "Ada" occurs in a tool call summary of the fixture, so it would show up if the log
        // quoted the content.
        EXPECT_EQ(lines[0].find("Ada"), std::string::npos) << "the log never quotes the conversations";

        conversations.addMessage(ChatMessage::make(Role::user, "Start over"));
        // The first change creates a new conversations.json beside the one set aside. The older
        // name comes first in the sorted list because '-' sorts before '.'.
        EXPECT_EQ(fileNames(store.folder), (std::vector<std::string>{names[0], "conversations.json"}));
        EXPECT_EQ(readTextFile(store.folder / names[0]), damaged);
        EXPECT_EQ(ConversationStore(store.folder).conversations(), conversations.conversations());
    }
    Log::setSink(nullptr);
}

TEST(ConversationStore, AnEarlierUnreadableFileOfTheSameNameIsKept)
{
    // Valid JSON, but an object where the store expects an array, so it counts as unreadable.
    StoreFolder store("{}");
    // Whatever second the store moves the file in, every plain name of this minute is taken.
    const std::string minute = QDateTime::currentDateTime().toString("yyyyMMdd-HHmm").toStdString();
    // For the minute 20250701-1001 this makes the names ending in 100100 to 100159. The store then
    // finds its first choice taken whichever second it uses.
    for (int second = 0; second < 60; ++second)
        writeTextFile(store.folder / fmt::format("conversations-unreadable-{}{:02}.json", minute, second), "earlier");
    const ConversationStore conversations(store.folder);
    EXPECT_FALSE(fs::exists(store.file));
    std::vector<std::string> moved;
    for (const std::string& name : fileNames(store.folder)) {
        // The content tells the moved file from the ones put there before, which hold "earlier".
        if (readTextFile(store.folder / name) == "{}")
            moved.push_back(name);
    }
    ASSERT_EQ(moved.size(), 1u);
    // The taken name gets "-2" added instead of being replaced.
    EXPECT_TRUE(std::regex_match(moved[0], std::regex(R"(conversations-unreadable-\d{8}-\d{6}-2\.json)"))) << moved[0];
    // The 60 earlier files and the moved one: none was overwritten, and no conversations.json has
    // been written yet.
    EXPECT_EQ(fileNames(store.folder).size(), 61u);
}

TEST(ConversationStore, AnEmptyArrayLoadsAsNoConversationAndTheFirstMessageStartsOne)
{
    StoreFolder store("[]");
    ConversationStore conversations(store.folder);
    EXPECT_TRUE(conversations.conversations().empty());
    // An empty array is a valid file, so unlike a missing or damaged one it gives no new
    // conversation, and the current one is empty as well.
    EXPECT_EQ(conversations.currentConversation(), std::nullopt);
    QSignalSpy listChanged(&conversations, &ConversationStore::conversationsChanged);
    // With no current conversation the message starts one itself instead of being dropped.
    conversations.addMessage(ChatMessage::make(Role::user, "Hello"));
    ASSERT_EQ(conversations.conversations().size(), 1u);
    // At least one signal: how many times the list announces itself during this step is left open.
    EXPECT_GE(listChanged.size(), 1);
    const Conversation& started = conversations.conversations()[0];
    EXPECT_EQ(conversations.currentConversation(), started);
    ASSERT_EQ(started.messages.size(), 1u);
    EXPECT_EQ(started.messages[0].content, "Hello");
    EXPECT_EQ(ConversationStore(store.folder).conversations(), conversations.conversations());
}

// A FIFO would block the pane until something wrote into it: it is not a file the store
// can read, so it is moved aside like any unreadable file and the store starts afresh.
TEST(ConversationStore, AFifoInPlaceOfTheFileIsNeverOpenedForReading)
{
    StoreFolder store;
    fs::create_directories(store.folder);
    ASSERT_EQ(::mkfifo(store.file.c_str(), 0600), 0);
    // That the constructor returns at all is the main point: opening a FIFO for reading blocks
    // until something opens it for writing, so the store has to look at the file type first.
    ConversationStore conversations(store.folder);
    ASSERT_EQ(conversations.conversations().size(), 1u);
    EXPECT_TRUE(isNewUntitled(conversations.conversations()[0]));
    const std::vector<std::string> names = fileNames(store.folder);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(conversations-unreadable-\d{8}-\d{6}\.json)"))) << names[0];
    // Still a FIFO under the new name, so it was renamed and not copied through a read.
    EXPECT_TRUE(fs::is_fifo(store.folder / names[0]));

    conversations.addMessage(ChatMessage::make(Role::user, "Hello"));
    // The old name is free again, so the save creates an ordinary file there.
    EXPECT_TRUE(fs::is_regular_file(store.file));
    EXPECT_EQ(ConversationStore(store.folder).conversations(), conversations.conversations());
}

TEST(ConversationStore, AMessageForAConversationNoLongerInTheListIsDropped)
{
    StoreFolder store(kFixture);
    ConversationStore conversations(store.folder);
    // This conversation is made current without ever being in the list, as happens when the
    // current one has been removed.
    conversations.setCurrentConversation(Conversation::make());
    const std::vector<Conversation> before = conversations.conversations();
    conversations.addMessage(ChatMessage::make(Role::user, "Hello"));
    // The message finds no conversation with that id, so the list, the current conversation and
    // the file all stay as they were. This differs from having no current conversation, where a
    // message starts a new one.
    EXPECT_EQ(conversations.conversations(), before);
    EXPECT_TRUE(conversations.currentConversation()->messages.empty());
    EXPECT_EQ(readTextFile(store.file), kFixture);
}

TEST(ConversationStore, WithoutAFileTheStoreStartsWithOneNewUnsavedConversation)
{
    StoreFolder store;
    const ConversationStore conversations(store.folder);
    EXPECT_TRUE(fs::is_directory(store.folder)) << "the folder is made with its parents";
    ASSERT_EQ(conversations.conversations().size(), 1u);
    EXPECT_TRUE(isNewUntitled(conversations.conversations()[0]));
    EXPECT_EQ(conversations.currentConversation(), conversations.conversations()[0]);
    // The folder exists but is empty: opening the store alone saves nothing.
    EXPECT_TRUE(fileNames(store.folder).empty());
}

TEST(ConversationStore, DeletingTheOnlyConversationLeavesOneNewCurrentOneOnDisk)
{
    StoreFolder store;
    ConversationStore conversations(store.folder);
    // The message gives the conversation content and a file on disk, so the deletion has something
    // to remove in both places.
    conversations.addMessage(ChatMessage::make(Role::user, "Remove the silences"));
    const Uuid only = conversations.currentConversation()->id;
    conversations.deleteConversation(only);
    ASSERT_EQ(conversations.conversations().size(), 1u);
    const Conversation& fresh = conversations.conversations()[0];
    // A new id shows that the old conversation was replaced and not merely emptied.
    EXPECT_NE(fresh.id, only);
    EXPECT_TRUE(isNewUntitled(fresh));
    EXPECT_EQ(conversations.currentConversation(), fresh);
    // The replacement is saved at once, unlike the one a store makes when it finds no file.
    EXPECT_EQ(ConversationStore(store.folder).conversations(), conversations.conversations());
}

TEST(ConversationStore, DeletingAConversationChoosesTheCurrentOne)
{
    struct Case {
        const char* name;
        const char* deleted;
        const char* current;   // before
        const char* expected;  // after
    };
    const char* newer = "6F1C2A9E-3B4D-4E5F-8A7B-9C0D1E2F3A4B";
    const char* older = "4E5F6A7B-8C9D-4EAF-80B1-C2D3E4F5A6B7";
    // The fixture holds two conversations, so one is left after each deletion. The first row
    // deletes the one that is not current; the second deletes the current one, and the choice
    // falls to the front of the list.
    const Case cases[] = {
        {"another one keeps the current one", newer, older, older},
        {"the current one gives the first remaining one", older, older, newer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFolder store(kFixture);
        ConversationStore conversations(store.folder);
        // Picks the current conversation by id through the store's own list. Choosing does not
        // alter that list, so the loop over it stays valid.
        for (const Conversation& conversation : conversations.conversations()) {
            if (conversation.id == uuid(c.current))
                conversations.setCurrentConversation(conversation);
        }
        conversations.deleteConversation(uuid(c.deleted));
        ASSERT_EQ(conversations.conversations().size(), 1u);
        EXPECT_EQ(conversations.currentConversation()->id, uuid(c.expected));
        EXPECT_EQ(ConversationStore(store.folder).conversations(), conversations.conversations());
    }
}

TEST(ConversationStore, CreateNewPutsAnEmptyConversationInFrontAndSavesIt)
{
    StoreFolder store(kFixture);
    ConversationStore conversations(store.folder);
    // The spies are attached after loading, so they count only the signals of createNew.
    QSignalSpy listChanged(&conversations, &ConversationStore::conversationsChanged);
    QSignalSpy currentChanged(&conversations, &ConversationStore::currentConversationChanged);
    conversations.createNew();
    ASSERT_EQ(conversations.conversations().size(), 3u);
    EXPECT_TRUE(isNewUntitled(conversations.conversations()[0]));
    EXPECT_EQ(conversations.currentConversation(), conversations.conversations()[0]);
    // One signal for the list and one for the current conversation, although both change in the
    // same call.
    EXPECT_EQ(listChanged.size(), 1);
    EXPECT_EQ(currentChanged.size(), 1);
    EXPECT_EQ(ConversationStore(store.folder).conversations(), conversations.conversations());
}

TEST(ConversationStore, AddingToAnOlderConversationMovesItToTheFront)
{
    StoreFolder store(kFixture);
    ConversationStore conversations(store.folder);
    // A copy, not a reference: adding the message reorders the list, and a reference to the second
    // element could then show the other conversation.
    const Conversation older = conversations.conversations()[1];
    conversations.setCurrentConversation(older);
    // Attached after the choice above, so its signal is not counted below.
    QSignalSpy listChanged(&conversations, &ConversationStore::conversationsChanged);
    QSignalSpy currentChanged(&conversations, &ConversationStore::currentConversationChanged);

    conversations.addMessage(ChatMessage::make(Role::user, "Export it as a GIF"));

    const auto& list = conversations.conversations();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, older.id);
    // The conversation had no messages and the title "New Conversation", so its first message
    // becomes the title.
    EXPECT_EQ(list[0].title, "Export it as a GIF");
    EXPECT_EQ(list[1].id, uuid("6F1C2A9E-3B4D-4E5F-8A7B-9C0D1E2F3A4B"));
    EXPECT_EQ(conversations.currentConversation(), list[0]);
    EXPECT_EQ(listChanged.size(), 1);
    EXPECT_EQ(currentChanged.size(), 1);
    // Equality includes the new timestamps, so they must survive the trip through the text file
    // without losing precision.
    EXPECT_EQ(ConversationStore(store.folder).conversations(), list) << "saved, and read back exactly";
}

TEST(ConversationStore, ChoosingTheCurrentConversationSavesNothing)
{
    StoreFolder store(kFixture);
    ConversationStore conversations(store.folder);
    QSignalSpy currentChanged(&conversations, &ConversationStore::currentConversationChanged);
    conversations.setCurrentConversation(conversations.conversations()[1]);
    // Choosing the same conversation again is no change, hence a single signal for the two calls.
    conversations.setCurrentConversation(conversations.conversations()[1]);
    EXPECT_EQ(currentChanged.size(), 1);
    EXPECT_EQ(readTextFile(store.file), kFixture);
}

// The folder refuses new files, also to a test running as root (which ignores modes).
class WithoutWriteAccess {
public:
    WithoutWriteAccess(const fs::path& reachable, const fs::path& folder) : folder_(folder)
    {
        // After the switch to another user the path must still be passable, so others get read and
        // search rights on the parent folder.
        fs::permissions(reachable, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        // Nobody gets write access, so no file can be created or renamed in the folder, while
        // those already there can still be read.
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read
                                     | fs::perms::others_exec);
        // Root passes over the mode bits, so the effective user is changed as well. The flag
        // records whether that worked, as only then is there something to undo.
        if (geteuid() == 0)
            droppedRoot_ = seteuid(65534) == 0;  // nobody
    }
    ~WithoutWriteAccess()
    {
        // Root has to come back before the mode is restored: only the owner of the folder or root
        // may change it.
        if (droppedRoot_) {
            EXPECT_EQ(seteuid(0), 0);
        }
        fs::permissions(folder_, fs::perms::owner_all);
    }

private:
    fs::path folder_;
    bool droppedRoot_ = false;
};

TEST(ConversationStore, AFolderWithoutWriteAccessKeepsTheChangesInMemoryAndLeavesNoTemporaryFile)
{
    StoreFolder store(kFixture);
    ConversationStore conversations(store.folder);
    // Declared outside the block, so that the comparison runs after write access has been
    // restored.
    std::vector<Conversation> expected;
    {
        const WithoutWriteAccess readOnly(store.temp.path(), store.folder);
        conversations.addMessage(ChatMessage::make(Role::user, "Zoom on the button"));
        conversations.createNew();
        expected = conversations.conversations();
    }
    // The fixture's two conversations and the new one: both changes took effect in memory although
    // neither could be saved.
    ASSERT_EQ(expected.size(), 3u);
    // createNew pushed the conversation that got the message from the front to index 1.
    EXPECT_EQ(expected[1].messages.back().content, "Zoom on the button");
    EXPECT_EQ(conversations.currentConversation(), expected[0]);
    // The old file is intact to the byte, so a failed save must not have begun to overwrite it.
    EXPECT_EQ(readTextFile(store.file), kFixture);
    EXPECT_EQ(fileNames(store.folder), std::vector<std::string>{"conversations.json"});
}

TEST(ConversationStore, WithoutAFolderTheStoreWorksInMemoryOnly)
{
    // An explicit nullopt means no folder, unlike leaving the argument out, which takes the
    // standard folder.
    ConversationStore conversations(std::nullopt);
    EXPECT_EQ(conversations.storagePath(), std::nullopt);
    ASSERT_EQ(conversations.conversations().size(), 1u);
    conversations.addMessage(ChatMessage::make(Role::user, "Hello"));
    conversations.createNew();
    ASSERT_EQ(conversations.conversations().size(), 2u);
    EXPECT_EQ(conversations.conversations()[1].title, "Hello");
    // Index 0 is the empty conversation just created, which is also the current one. Deleting it
    // makes the remaining "Hello" current, by the same rule as with a file.
    conversations.deleteConversation(conversations.conversations()[0].id);
    EXPECT_EQ(conversations.currentConversation()->title, "Hello");
}

TEST(ConversationStore, TheStandardFolderIsVelnorScreenInTheXdgDataFolder)
{
    // The variable points the store at a temporary folder, so the test leaves the user's own
    // conversations alone. It applies to the whole process and is therefore removed at the end.
    TempDir data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    EXPECT_EQ(ConversationStore::standardFolder(), data.path() / "Velnor Screen");
    ConversationStore conversations;
    // Opening the store writes nothing, so a change is needed before the file can be expected.
    conversations.createNew();
    EXPECT_TRUE(fs::exists(data.path() / "Velnor Screen" / "conversations.json"));
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
