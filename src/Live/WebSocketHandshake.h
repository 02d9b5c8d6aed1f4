#pragma once

#include "Support/Result.h"

#include <QByteArray>

#include <string>

class QUrl;

// The client's opening handshake: an HTTP/1.1 upgrade request with a fresh key, and the
// check of the server's answer.
class WebSocketHandshake {
public:
    // The most a server's answer head may hold.
    static constexpr qsizetype maxResponseHead = 16 * 1024;

    // The request for `url` (ws://host:port/path?query) with a fresh random key.
    explicit WebSocketHandshake(const QUrl& url);

    const QByteArray& request() const { return request_; }

    // The Sec-WebSocket-Accept value a server answers `key` with.
    static QByteArray acceptFor(const QByteArray& key);

    // Takes the answer head (up to and with its blank line) off the front of `received`
    // once it is whole; false while it is not. An error when the server did not switch
    // to the WebSocket protocol for this key.
    Result<bool, std::string> takeResponse(QByteArray& received) const;

private:
    QByteArray key_;
    QByteArray request_;
};
