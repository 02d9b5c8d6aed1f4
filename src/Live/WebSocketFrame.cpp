/*
 * Converts between WebSocketFrame and its bytes on the wire. encodeMasked() writes a client's
 * frame as header, mask and masked payload, while takeFromServer() reads unmasked frames off the
 * front of a buffer that the caller keeps filling. closePayload() and closeAnswer() supply the
 * contents of close frames. Numbers longer than a byte are big-endian in both directions.
 */
#include "Live/WebSocketFrame.h"

#include <QString>

namespace {

constexpr std::uint8_t kFinalBit = 0x80;
constexpr std::uint8_t kReservedBits = 0x70;
constexpr std::uint8_t kMaskBit = 0x80;
// Lengths up to 125 stand in the second header byte itself; 126 and 127 there announce a length in
// the next 2 or 8 bytes.
constexpr std::uint8_t kLength16 = 126;
constexpr std::uint8_t kLength64 = 127;
constexpr std::uint64_t kMaxControlPayload = 125;

void appendBigEndian(QByteArray& out, std::uint64_t value, int bytes)
{
    // Highest byte first: 1000 in 2 bytes is 0x03 (shift 8), then 0xE8 (shift 0).
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

std::uint64_t readBigEndian(const QByteArray& in, qsizetype at, int bytes)
{
    std::uint64_t value = 0;
    // char may be signed; without the cast a byte such as 0xE8 would be sign-extended and
    // overwrite the higher bits.
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(in[at + i]);
    return value;
}

bool isKnownOpCode(std::uint8_t code)
{
    using Op = WebSocketFrame::OpCode;
    for (const Op known : {Op::continuation, Op::text, Op::binary, Op::close, Op::ping, Op::pong})
        if (code == known)
            return true;
    return false;
}

}   // namespace

QByteArray WebSocketFrame::encodeMasked(std::uint32_t mask) const
{
    QByteArray out;
    // The longest header takes 14 bytes: 2 fixed, 8 of length and 4 of mask.
    out.reserve(payload.size() + 14);
    out.append(static_cast<char>((final ? kFinalBit : 0) | opCode));
    const auto length = static_cast<std::uint64_t>(payload.size());
    // The shortest form that fits is used: 125 gives 0xFD, 300 gives 0xFE 0x01 0x2C, and 65536
    // gives 0xFF and eight length bytes.
    if (length < kLength16) {
        out.append(static_cast<char>(kMaskBit | length));
    } else if (length <= 0xFFFF) {
        out.append(static_cast<char>(kMaskBit | kLength16));
        appendBigEndian(out, length, 2);
    } else {
        out.append(static_cast<char>(kMaskBit | kLength64));
        appendBigEndian(out, length, 8);
    }
    appendBigEndian(out, mask, 4);
    // The key bytes must stand in the order in which the mask was just written, because the server
    // undoes the XOR with those four bytes.
    const char key[4] = {static_cast<char>(mask >> 24), static_cast<char>(mask >> 16), static_cast<char>(mask >> 8),
                         static_cast<char>(mask)};
    for (qsizetype i = 0; i < payload.size(); ++i)
        out.append(static_cast<char>(payload[i] ^ key[i % 4]));
    return out;
}

QByteArray WebSocketFrame::closePayload(std::uint16_t code, const QString& reason)
{
    QByteArray payload;
    appendBigEndian(payload, code, 2);
    // At most 123 bytes of reason follow the 2 of the code, which keeps the payload within the 125
    // a control frame may hold.
    payload.append(reason.toUtf8().left(static_cast<qsizetype>(kMaxControlPayload - 2)));
    return payload;
}

std::uint16_t WebSocketFrame::closeAnswer(const QByteArray& payload)
{
    if (payload.isEmpty())
        return closeNormal;
    if (payload.size() == 1)
        return closeProtocolError;
    const auto code =
        static_cast<std::uint16_t>((static_cast<std::uint8_t>(payload[0]) << 8) | static_cast<std::uint8_t>(payload[1]));
    if (code == closeNoStatus)
        return closeNormal;
    // The registered codes an endpoint may send, and those left to applications; 1004,
    // 1005, 1006 and 1015 never go on the wire.
    const bool sendable = (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014)
                          || (code >= 3000 && code <= 4999);
    return sendable ? code : closeProtocolError;
}

Result<std::optional<WebSocketFrame>, WebSocketFrame::Violation> WebSocketFrame::takeFromServer(QByteArray& buffer)
{
    // An empty result leaves the buffer untouched, so the same frame is parsed again from its
    // start once more bytes are there.
    if (buffer.size() < 2)
        return std::nullopt;
    const auto first = static_cast<std::uint8_t>(buffer[0]);
    const auto second = static_cast<std::uint8_t>(buffer[1]);
    const std::uint8_t code = first & 0x0F;
    if ((first & kReservedBits) != 0)
        return fail(Violation{closeProtocolError, "reserved bits set"});
    if (!isKnownOpCode(code))
        return fail(Violation{closeProtocolError, "unknown op code"});
    if ((second & kMaskBit) != 0)
        return fail(Violation{closeProtocolError, "masked frame from the server"});
    qsizetype headerSize = 2;
    std::uint64_t length = second & 0x7F;
    if (length == kLength16 || length == kLength64) {
        const int bytes = length == kLength16 ? 2 : 8;
        if (buffer.size() < 2 + bytes)
            return std::nullopt;
        // For example, a second byte of 126 followed by 0x01 0x2C gives a length of 300 and a
        // header of 4 bytes.
        length = readBigEndian(buffer, 2, bytes);
        headerSize += bytes;
    }
    WebSocketFrame frame;
    frame.final = (first & kFinalBit) != 0;
    frame.opCode = static_cast<OpCode>(code);
    if (frame.isControl() && (!frame.final || length > kMaxControlPayload))
        return fail(Violation{closeProtocolError, "fragmented or long control frame"});
    // Tested on the header alone, before waiting for the payload, and before the length is cast to
    // the signed qsizetype, where a huge value could turn negative.
    if (length > maxPayload)
        return fail(Violation{closeTooBig, "frame too long"});
    if (static_cast<std::uint64_t>(buffer.size() - headerSize) < length)
        return std::nullopt;
    frame.payload = buffer.mid(headerSize, static_cast<qsizetype>(length));
    // Header and payload go together, so the next frame starts at index 0.
    buffer.remove(0, headerSize + static_cast<qsizetype>(length));
    return frame;
}
