/*
 * Turns an error's code into the user's sentence, leaving `detail` out of it.
 */
#include "Ecosystem/KeyringError.h"

std::string KeyringError::message() const
{
    switch (code) {
    case Code::unexpectedStatus:
        return "Keyring operation failed with status " + std::to_string(status) + ".";
    case Code::keyringUnavailable:
        return "The keyring is unavailable: no unlocked Secret Service could be reached.";
    }
    // Reached only when `code` holds no declared enumerator.
    return {};
}
