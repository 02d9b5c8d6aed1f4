#pragma once

#include "Agent/Conversation.h"

#include <QObject>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every conversation with the language model and the one being shown, kept in
// "conversations.json". Main thread only; the file is read and written synchronously.
//
// The file is rewritten whole, atomically, on every change made through the store. A file
// that exists but cannot be read or decoded is never written over: it is moved aside to
// "conversations-unreadable-<yyyyMMdd-HHmmss>.json" first, and the store starts with one
// new conversation. Failures to write are logged and otherwise ignored: the conversations
// then live in memory until the store goes away.
class ConversationStore : public QObject {
    Q_OBJECT
public:
    static constexpr std::string_view fileName = "conversations.json";
    static constexpr std::string_view folderName = "Velnor Screen";

    // "Velnor Screen" in the XDG data folder; std::nullopt when the system names none.
    static std::optional<std::filesystem::path> standardFolder();

    // In the standard folder; loads at once.
    ConversationStore();
    // In `folder`, created with its parents when missing; without a folder the store works
    // in memory only. Loads at once.
    explicit ConversationStore(std::optional<std::filesystem::path> folder);
    ~ConversationStore() override;

    // Newest first by updatedAt; conversations updated at the same time keep their order.
    const std::vector<Conversation>& conversations() const { return conversations_; }
    // A copy of the conversation shown, written together with the list by every operation.
    // Absent only when the file held no conversations.
    const std::optional<Conversation>& currentConversation() const { return currentConversation_; }
    // The pane's choice of conversation; nothing is saved.
    void setCurrentConversation(std::optional<Conversation> conversation);

    // The file, or std::nullopt for a store in memory only.
    const std::optional<std::filesystem::path>& storagePath() const { return storagePath_; }

    // Reads the file (a regular file only: a FIFO or a device counts as unreadable); a
    // missing, unreadable or undecodable one gives one new, unsaved conversation. Never
    // writes the file.
    void load();
    // Writes conversations() in their order.
    void save();
    // A new empty conversation at the front, made current, saved.
    void createNew();
    // Removes the conversation (no such conversation is no error); when it was current, the
    // first remaining one becomes current; when none remain, a new one is made. Saved.
    void deleteConversation(const Uuid& id);
    // Appends to the current conversation, re-sorts and saves. With no conversation at all
    // a new one is made current first; otherwise dropped when there is no current
    // conversation or it is no longer in the list.
    void addMessage(ChatMessage message);
    // Appends to the conversation of that id, whether it is current or not, re-sorts and
    // saves. False, and nothing changes, when no conversation has that id.
    bool addMessage(ChatMessage message, const Uuid& conversationID);

signals:
    void conversationsChanged();
    void currentConversationChanged();

private:
    void assign(std::vector<Conversation> conversations, std::optional<Conversation> current);
    void startFresh();
    // Moves the file that could not be read out of the way; false when it is still there.
    bool moveAsideUnreadableFile();

    std::optional<std::filesystem::path> storagePath_;
    std::vector<Conversation> conversations_;
    std::optional<Conversation> currentConversation_;
    // Set while the file at storagePath_ holds something we could not read.
    std::optional<std::string> unreadableReason_;
};
