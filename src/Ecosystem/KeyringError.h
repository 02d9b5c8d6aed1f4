#pragma once

#include <string>

// Why a keyring operation failed, with the text a caller shows the user.
struct KeyringError {
    // keyringUnavailable: no session bus, no Secret Service, or a collection that stays
    // locked. Nothing was read or written, and nothing was put anywhere else instead.
    enum class Code { unexpectedStatus, keyringUnavailable };
    Code code = Code::unexpectedStatus;
    int status = 0;      // unexpectedStatus: the Secret Service's (libsecret or D-Bus) error code
    std::string detail;  // what the Secret Service said, for logs; never holds a secret

    static KeyringError unexpected(int status, std::string detail = {}) { return {Code::unexpectedStatus, status, std::move(detail)}; }
    static KeyringError unavailable(std::string detail = {}) { return {Code::keyringUnavailable, 0, std::move(detail)}; }

    bool isKeyringUnavailable() const { return code == Code::keyringUnavailable; }
    std::string message() const;

    friend bool operator==(const KeyringError&, const KeyringError&) = default;
};
