#pragma once

#include "Support/Result.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <string_view>

// Why the desktop's secret store could not do what was asked.
struct SecretStoreError {
    // unavailable: no store to talk to (no session bus, no Secret Service, or a collection
    // that stays locked). failed: the store answered with an error of its own.
    enum class Kind { unavailable, failed };
    Kind kind = Kind::failed;
    int code = 0;        // the store's error code (failed)
    std::string detail;  // the store's own words; never holds a secret

    friend bool operator==(const SecretStoreError&, const SecretStoreError&) = default;
};

// Secrets filed by service and account. Items carry exactly these two attributes and
// the label "<service>/<account>"; the bytes are kept unchanged.
// Every operation blocks its caller until the store has answered; the store serialises
// concurrent callers itself.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The bytes of the item, or std::nullopt when there is none.
    virtual Result<std::optional<QByteArray>, SecretStoreError> find(std::string_view service,
                                                                     std::string_view account) = 0;
    // Adds the item, or replaces the bytes of the item with the same service and account.
    // On failure an existing item keeps its bytes.
    virtual Result<void, SecretStoreError> store(std::string_view service, std::string_view account,
                                                 const QByteArray& bytes) = 0;
    // Removes the item; no item is not an error. On failure the item stays.
    virtual Result<void, SecretStoreError> erase(std::string_view service, std::string_view account) = 0;
};
