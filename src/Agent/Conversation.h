#pragma once

#include "Agent/ChatMessage.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One chat with the language model, oldest message first.
struct Conversation {
    static constexpr std::string_view untitled = "New Conversation";
    // How many user-perceived characters of the first user message make the title.
    static constexpr std::size_t titleLength = 50;
    // How many of the latest messages go to the model.
    static constexpr std::size_t historyLength = 20;

    Uuid id;
    std::string title{untitled};
    std::vector<ChatMessage> messages;
    Date createdAt;
    Date updatedAt;  // of the last appended message; of creation until then

    // A fresh id, no messages, created and updated now.
    static Conversation make();

    // Appends the message and stamps updatedAt with `now`. The first user message names
    // an untitled conversation.
    void addMessage(ChatMessage message, Date now);
    void addMessage(ChatMessage message);

    // The recent history in the providers' shape: the last historyLength messages that
    // are not system messages, oldest first, each {"role": ..., "content": ...}.
    std::vector<std::map<std::string, std::string>> apiMessages() const;

    friend bool operator==(const Conversation&, const Conversation&) = default;
};

// At most `length` grapheme clusters of UTF-8 text, cut on a cluster boundary (an
// ill-formed sequence counts as one U+FFFD).
std::string leadingCharacters(std::string_view text, std::size_t length);

Json toJson(const Conversation& conversation);
DecodeResult fromJson(const Json& json, Conversation& conversation);
