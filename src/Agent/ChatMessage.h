#pragma once

#include "Document/Codec/Json.h"
#include "Document/Uuid.h"
#include "Math/RawValue.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The outcome of one tool call of the language model, as it went back to the model.
struct ToolCallResult {
    Uuid id;               // ours, fresh per result; not the provider's call identifier
    std::string toolName;  // as the model called it
    bool success = false;
    std::string summary;   // the text the model received

    static ToolCallResult make(std::string toolName, bool success, std::string summary);

    friend bool operator==(const ToolCallResult&, const ToolCallResult&) = default;
};

// One entry of a conversation, as shown and as sent to the model.
struct ChatMessage {
    enum class Role { system, user, assistant, tool };

    Uuid id;
    Role role = Role::user;
    std::string content;
    Date timestamp;
    std::optional<std::vector<ToolCallResult>> toolCalls;  // absent for messages without tool calls

    // A fresh id, stamped now.
    static ChatMessage make(Role role, std::string content,
                            std::optional<std::vector<ToolCallResult>> toolCalls = std::nullopt);

    friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

template <>
struct RawValueNames<ChatMessage::Role> {
    static constexpr std::array<std::string_view, 4> names{"system", "user", "assistant", "tool"};
    static constexpr std::string_view typeName = "Role";
};

// The chat file's form: keys as named in the structs, dates as seconds since the
// reference date (ChatDate.h).
Json toJson(const ToolCallResult& result);
DecodeResult fromJson(const Json& json, ToolCallResult& result);
Json toJson(const ChatMessage& message);
DecodeResult fromJson(const Json& json, ChatMessage& message);
