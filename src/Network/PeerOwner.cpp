#include "Network/PeerOwner.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The kernel's state of a request socket not yet accepted; not in the C library's list.
constexpr std::uint8_t kNewSynReceived = 12;

// Whether a socket in this state is a live one with an owner of its own: not a listener,
// not a closed socket waiting out its time (listed as root's), not a half-open request.
bool hasOwner(std::uint8_t state)
{
    return state != TCP_TIME_WAIT && state != TCP_LISTEN && state != TCP_CLOSE && state != kNewSynReceived;
}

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
    constexpr std::size_t kLocal = 1, kRemote = 2, kState = 3, kUid = 7;
    std::map<std::string, std::uint32_t, std::less<>> owners;
    std::size_t at = 0;
    while (at < table.size()) {
        const std::size_t end = std::min(table.find('\n', at), table.size());
        const std::vector<std::string_view> line = fields(table.substr(at, end - at));
        at = end + 1;
        if (line.size() <= kUid || line[kLocal].find(':') == std::string_view::npos)
            continue;
        unsigned state = 0;
        const std::string_view stateText = line[kState];
        if (std::from_chars(stateText.data(), stateText.data() + stateText.size(), state, 16).ec != std::errc{}
            || !hasOwner(static_cast<std::uint8_t>(state)))
            continue;
        std::uint32_t uid = 0;
        const std::string_view text = line[kUid];
        const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
        if (error == std::errc{} && last == text.data() + text.size())
            owners.emplace(fmt::format("{} {}", line[kLocal], line[kRemote]), uid);
    }
    return owners;
}

PeerOwners::PeerOwners()
{
    if (const int descriptor = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG); descriptor >= 0)
        diagnostics_.emplace(descriptor);
}

void PeerOwners::useTables()
{
    diagnostics_.reset();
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
    if (diagnostics_ && !diagnosticsWork_) {
        // Where the kernel lacks the TCP diagnostics it says "no such socket" too: it must
        // first find our own end, which certainly exists.
        const Answer own = askKernel(theirs, ours);
        diagnosticsWork_ = own.answered && own.owner.has_value();
        if (!diagnosticsWork_)
            diagnostics_.reset();
    }
    if (diagnostics_) {
        if (const Answer answer = askKernel(ours, theirs); answer.answered)
            return answer.owner;
        diagnostics_.reset();   // not answered after all: the tables from now on
    }
    return fromTables(ours, theirs);
}

// One exact look-up of the socket whose local end is theirs and whose remote end is ours.
// The kernel answers within the send, so the answer is read without waiting.
PeerOwners::Answer PeerOwners::askKernel(const sockaddr_in& ours, const sockaddr_in& theirs)
{
    struct {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = ++sequence_;
    request.body.sdiag_family = AF_INET;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0U;
    request.body.id.idiag_sport = theirs.sin_port;
    request.body.id.idiag_dport = ours.sin_port;
    request.body.id.idiag_src[0] = theirs.sin_addr.s_addr;
    request.body.id.idiag_dst[0] = ours.sin_addr.s_addr;
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diagnostics_->get(), &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel)
        != static_cast<ssize_t>(sizeof request))
        return {};
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        const ssize_t length = ::recv(diagnostics_->get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (length <= 0)
            return {};
        auto remaining = static_cast<unsigned>(length);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            if (message->nlmsg_seq != sequence_)
                continue;   // the answer to an earlier request that was never read
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                // No such socket: the peer has gone. Any other error: the kernel cannot say.
                return error->error == -ENOENT ? Answer{true, std::nullopt} : Answer{};
            }
            if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY
                || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                return {};
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
            // Found by its ends as a live socket, never a listener that took the look-up.
            const bool peer = found->id.idiag_sport == theirs.sin_port && found->id.idiag_dport == ours.sin_port
                && hasOwner(found->idiag_state);
            return Answer{true, peer ? std::optional(found->idiag_uid) : std::nullopt};
        }
    }
}

std::optional<std::uint32_t> PeerOwners::fromTables(const sockaddr_in& ours, const sockaddr_in& theirs)
{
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
    if (tablesRead_)
        return std::nullopt;   // read after this connection was accepted: its peer has gone
    owners_ = socketOwners(fileText("/proc/net/tcp"));
    owners_.merge(socketOwners(fileText("/proc/net/tcp6")));
    tablesRead_ = true;
    return find();
}
