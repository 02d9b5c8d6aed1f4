#pragma once

#include "Support/Result.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>

// One frame of the WebSocket wire format (version 13), as a client writes and reads it.
struct WebSocketFrame {
    enum OpCode : std::uint8_t { continuation = 0x0, text = 0x1, binary = 0x2, close = 0x8, ping = 0x9, pong = 0xA };
    // Close codes the client itself uses.
    static constexpr std::uint16_t closeNormal = 1000;
    static constexpr std::uint16_t closeProtocolError = 1002;
    static constexpr std::uint16_t closeNoStatus = 1005;
    static constexpr std::uint16_t closeTooBig = 1009;
    // The largest payload taken from a server; a longer frame ends the connection.
    static constexpr std::uint64_t maxPayload = 256ull << 20;

    bool final = true;
    OpCode opCode = text;
    QByteArray payload;

    bool isControl() const { return opCode >= close; }

    // A frame from the client: always masked with `mask`, as servers require.
    QByteArray encodeMasked(std::uint32_t mask) const;

    // A close frame's payload: the code (network order) and the UTF-8 reason.
    static QByteArray closePayload(std::uint16_t code, const QString& reason);
    // The code that answers a server's close frame with `payload`: its own code when an
    // endpoint may send it, 1000 when it has none (or names none, 1005), 1002 for a code no
    // endpoint may send (reserved, unassigned, below 1000) or a payload of one byte.
    static std::uint16_t closeAnswer(const QByteArray& payload);

    // Takes the first whole frame off the front of `buffer`; none while it is incomplete. A
    // frame that breaks the protocol (masked by the server, reserved bits or op codes, a
    // control frame fragmented or over 125 bytes, too long) is an error with the close
    // code to answer it with.
    struct Violation {
        std::uint16_t closeCode;
        std::string reason;
    };
    static Result<std::optional<WebSocketFrame>, Violation> takeFromServer(QByteArray& buffer);
};
