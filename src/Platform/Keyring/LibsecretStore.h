#pragma once

#include "Platform/Keyring/SecretStore.h"

// The freedesktop Secret Service (gnome-keyring, KWallet's bridge, ...) through libsecret,
// in the default collection. There is never a plain-file fallback: without a reachable,
// unlocked service every operation fails with SecretStoreError::Kind::unavailable.
class LibsecretStore final : public SecretStore {
public:
    Result<std::optional<QByteArray>, SecretStoreError> find(std::string_view service,
                                                             std::string_view account) override;
    Result<void, SecretStoreError> store(std::string_view service, std::string_view account,
                                         const QByteArray& bytes) override;
    Result<void, SecretStoreError> erase(std::string_view service, std::string_view account) override;
};
