/*
 * Keeps the list of chats and the current one in step with each other and with one JSON file.
 * Changes are made on a copy of the list and handed to assign, which swaps in both members and
 * then signals what differs; the operations that edit chats call save afterwards. load picks
 * between the decoded file and one fresh chat. unreadableReason_ links loading to saving: while it
 * is set, save must first get the old file out of the way or write nothing.
 */
#include "Agent/ConversationStore.h"

#include "Document/Codec/JsonCodec.h"
#include "Support/Log.h"
#include "Support/RegularFile.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <system_error>

namespace {

const Log conversationStoreLog{"ConversationStore"};

QString qtPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

void sortNewestFirst(std::vector<Conversation>& conversations)
{
    // The stable sort is what keeps chats with equal updatedAt in their previous order.
    std::stable_sort(conversations.begin(), conversations.end(),
                     [](const Conversation& a, const Conversation& b) { return a.updatedAt > b.updatedAt; });
}

// Far beyond any history a person keeps, well short of what would stall the pane.
constexpr std::uintmax_t kMaxConversationsFileBytes = std::uintmax_t{64} << 20;

// The bytes of the file, std::nullopt when there is none, or why it could not be read. A
// FIFO or a device at the path is refused at once instead of waiting for a writer.
Result<std::optional<std::string>, std::string> readFile(const std::filesystem::path& path)
{
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as present and goes on to
    // the read instead of passing for a missing file.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return std::optional<std::string>();
    Result<std::string, RegularFileError> bytes = readRegularFile(path, kMaxConversationsFileBytes);
    if (!bytes)
        return fail(bytes.error().reason());
    return std::optional<std::string>(std::move(*bytes));
}

} // namespace

std::optional<std::filesystem::path> ConversationStore::standardFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return std::nullopt;
    return std::filesystem::path(data.toStdString()) / folderName;
}

ConversationStore::ConversationStore() : ConversationStore(standardFolder()) {}

ConversationStore::ConversationStore(std::optional<std::filesystem::path> folder)
{
    if (folder) {
        std::error_code ignored;
        // A folder that cannot be created is not fatal here: storagePath_ is still set, and a
        // later save logs its failure to write.
        std::filesystem::create_directories(*folder, ignored);
        storagePath_ = *folder / fileName;
    }
    load();
}

ConversationStore::~ConversationStore() = default;

void ConversationStore::setCurrentConversation(std::optional<Conversation> conversation)
{
    assign(conversations_, std::move(conversation));
}

void ConversationStore::assign(std::vector<Conversation> conversations, std::optional<Conversation> current)
{
    // Both comparisons must come before the moves, which overwrite the old values. Both members
    // are then replaced before either signal, so a slot never sees the new list beside the old
    // current conversation.
    const bool listChanged = conversations != conversations_;
    const bool currentChanged = current != currentConversation_;
    conversations_ = std::move(conversations);
    currentConversation_ = std::move(current);
    if (listChanged)
        emit conversationsChanged();
    if (currentChanged)
        emit currentConversationChanged();
}

void ConversationStore::startFresh()
{
    Conversation fresh = Conversation::make();
    // Nothing is saved here, so starting with no file leaves none behind until a change is saved.
    assign({fresh}, fresh);
}

void ConversationStore::load()
{
    if (!storagePath_)
        return startFresh();
    const auto bytes = readFile(*storagePath_);
    // Two layers: a failed result means the file could not be read, while a result holding an
    // empty optional means there is no file. The second is a normal first start and sets no
    // unreadableReason_.
    if (bytes && !*bytes)
        return startFresh();
    // Starts as a failure so that an unreadable file, which skips the decoding, takes the same
    // branch below as an undecodable one.
    Result<std::vector<Conversation>, CodecError> decoded = fail(CodecError{});
    if (bytes) {
        decoded = decodeDocument<std::vector<Conversation>>(**bytes);
    }
    if (!decoded) {
        // Only where the decoding stopped: the messages of some errors quote the file's text.
        unreadableReason_ = bytes ? "it does not decode at " + decoded.error().path : "it cannot be read: " + bytes.error();
        // The result can be ignored: if the move fails, unreadableReason_ stays set and save tries
        // again before it writes.
        moveAsideUnreadableFile();
        return startFresh();
    }
    sortNewestFirst(*decoded);
    std::optional<Conversation> current;
    if (!decoded->empty())
        current = decoded->front();
    assign(std::move(*decoded), std::move(current));
}

