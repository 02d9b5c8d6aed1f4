#include "Network/PeerOwner.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The address as the tables print it: the 32-bit word in memory order, then the port.
std::string tableEnd(const sockaddr_in& address)
{
    return fmt::format("{:08X}:{:04X}", address.sin_addr.s_addr, ntohs(address.sin_port));
}

// The same end as an IPv4-mapped IPv6 address (::ffff:a.b.c.d), as the tcp6 table has it.
std::string tableEnd6(const sockaddr_in& address)
{
    return fmt::format("0000000000000000{:08X}{:08X}:{:04X}", htonl(0x0000FFFF), address.sin_addr.s_addr,
                       ntohs(address.sin_port));
}

std::string fileText(const char* path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(" \t", at)) != std::string_view::npos) {
        const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
        found.push_back(line.substr(at, end - at));
        at = end;
    }
    return found;
}

} // namespace

std::map<std::string, std::uint32_t, std::less<>> socketOwners(std::string_view table)
{
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
    constexpr std::size_t kLocal = 1, kRemote = 2, kUid = 7;
    std::map<std::string, std::uint32_t, std::less<>> owners;
    std::size_t at = 0;
    while (at < table.size()) {
        const std::size_t end = std::min(table.find('\n', at), table.size());
        const std::vector<std::string_view> line = fields(table.substr(at, end - at));
        at = end + 1;
        if (line.size() <= kUid || line[kLocal].find(':') == std::string_view::npos)
            continue;
        std::uint32_t uid = 0;
        const std::string_view text = line[kUid];
        const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
        if (error == std::errc{} && last == text.data() + text.size())
            owners.emplace(fmt::format("{} {}", line[kLocal], line[kRemote]), uid);
    }
    return owners;
}

std::optional<std::uint32_t> PeerOwners::ownerOf(int descriptor)
{
    sockaddr_in ours{};
    sockaddr_in theirs{};
    socklen_t oursLength = sizeof ours;
    socklen_t theirsLength = sizeof theirs;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&ours), &oursLength) != 0
        || ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&theirs), &theirsLength) != 0
        || ours.sin_family != AF_INET || theirs.sin_family != AF_INET)
        return std::nullopt;
    // Their socket's local end is our remote end.
    const std::string keys[] = {tableEnd(theirs) + ' ' + tableEnd(ours), tableEnd6(theirs) + ' ' + tableEnd6(ours)};
    const auto find = [&]() -> std::optional<std::uint32_t> {
        for (const std::string& key : keys)
            if (const auto found = owners_.find(key); found != owners_.end())
                return found->second;
        return std::nullopt;
    };
    if (const std::optional<std::uint32_t> owner = find())
        return owner;
    owners_ = socketOwners(fileText("/proc/net/tcp"));
    owners_.merge(socketOwners(fileText("/proc/net/tcp6")));
    return find();
}
