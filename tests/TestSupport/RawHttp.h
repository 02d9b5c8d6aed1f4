#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A client on a plain socket, so that tests see and send exact bytes.
class RawClient {
public:
    explicit RawClient(std::uint16_t port, const std::string& address = "127.0.0.1");
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return descriptor_ >= 0 && connectError_ == 0; }
    int connectError() const { return connectError_; }   // errno of a failed connect

    void send(std::string_view bytes);
    // Sends what the socket takes; a closed or reset connection is not a failure here.
    void trySend(std::string_view bytes);
    void shutdownWrite();
    // Every byte until the server closes the connection, with the event loop running (the
    // main thread serves the routes that need it). Fails the test after 30 s.
    std::string receiveAll();
    // The same with the main thread blocked in the socket read.
    std::string receiveAllBlocking();
    // The server's end as the kernel's socket table writes it, "<local end> <remote end>".
    std::string serverEnds() const;

private:
    int descriptor_ = -1;
    int connectError_ = 0;
};

struct RawHttpReply {
    std::string raw;
    int status = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    nlohmann::json json() const;
    std::string header(std::string_view name) const;
};

// Waits, with the event loop running, until the server has read every byte these clients
// sent: the kernel holds none unread on the server's end of any of them (a connection the
// server has closed counts as read). Fails the test after 30 s.
void waitUntilServerRead(const std::vector<const RawClient*>& clients);

RawHttpReply parseReply(std::string raw);
// One request on a new connection, answered with the event loop running.
RawHttpReply sendRequest(std::uint16_t port, std::string_view request);
// "GET <path> HTTP/1.1" with a loopback Host.
RawHttpReply get(std::uint16_t port, std::string_view path);
