/*
 * Passes reads, writes and removals of secrets to a SecretStore and translates its errors into
 * KeychainError. Each call names the entry by the same service and the caller's account.
 */
#include "Ecosystem/KeychainStore.h"

#include "Platform/Keychain/LibsecretStore.h"

namespace {

KeychainError toKeychainError(const SecretStoreError& error)
{
    // Being unavailable carries only the detail; other failures also keep the store's error code.
    if (error.kind == SecretStoreError::Kind::unavailable)
        return KeychainError::unavailable(error.detail);
    return KeychainError::unexpected(error.code, error.detail);
}

}  // namespace

std::string KeychainStore::llmApiKeyAccount(std::string_view provider)
{
    // The provider is inserted unchanged: "demo" gives "llm.demo.apiKey". Changing this format
    // would leave keys stored under the old account names unfound.
    return "llm." + std::string(provider) + ".apiKey";
}

KeychainStore::KeychainStore() : KeychainStore(std::make_shared<LibsecretStore>()) {}

// Takes any SecretStore, so a caller can supply another one than the default LibsecretStore.
KeychainStore::KeychainStore(std::shared_ptr<SecretStore> secrets) : secrets_(std::move(secrets)) {}

Result<std::optional<QByteArray>, KeychainError> KeychainStore::get(std::string_view account) const
{
    return secrets_->find(service, account).map_error(toKeychainError);
}

Result<void, KeychainError> KeychainStore::set(std::string_view account, const QByteArray& data) const
{
    return secrets_->store(service, account, data).map_error(toKeychainError);
}

Result<void, KeychainError> KeychainStore::remove(std::string_view account) const
{
    return secrets_->erase(service, account).map_error(toKeychainError);
}
