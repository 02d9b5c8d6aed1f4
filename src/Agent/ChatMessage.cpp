/*
 * Makes chat messages and tool results with fresh ids and turns them to and from the chat file's
 * JSON. Each reader must name the same keys as its writer: a required key renamed on one side
 * alone makes saved chats fail to load.
 */
#include "Agent/ChatMessage.h"

#include "Agent/ChatDate.h"
#include "Document/Codec/JsonCodec.h"

ToolCallResult ToolCallResult::make(std::string toolName, bool success, std::string summary)
{
    return {Uuid::random(), std::move(toolName), success, std::move(summary)};
}

ChatMessage ChatMessage::make(Role role, std::string content, std::optional<std::vector<ToolCallResult>> toolCalls)
{
    return {Uuid::random(), role, std::move(content), currentChatDate(), std::move(toolCalls)};
}

Json toJson(const ToolCallResult& result)
{
    JsonObjectWriter out;
    out.write("id", result.id);
    out.write("toolName", result.toolName);
    out.write("success", result.success);
    out.write("summary", result.summary);
    return out.take();
}

DecodeResult fromJson(const Json& json, ToolCallResult& result)
{
    // The single reads are not checked here; finish() gives the verdict on all of them.
    JsonObjectReader in(json);
    in.required("id", result.id);
    in.required("toolName", result.toolName);
    in.required("success", result.success);
    in.required("summary", result.summary);
    return in.finish();
}

Json toJson(const ChatMessage& message)
{
    JsonObjectWriter out;
    out.write("id", message.id);
    out.write("role", message.role);
    out.write("content", message.content);
    // The ChatDate wrapper selects the form in seconds since 2001 for the timestamp.
    out.write("timestamp", ChatDate{message.timestamp});
    out.write("toolCalls", message.toolCalls);
    return out.take();
}

DecodeResult fromJson(const Json& json, ChatMessage& message)
{
    JsonObjectReader in(json);
    ChatDate timestamp;
    in.required("id", message.id);
    in.required("role", message.role);
    in.required("content", message.content);
    in.required("timestamp", timestamp);
    // Only this key may be missing; null counts as missing, as everywhere in the codec.
    in.optional("toolCalls", message.toolCalls);
    // Copied before finish() gives its verdict, so after a failure the message may be partly
    // changed and is not to be used.
    message.timestamp = timestamp.value;
    return in.finish();
}
