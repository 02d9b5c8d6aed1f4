#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Who owns the other end of a loopback TCP connection. The kernel's socket tables
// (/proc/net/tcp and tcp6) list every socket with its owner's user id; the peer's socket is
// the one whose local end is our remote end and whose remote end is our local end.

// The owners listed in one table, keyed by "<local end> <remote end>" as the table writes
// them ("0100007F:D431" for 127.0.0.1:54321). Lines that are not socket lines are skipped.
std::map<std::string, std::uint32_t, std::less<>> socketOwners(std::string_view table);

// Looks peers up in one read of the tables, read again only when a connection is newer
// than the read. forget() drops the read, so that a later connection that happens to have
// the same ends is never judged by an old line.
class PeerOwners {
public:
    // The owner of the peer socket of the connected IPv4 socket `descriptor`; none when it
    // cannot be found (the peer has gone, or the tables cannot be read).
    std::optional<std::uint32_t> ownerOf(int descriptor);
    void forget() { owners_.clear(); }

private:
    std::map<std::string, std::uint32_t, std::less<>> owners_;
};