bool ConversationStore::moveAsideUnreadableFile()
{
    // Needs both storagePath_ and unreadableReason_ to be set, which load and save see to before
    // calling.
    const std::filesystem::path folder = storagePath_->parent_path();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // An earlier unreadable file of the same second is kept too.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        // The first try has no suffix; the second gives a name ending in "-2.json", and so on up
        // to "-100.json".
        const QString suffix = attempt == 1 ? QString() : QStringLiteral("-%1").arg(attempt);
        const std::string name = "conversations-unreadable-" + (stamp + suffix).toStdString() + ".json";
        const std::filesystem::path target = folder / name;
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(target, error)))
            continue;
        if (!QFile::rename(qtPath(*storagePath_), qtPath(target)))
            break;
        conversationStoreLog.info("{} could not be used ({}); moved aside as {}", fileName, *unreadableReason_, name);
        // Cleared only after the log line above has used it; from here on save may write to the
        // original path.
        unreadableReason_.reset();
        return true;
    }
    conversationStoreLog.error("{} could not be used ({}) and cannot be moved aside; changes stay in memory", fileName,
                 *unreadableReason_);
    return false;
}

void ConversationStore::save()
{
    if (!storagePath_)
        return;
    if (unreadableReason_ && !moveAsideUnreadableFile())
        return;
    const Result<std::string, CodecError> text = encodeJsonText(toJson(conversations_));
    if (!text) {
        conversationStoreLog.error("Could not encode the conversations: {}", text.error().description());
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target in commit. If opening or
    // writing fails, commit is not reached and the previous file stays as it was.
    QSaveFile file(qtPath(*storagePath_));
    if (!file.open(QIODevice::WriteOnly) || file.write(text->data(), static_cast<qint64>(text->size())) != static_cast<qint64>(text->size())
        || !file.commit()) {
        conversationStoreLog.error("Could not write {}: {}", storagePath_->string(), file.errorString().toStdString());
    }
}

void ConversationStore::createNew()
{
    Conversation fresh = Conversation::make();
    std::vector<Conversation> conversations = conversations_;
    conversations.insert(conversations.begin(), fresh);
    assign(std::move(conversations), std::move(fresh));
    save();
}

void ConversationStore::deleteConversation(const Uuid& id)
{
    std::vector<Conversation> conversations = conversations_;
    std::erase_if(conversations, [&](const Conversation& c) { return c.id == id; });
    std::optional<Conversation> current = currentConversation_;
    if (current && current->id == id) {
        current.reset();
        // With an empty list current stays absent for the moment, and createNew below fills it.
        if (!conversations.empty())
            current = conversations.front();
    }
    // Noted before the list is moved into assign, after which it can no longer be asked.
    const bool nothingLeft = conversations.empty();
    assign(std::move(conversations), std::move(current));
    if (nothingLeft)
        createNew();
    save();
}

void ConversationStore::addMessage(ChatMessage message)
{
    // A file holding no conversation leaves none current; the first message starts one
    // rather than being lost.
    if (!currentConversation_ && conversations_.empty()) {
        Conversation fresh = Conversation::make();
        // Not saved at this point; the overload called below saves once the message is in.
        assign({fresh}, fresh);
    }
    if (currentConversation_)
        (void)addMessage(std::move(message), currentConversation_->id);
}

bool ConversationStore::addMessage(ChatMessage message, const Uuid& conversationID)
{
    std::vector<Conversation> conversations = conversations_;
    const auto element = std::find_if(conversations.begin(), conversations.end(),
                                      [&](const Conversation& c) { return c.id == conversationID; });
    if (element == conversations.end())
        return false;
    element->addMessage(std::move(message));
    // Copied before sorting, because the sort moves the elements and the iterator would then point
    // at whichever chat landed in that place.
    const Conversation updated = *element;
    sortNewestFirst(conversations);
    std::optional<Conversation> current = currentConversation_;
    // conversationID may refer to the id inside currentConversation_, as it does when the other
    // overload calls, so it must not be read after assign replaces that member.
    if (current && current->id == conversationID)
        current = updated;
    assign(std::move(conversations), std::move(current));
    save();
    return true;
}
