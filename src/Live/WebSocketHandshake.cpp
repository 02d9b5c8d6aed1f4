/*
 * Writes the HTTP request that asks a server to switch to WebSocket, and judges the answer. The
 * constructor draws the key and builds the request once; takeResponse() is then called with the
 * growing input until the blank line is there. It removes the head, leaving any first frames in
 * the buffer, and checks status, headers and the accept value derived from the same key.
 */
#include "Live/WebSocketHandshake.h"

#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>
#include <QUrl>

namespace {

constexpr char kAcceptSuffix[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

QByteArray randomKey()
{
    QByteArray bytes(16, '\0');
    // The count is in 32-bit values: four of them fill the 16 bytes, which become 24 characters of
    // Base64.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return bytes.toBase64();
}

// The value of the header `name` (case-insensitive) among the head's lines; null when absent.
QByteArray headerValue(const QList<QByteArray>& lines, const QByteArray& name)
{
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        // A line without a colon or with nothing before it is skipped. Trimming the value also
        // removes the '\r' that splitting at '\n' leaves behind.
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

bool hasToken(const QByteArray& value, const QByteArray& token)
{
    // The value may be a list: "keep-alive, Upgrade" contains the token "upgrade".
    for (const QByteArray& part : value.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}   // namespace

WebSocketHandshake::WebSocketHandshake(const QUrl& url) : key_(randomKey())
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += "?" + url.query(QUrl::FullyEncoded).toUtf8();
    const QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // An IPv6 address needs brackets to keep its colons apart from the port's: "::1" with port
    // 8080 becomes "[::1]:8080".
    const QByteArray authority = (host.contains(':') ? "[" + host + "]" : host) + ":" + QByteArray::number(url.port(80));
    request_ = "GET " + target + " HTTP/1.1\r\nHost: " + authority
               + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key_
               + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

QByteArray WebSocketHandshake::acceptFor(const QByteArray& key)
{
    // The key is hashed as its Base64 text, not decoded first, and the raw digest is what gets
    // encoded.
    return QCryptographicHash::hash(key + kAcceptSuffix, QCryptographicHash::Sha1).toBase64();
}

Result<bool, std::string> WebSocketHandshake::takeResponse(QByteArray& received) const
{
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) {
        // The limit applies only while the blank line has not come; up to it, the caller is told
        // to wait.
        if (received.size() > maxResponseHead)
            return fail(std::string("The server's answer to the WebSocket upgrade is too long"));
        return false;
    }
    const QList<QByteArray> lines = received.left(end).split('\n');
    received.remove(0, end + 4);
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    // Only the version prefix and the code count, so the wording after "101" is free.
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.") || status[1] != "101")
        return fail("The server refused the WebSocket upgrade: " + lines.value(0).trimmed().toStdString());
    if (headerValue(lines, "Upgrade").compare("websocket", Qt::CaseInsensitive) != 0
        || !hasToken(headerValue(lines, "Connection"), "upgrade"))
        return fail(std::string("The server did not switch to the WebSocket protocol"));
    // Base64 is case-sensitive, hence the exact comparison; a missing header yields an empty value
    // and fails too.
    if (headerValue(lines, "Sec-WebSocket-Accept") != acceptFor(key_))
        return fail(std::string("The server's WebSocket accept key does not match"));
    // The request offers neither, and the frame reader rejects the reserved bits that an extension
    // would use.
    if (!headerValue(lines, "Sec-WebSocket-Extensions").isEmpty() || !headerValue(lines, "Sec-WebSocket-Protocol").isEmpty())
        return fail(std::string("The server chose a WebSocket extension or protocol that was not offered"));
    return true;
}
