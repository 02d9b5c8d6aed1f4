/*
 * Stands in for a keyring with a map, so tests can fill or inspect the items directly. Each
 * operation checks `failure` before it touches the map, so a failing call changes nothing.
 */
#pragma once

#include "Platform/Keyring/SecretStore.h"

#include <map>
#include <string>
#include <utility>

// Secrets in memory, with the absent-item rules of the real store. Set `failure` to make
// every operation fail with it.
class FakeSecretStore final : public SecretStore {
public:
    std::map<std::pair<std::string, std::string>, QByteArray> items;
    // Stays in force for every call until the test clears it.
    std::optional<SecretStoreError> failure;

    Result<std::optional<QByteArray>, SecretStoreError> find(std::string_view service, std::string_view account) override
    {
        if (failure)
            return fail(*failure);
        const auto found = items.find({std::string(service), std::string(account)});
        // An absent item is a success holding an empty optional, not an error.
        if (found == items.end())
            return std::optional<QByteArray>{};
        return std::optional<QByteArray>{found->second};
    }
    Result<void, SecretStoreError> store(std::string_view service, std::string_view account, const QByteArray& bytes) override
    {
        if (failure)
            return fail(*failure);
        // Overwrites bytes already stored under the same pair.
        items[{std::string(service), std::string(account)}] = bytes;
        return {};
    }
    Result<void, SecretStoreError> erase(std::string_view service, std::string_view account) override
    {
        if (failure)
            return fail(*failure);
        // Erasing an absent item does nothing and still succeeds.
        items.erase({std::string(service), std::string(account)});
        return {};
    }
};
