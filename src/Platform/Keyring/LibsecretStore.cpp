#include "Platform/Keyring/LibsecretStore.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const SecretSchema kSchema = {
    "tech.tarnwick.velnor.GenericPassword",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Errors that mean there is no usable store at all, as opposed to a store that refused
// one request: the bus cannot be reached (GIO errors), nobody owns or can start the
// service, or the default collection is missing or locked and no prompt can open it.
bool meansUnavailable(const GError* error)
{
    if (error->domain == G_IO_ERROR)
        return true;
    if (error->domain == SECRET_ERROR)
        return error->code == SECRET_ERROR_IS_LOCKED || error->code == SECRET_ERROR_NO_SUCH_OBJECT;
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_DISCONNECTED:
        // Only the Secret Service's own methods are called: an unknown method or object
        // means the default collection does not exist (it could not be created unprompted).
        case G_DBUS_ERROR_UNKNOWN_METHOD:
        case G_DBUS_ERROR_UNKNOWN_OBJECT:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
        case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            return true;
        default:
            return false;
        }
    }
    return false;
}

// Takes ownership of the error.
SecretStoreError toStoreError(GError* error)
{
    SecretStoreError result;
    result.kind = meansUnavailable(error) ? SecretStoreError::Kind::unavailable : SecretStoreError::Kind::failed;
    result.code = error->code;
    result.detail = error->message ? error->message : "";
    g_error_free(error);
    return result;
}

struct ItemUnref {
    void operator()(SecretItem* item) const { g_object_unref(item); }
};
using ItemPointer = std::unique_ptr<SecretItem, ItemUnref>;

// Every item with these attributes, unlocked. libsecret answers a search in a locked
// collection whose unlock prompt cannot open (no display, no prompter) with the items
// still locked and no error; that is the locked-collection case, not "no item".
Result<std::vector<ItemPointer>, SecretStoreError> matchingItems(std::string_view service, std::string_view account,
                                                                 SecretSearchFlags extraFlags)
{
    GError* error = nullptr;
    SecretService* secrets = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error)
        return fail(toStoreError(error));
    const std::string serviceText(service);
    const std::string accountText(account);
    GHashTable* attributes = secret_attributes_build(&kSchema, "service", serviceText.c_str(), "account",
                                                     accountText.c_str(), nullptr);
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | extraFlags);
    GList* found = secret_service_search_sync(secrets, &kSchema, attributes, flags, nullptr, &error);
    g_hash_table_unref(attributes);
    g_object_unref(secrets);
    if (error)
        return fail(toStoreError(error));
    std::vector<ItemPointer> items;
    bool locked = false;
    for (GList* node = found; node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        locked = locked || secret_item_get_locked(item);
        items.emplace_back(item);
    }
    g_list_free(found);
    if (locked)
        return fail(SecretStoreError{SecretStoreError::Kind::unavailable, 0, "The keyring collection is locked."});
    return items;
}

}  // namespace

Result<std::optional<QByteArray>, SecretStoreError> LibsecretStore::find(std::string_view service,
                                                                         std::string_view account)
{
    auto items = matchingItems(service, account, SECRET_SEARCH_LOAD_SECRETS);
    if (!items)
        return fail(items.error());
    if (items->empty())
        return std::optional<QByteArray>{};
    SecretValue* value = secret_item_get_secret(items->front().get());
    if (!value)
        return fail(SecretStoreError{SecretStoreError::Kind::unavailable, 0, "The item's secret could not be loaded."});
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    QByteArray bytes(data, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return std::optional<QByteArray>{std::move(bytes)};
}

Result<void, SecretStoreError> LibsecretStore::store(std::string_view service, std::string_view account,
                                                     const QByteArray& bytes)
{
    const std::string serviceText(service);
    const std::string accountText(account);
    const std::string label = serviceText + "/" + accountText;
    SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream");
    GError* error = nullptr;
    // An item with the same attributes in the collection is replaced, not duplicated.
    secret_password_store_binary_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error,
                                      "service", serviceText.c_str(), "account", accountText.c_str(), nullptr);
    secret_value_unref(value);
    if (error)
        return fail(toStoreError(error));
    return {};
}

Result<void, SecretStoreError> LibsecretStore::erase(std::string_view service, std::string_view account)
{
    auto items = matchingItems(service, account, SECRET_SEARCH_NONE);
    if (!items)
        return fail(items.error());
    for (const ItemPointer& item : *items) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(item.get(), nullptr, &error) && error)
            return fail(toStoreError(error));
    }
    return {};
}
