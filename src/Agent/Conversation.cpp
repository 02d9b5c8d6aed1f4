/*
 * Builds a chat's title, its timestamps, the message history handed to the model and its JSON
 * form. Every append goes through the two-argument addMessage, which may take the title from the
 * message by way of leadingCharacters and then stamps updatedAt. apiMessages reads the same list
 * without changing it, so the stored chat keeps its system messages and its older ones.
 */
#include "Agent/Conversation.h"

#include "Agent/ChatDate.h"
#include "Document/Codec/JsonCodec.h"

#include <QString>
#include <QTextBoundaryFinder>

Conversation Conversation::make()
{
    const Date now = currentChatDate();
    Conversation conversation;
    conversation.id = Uuid::random();
    conversation.createdAt = now;
    conversation.updatedAt = now;
    return conversation;
}

void Conversation::addMessage(ChatMessage message, Date now)
{
    // Decided before the message is moved into the list, since its role and content are read here.
    const bool namesThis = title == untitled && message.role == ChatMessage::Role::user;
    if (namesThis)
        title = leadingCharacters(message.content, titleLength);
    messages.push_back(std::move(message));
    updatedAt = now;
}

void Conversation::addMessage(ChatMessage message) { addMessage(std::move(message), currentChatDate()); }

std::vector<std::map<std::string, std::string>> Conversation::apiMessages() const
{
    std::vector<const ChatMessage*> kept;
    for (const ChatMessage& message : messages) {
        if (message.role != ChatMessage::Role::system)
            kept.push_back(&message);
    }
    // With 25 kept messages and a limit of 20, first is 5. The comparison keeps the unsigned
    // subtraction from wrapping when there are fewer than 20.
    const std::size_t first = kept.size() > historyLength ? kept.size() - historyLength : 0;
    std::vector<std::map<std::string, std::string>> history;
    history.reserve(kept.size() - first);
    for (std::size_t i = first; i < kept.size(); ++i)
        history.push_back({{"role", std::string(rawValue(kept[i]->role))}, {"content", kept[i]->content}});
    return history;
}

std::string leadingCharacters(std::string_view text, std::size_t length)
{
    const QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
    std::size_t count = 0;
    qsizetype end = 0;
    while (count < length) {
        const qsizetype next = finder.toNextBoundary();
        // The text ran out before `length` clusters: for "abc" the boundaries are 1, 2, 3 and then
        // -1, so end stays 3 and the whole text is returned.
        if (next == -1)
            break;
        end = next;
        ++count;
    }
    return whole.left(end).toStdString();
}

Json toJson(const Conversation& conversation)
{
    JsonObjectWriter out;
    out.write("id", conversation.id);
    out.write("title", conversation.title);
    out.write("messages", conversation.messages);
    out.write("createdAt", ChatDate{conversation.createdAt});
    out.write("updatedAt", ChatDate{conversation.updatedAt});
    return out.take();
}

DecodeResult fromJson(const Json& json, Conversation& conversation)
{
    JsonObjectReader in(json);
    ChatDate createdAt;
    ChatDate updatedAt;
    in.required("id", conversation.id);
    in.required("title", conversation.title);
    in.required("messages", conversation.messages);
    in.required("createdAt", createdAt);
    in.required("updatedAt", updatedAt);
    // The dates pass through ChatDate in both directions, so toJson and fromJson must keep using
    // the same wrapper.
    conversation.createdAt = createdAt.value;
    conversation.updatedAt = updatedAt.value;
    return in.finish();
}
