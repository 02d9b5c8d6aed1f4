#pragma once

#include "Ecosystem/KeyringError.h"
#include "Support/Result.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class SecretStore;

// The application's secrets, kept in the desktop's Secret Service and nowhere else: one
// item per account under one service name. It knows nothing of what the bytes mean;
// callers encode and decode their own values. Operations block for one or two calls to
// the Secret Service and may be made from any thread.
class KeyringStore {
public:
    static constexpr std::string_view service = "tech.tarnwick.velnor.screen";
    // The online service's token (JSON).
    static constexpr std::string_view onlineTokenAccount = "velnor-online.oauth-token";
    // A language-model provider's API key (UTF-8): "llm.<provider>.apiKey".
    static std::string llmApiKeyAccount(std::string_view provider);

    // Over the desktop's Secret Service.
    KeyringStore();
    // Over another store (tests).
    explicit KeyringStore(std::shared_ptr<SecretStore> secrets);

    // The stored bytes, or std::nullopt when the account has no item.
    Result<std::optional<QByteArray>, KeyringError> get(std::string_view account) const;
    // Adds the item or replaces its bytes; on failure a previous item stays as it was.
    Result<void, KeyringError> set(std::string_view account, const QByteArray& data) const;
    // Removes the item; an account without one is not an error.
    Result<void, KeyringError> remove(std::string_view account) const;

private:
    std::shared_ptr<SecretStore> secrets_;
};
