// keyring_probe store <account> <value>: stores the value; exit status 0 on success.
// keyring_probe check <account> <value>: set, get and remove through the keyring, one
// line per operation on stdout: "set: ok", "get: absent", "remove: unavailable: <text>"...
#include "Ecosystem/KeyringStore.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

template <class T>
std::string outcome(const Result<T, KeyringError>& result)
{
    if (result)
        return "ok";
    return std::string(result.error().isKeyringUnavailable() ? "unavailable: " : "failed: ") + result.error().message();
}

std::string outcome(const Result<std::optional<QByteArray>, KeyringError>& result)
{
    if (result && !*result)
        return "absent";
    return outcome<std::optional<QByteArray>>(result);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const KeyringStore keyring;
    const std::string account = argv[2];
    const QByteArray value(argv[3]);
    if (std::strcmp(argv[1], "store") == 0)
        return keyring.set(account, value) ? 0 : 1;
    std::printf("set: %s\n", outcome(keyring.set(account, value)).c_str());
    std::printf("get: %s\n", outcome(keyring.get(account)).c_str());
    std::printf("remove: %s\n", outcome(keyring.remove(account)).c_str());
    return 0;
}
