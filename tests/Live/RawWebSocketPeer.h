#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

class QTcpSocket;

// The server end of one WebSocket connection, written out by hand over TCP so that a test
// decides every byte: what the upgrade is answered with, which frames go out and when, and
// whether a close frame is ever answered. Listens on a free loopback port.
class RawWebSocketPeer : public QObject {
    Q_OBJECT
public:
    struct Frame {
        bool final;
        std::uint8_t opCode;
        bool masked;
        QByteArray payload;   // unmasked
    };

    RawWebSocketPeer();

    QUrl url() const;
    // The answer to the upgrade request with key `key`; by default the right 101.
    std::function<QByteArray(const QByteArray& key)> answer;
    // Bytes written in the same segment as the answer.
    QByteArray afterAnswer;

    // Waits until a client has sent its upgrade request and has been answered.
    bool waitForRequest();
    const QByteArray& request() const { return request_; }

    void sendRaw(const QByteArray& bytes);
    // An unmasked frame, as a server sends it.
    void sendFrame(std::uint8_t opCode, const QByteArray& payload, bool final = true);
    static QByteArray closePayload(std::uint16_t code, const QByteArray& reason = {});
    // The next frame from the client, once it has come whole; none when it never does.
    std::optional<Frame> nextFrame();
    // Sends a ping and waits for its pong, answering nothing else meanwhile: proof that the
    // client's end of the connection is still open.
    bool roundTrip(const QByteArray& token);
    // Waits until the client has ended the TCP connection.
    bool waitForEndOfStream();
    bool sawEndOfStream() const { return endOfStream_; }
    void endConnection();

    static QByteArray rightAnswer(const QByteArray& key);

private:
    void readIncoming();

    QTcpServer server_;
    QTcpSocket* socket_ = nullptr;
    QByteArray received_;
    QByteArray request_;
    bool endOfStream_ = false;
};
