/*
 * Forwards reads, writes and removals of secrets to a shared SecretStore, with errors mapped to
 * KeyringError on the way out. The store object is shared by pointer, so copies of that pointer
 * reach the same one.
 */
#include "Ecosystem/KeyringStore.h"

#include "Platform/Keyring/LibsecretStore.h"

namespace {

KeyringError toKeyringError(const SecretStoreError& error)
{
    // The store's code is dropped here, so `status` stays 0 for an unavailable keyring.
    if (error.kind == SecretStoreError::Kind::unavailable)
        return KeyringError::unavailable(error.detail);
    return KeyringError::unexpected(error.code, error.detail);
}

}  // namespace

std::string KeyringStore::llmApiKeyAccount(std::string_view provider)
{
    // The account name is the lookup key: a key saved for "demo" under "llm.demo.apiKey" is found
    // again only with the same spelling.
    return "llm." + std::string(provider) + ".apiKey";
}

KeyringStore::KeyringStore() : KeyringStore(std::make_shared<LibsecretStore>()) {}

KeyringStore::KeyringStore(std::shared_ptr<SecretStore> secrets) : secrets_(std::move(secrets)) {}

Result<std::optional<QByteArray>, KeyringError> KeyringStore::get(std::string_view account) const
{
    // Only the error side is converted; a successful result passes through map_error unchanged.
    return secrets_->find(service, account).map_error(toKeyringError);
}

Result<void, KeyringError> KeyringStore::set(std::string_view account, const QByteArray& data) const
{
    return secrets_->store(service, account, data).map_error(toKeyringError);
}

Result<void, KeyringError> KeyringStore::remove(std::string_view account) const
{
    return secrets_->erase(service, account).map_error(toKeyringError);
}
