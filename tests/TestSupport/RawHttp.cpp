/*
 * Talks HTTP to a server under test over a blocking IPv4 socket and splits the raw reply into its
 * parts. A request goes out through RawClient, the reply is gathered until the server closes the
 * connection, and parseReply() takes it apart. receiveAll() keeps the Qt event loop turning for
 * servers that answer on this thread, while receiveAllBlocking() does not. Whether the server has
 * read its input is found in the kernel's socket table.
 */
#include "TestSupport/RawHttp.h"

#include "TestSupport/WaitUntil.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

RawClient::RawClient(std::uint16_t port, const std::string& address)
{
    descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &target.sin_addr);
    if (::connect(descriptor_, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        connectError_ = errno;
    const int noDelay = 1;   // every send() leaves as a segment of its own
    ::setsockopt(descriptor_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
}

RawClient::~RawClient()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void RawClient::send(std::string_view bytes)
{
    std::size_t sent = 0;
    // The kernel may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL turns
    // a closed connection into an error instead of a SIGPIPE that would end the test process.
    while (sent < bytes.size()) {
        const ssize_t count = ::send(descriptor_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0) {
            ADD_FAILURE() << "send failed: " << std::strerror(errno);
            return;
        }
        sent += static_cast<std::size_t>(count);
    }
}

// One attempt without blocking: whatever does not fit the socket's buffer is dropped.
void RawClient::trySend(std::string_view bytes)
{
    ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Closes only the sending half, so the reply can still be received.
void RawClient::shutdownWrite()
{
    ::shutdown(descriptor_, SHUT_WR);
}

namespace {

std::string tableEnd(const sockaddr_in& address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X:%04X", address.sin_addr.s_addr, ntohs(address.sin_port));
    return text;
}

// Unread bytes of every IPv4 socket, keyed by its ends ("tx_queue:rx_queue" is the fifth column).
std::map<std::string, unsigned long> unreadBytes()
{
    std::map<std::string, unsigned long> unread;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);   // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        // The part after the colon is hexadecimal: "00000000:0000004E" means 78 unread bytes.
        if (fields >> slot >> local >> remote >> state >> queues && queues.find(':') != std::string::npos)
            unread[local + " " + remote] = std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return unread;
}

} // namespace

std::string RawClient::serverEnds() const
{
    sockaddr_in local{}, remote{};
    socklen_t size = sizeof local;
    ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&local), &size);
    size = sizeof remote;
    ::getpeername(descriptor_, reinterpret_cast<sockaddr*>(&remote), &size);
    // The client's remote end is the server's local one, so the two are swapped to match the
    // server's row.
    return tableEnd(remote) + " " + tableEnd(local);
}

void waitUntilServerRead(const std::vector<const RawClient*>& clients)
{
    const bool read = waitUntil([&] {
        // The table is read afresh on each poll.
        const auto unread = unreadBytes();
        for (const RawClient* client : clients) {
            const auto found = unread.find(client->serverEnds());
            if (found != unread.end() && found->second > 0)
                return false;
        }
        return true;
    });
    if (!read)
        ADD_FAILURE() << "the server did not read what was sent within 30 s";
}

std::string RawClient::receiveAll()
{
    std::string received;
    QEventLoop loop;
    QSocketNotifier notifier(descriptor_, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        char buffer[16384];
        const ssize_t count = ::recv(descriptor_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count > 0) {
            received.append(buffer, static_cast<std::size_t>(count));
            return;
        }
        // A wake-up with nothing to read is not the end of the connection.
        if (count < 0 && errno == EAGAIN)
            return;
        notifier.setEnabled(false);   // closed or reset
        loop.quit();
    });
    bool timedOut = false;
    // With `loop` as its context the timer dies with it, so the lambda cannot run after these
    // locals are gone.
    QTimer::singleShot(30'000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    EXPECT_FALSE(timedOut) << "the server did not close the connection; received: " << received;
    return received;
}

std::string RawClient::receiveAllBlocking()
{
    // Limits each recv() rather than the whole reply; one that runs out fails with EAGAIN.
    timeval limit{30, 0};
    ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string received;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::recv(descriptor_, buffer, sizeof buffer, 0);
        if (count > 0) {
            received.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        EXPECT_FALSE(count < 0 && errno == EAGAIN) << "the server did not close the connection";
        return received;
    }
}

nlohmann::json RawHttpReply::json() const
{
    // Parsing does not throw: a body that is not JSON gives a discarded value.
    return nlohmann::json::parse(body, nullptr, false);
}

// Matches the name's case exactly and returns the first hit; a missing header and an empty one
// look the same.
std::string RawHttpReply::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (key == name)
            return value;
    }
    return {};
}

RawHttpReply parseReply(std::string raw)
{
    RawHttpReply reply;
    reply.raw = std::move(raw);
    const std::size_t headEnd = reply.raw.find("\r\n\r\n");
    // Without the blank line that ends the head, only `raw` is filled and the status stays 0.
    if (headEnd == std::string::npos)
        return reply;
    const std::string head = reply.raw.substr(0, headEnd);
    reply.body = reply.raw.substr(headEnd + 4);
    std::size_t lineStart = 0;
    bool first = true;
    while (lineStart <= head.size()) {
        // The last line has no line break within `head`, so npos is cut to the head's size, and
        // the next start lies past it and ends the loop.
        const std::size_t lineEnd = std::min(head.find("\r\n", lineStart), head.size());
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        if (first) {
            // "HTTP/1.1 200 OK"
            const std::size_t space = line.find(' ');
            // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, giving status 404 and the
            // reason "Not Found".
            const std::size_t second = line.find(' ', space + 1);
            reply.status = std::stoi(line.substr(space + 1, second - space - 1));
            reply.reason = line.substr(second + 1);
            first = false;
        } else if (const std::size_t colon = line.find(": "); colon != std::string::npos) {
            reply.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        }
        lineStart = lineEnd + 2;
    }
    return reply;
}

RawHttpReply sendRequest(std::uint16_t port, std::string_view request)
{
    RawClient client(port);
    EXPECT_TRUE(client.connected());
    client.send(request);
    // Returns only once the server has closed the connection, so it suits servers that close after
    // replying.
    return parseReply(client.receiveAll());
}

RawHttpReply get(std::uint16_t port, std::string_view path)
{
    return sendRequest(port, "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}
