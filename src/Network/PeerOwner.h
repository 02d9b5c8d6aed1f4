#pragma once

#include "Support/FileDescriptor.h"

#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Who owns the other end of a loopback TCP connection. The peer's socket is the one whose
// local end is our remote end and whose remote end is our local end; the kernel knows its
// owner's user id. Only a live socket has an owner: one already closed and waiting out
// its time (TIME_WAIT, which the kernel lists as root's) has none.

// The owners listed in one of the kernel's socket tables (/proc/net/tcp or tcp6), keyed by
// "<local end> <remote end>" as the table writes them ("0100007F:D431" for 127.0.0.1:54321).
// Lines that are not socket lines, and sockets in TIME_WAIT, are skipped.
std::map<std::string, std::uint32_t, std::less<>> socketOwners(std::string_view table);

// Looks peers up one at a time through the kernel's socket diagnostics (one netlink round
// trip each, whatever the number of sockets). Where that is not available, falls back on
// the socket tables, read at most once between two calls of forget(): the caller forgets
// before each batch of connections and asks only about connections accepted before the
// read, so that a peer missing from it has gone, and a later connection with the same
// ends is never judged by an old line.
class PeerOwners {
public:
    PeerOwners();

    // The owner of the peer socket of the connected IPv4 socket `descriptor`; none when it
    // cannot be found (the peer has gone, or neither the kernel nor its tables answer).
    std::optional<std::uint32_t> ownerOf(int descriptor);
    void forget()
    {
        owners_.clear();
        tablesRead_ = false;
    }

    // The tables even where the diagnostics answer (tests of the fallback).
    void useTables();

private:
    struct Answer {
        bool answered = false;   // false: the diagnostics failed, try the tables
        std::optional<std::uint32_t> owner;
    };
    Answer askKernel(const sockaddr_in& ours, const sockaddr_in& theirs);
    std::optional<std::uint32_t> fromTables(const sockaddr_in& ours, const sockaddr_in& theirs);

    std::optional<FileDescriptor> diagnostics_;   // none: the tables are read
    bool diagnosticsWork_ = false;                // found a socket once
    std::uint32_t sequence_ = 0;
    std::map<std::string, std::uint32_t, std::less<>> owners_;
    bool tablesRead_ = false;
};
