/*
 * Plays the server end of a WebSocket over a plain TCP socket. Arriving bytes gather in one
 * buffer: the upgrade request is cut off its front and answered first, and whatever follows stays
 * there until nextFrame takes it out as frames. Reading is driven by Qt signals, so the waiting
 * methods depend on events being processed while they wait. The request, the buffer and the
 * end-of-stream flag are never reset, so one peer serves one connection.
 */
#include "Live/RawWebSocketPeer.h"

#include "TestSupport/WaitUntil.h"

#include <QCryptographicHash>
#include <QTcpSocket>

RawWebSocketPeer::RawWebSocketPeer() : answer(&RawWebSocketPeer::rightAnswer)
{
    // Port 0 lets the system pick a free port, which url() then reads back from the server.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
        socket_ = server_.nextPendingConnection();
        QObject::connect(socket_, &QTcpSocket::readyRead, this, &RawWebSocketPeer::readIncoming);
        QObject::connect(socket_, &QTcpSocket::disconnected, this, [this] { endOfStream_ = true; });
    });
}

QUrl RawWebSocketPeer::url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server_.serverPort())); }

// Follows the WebSocket standard: the key as sent, joined to the standard's fixed string, is
// hashed with SHA-1 and returned in Base64.
QByteArray RawWebSocketPeer::rightAnswer(const QByteArray& key)
{
    const QByteArray accept =
        QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept
           + "\r\n\r\n";
}

void RawWebSocketPeer::readIncoming()
{
    received_ += socket_->readAll();
    // Once the request is complete, new bytes are only stored, for nextFrame to read.
    if (!request_.isEmpty())
        return;
    // The request may arrive in pieces, so nothing is taken before the blank line that ends it.
    const qsizetype end = received_.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    request_ = received_.left(end + 4);
    received_.remove(0, end + 4);
    QByteArray key;
    // Only the header name is matched in lower case. The key is cut from the untouched line
    // because Base64 depends on case, and trimming removes the trailing carriage return.
    for (const QByteArray& line : request_.split('\n'))
        if (line.toLower().startsWith("sec-websocket-key:"))
            key = line.mid(line.indexOf(':') + 1).trimmed();
    socket_->write(answer(key) + afterAnswer);
}

bool RawWebSocketPeer::waitForRequest()
{
    return waitUntil([this] { return !request_.isEmpty(); });
}

// Needs a connected client, since socket_ is null until then; waitForRequest makes sure of it.
void RawWebSocketPeer::sendRaw(const QByteArray& bytes) { socket_->write(bytes); }

void RawWebSocketPeer::sendFrame(std::uint8_t opCode, const QByteArray& payload, bool final)
{
    QByteArray frame;
    frame.append(static_cast<char>((final ? 0x80 : 0) | opCode));
    const qsizetype length = payload.size();
    // Lengths up to 125 fit in the second byte. From 126 to 65535 that byte is 126 and two bytes
    // follow, so 200 is sent as 126, 0x00, 0xC8. Longer payloads use 127 and eight bytes, highest
    // first.
    if (length < 126) {
        frame.append(static_cast<char>(length));
    } else if (length <= 0xFFFF) {
        frame.append(static_cast<char>(126));
        frame.append(static_cast<char>(length >> 8)).append(static_cast<char>(length));
    } else {
        frame.append(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(static_cast<char>(static_cast<std::uint64_t>(length) >> shift));
    }
    sendRaw(frame + payload);
}

QByteArray RawWebSocketPeer::closePayload(std::uint16_t code, const QByteArray& reason)
{
    QByteArray payload;
    // The code goes out high byte first: 1001 is 0x03E9 and becomes 0x03, 0xE9.
    payload.append(static_cast<char>(code >> 8)).append(static_cast<char>(code));
    return payload + reason;
}

std::optional<RawWebSocketPeer::Frame> RawWebSocketPeer::nextFrame()
{
    std::optional<Frame> frame;
    const auto take = [&] {
        if (received_.size() < 2)
            return false;
        const auto first = static_cast<std::uint8_t>(received_[0]);
        const auto second = static_cast<std::uint8_t>(received_[1]);
        const bool masked = (second & 0x80) != 0;
        qsizetype at = 2;
        std::uint64_t length = second & 0x7F;
        if (length >= 126) {
            const int bytes = length == 126 ? 2 : 8;
            if (received_.size() < at + bytes)
                return false;
            length = 0;
            // Each byte is made unsigned before it is joined in; a plain char such as 0xC8 could
            // be negative and would set all the higher bits.
            for (int i = 0; i < bytes; ++i)
                length = (length << 8) | static_cast<std::uint8_t>(received_[at + i]);
            at += bytes;
        }
        const QByteArray key = masked ? received_.mid(at, 4) : QByteArray(4, '\0');
        at += masked ? 4 : 0;
        if (static_cast<std::uint64_t>(received_.size() - at) < length)
            return false;
        QByteArray payload = received_.mid(at, static_cast<qsizetype>(length));
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(payload[i] ^ key[i % 4]);
        received_.remove(0, at + static_cast<qsizetype>(length));
        frame = Frame{(first & 0x80) != 0, static_cast<std::uint8_t>(first & 0x0F), masked, payload};
        return true;
    };
    // The buffer is tried before the end-of-stream flag, so a frame that came just before the
    // client hung up is still returned. With no frame left, the flag ends the wait early.
    waitUntil([&] { return take() || endOfStream_; });
    return frame;
}

// The very next frame has to be the pong. If the client sent anything else first, that frame is
// used up and the result is false, so a success also shows that nothing else was waiting.
bool RawWebSocketPeer::roundTrip(const QByteArray& token)
{
    sendFrame(0x9, token);
    const std::optional<Frame> pong = nextFrame();
    return pong && pong->opCode == 0xA && pong->payload == token;
}

bool RawWebSocketPeer::waitForEndOfStream()
{
    return waitUntil([this] { return endOfStream_; });
}

void RawWebSocketPeer::endConnection() { socket_->disconnectFromHost(); }
