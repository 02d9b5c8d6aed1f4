#pragma once

#include "Live/WebSocketFrame.h"
#include "Support/AppClock.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QTcpSocket;
class WebSocketHandshake;

// A WebSocket client over one TCP connection ("ws" addresses), with a closing handshake
// that the server sees through: close() sends the close frame and keeps the connection
// until the server's close frame has come back (or the close time-out has passed), and only
// then ends it. The server's pings are answered; fragmented messages arrive whole.
class WebSocketClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultCloseTimeout{1000};

    explicit WebSocketClient(QObject* parent = nullptr, AppClock& clock = AppClock::system(),
                             std::chrono::milliseconds closeTimeout = defaultCloseTimeout);
    ~WebSocketClient() override;

    // Connects and starts the handshake; `disconnected` follows when it fails.
    void open(const QUrl& url);
    // Whether messages can be sent: the handshake is through and no close frame has gone
    // either way.
    bool isOpen() const { return phase_ == Phase::open; }
    // One text frame; nothing while not open.
    void sendTextMessage(const QString& text);
    // Open: sends a close frame with `code` and ends the connection once the server answers
    // it, or after the close time-out. Still connecting: ends it at once.
    void close(std::uint16_t code, const QString& reason = {});
    // Ends the connection at once, without a closing handshake.
    void abort();

    // What the server's close frame said (1005 for a close frame without a code), if one came.
    std::optional<std::uint16_t> closeCode() const { return closeCode_; }
    QString closeReason() const { return closeReason_; }
    // Why the connection failed; empty after a closing handshake.
    QString errorString() const { return errorString_; }
    // The connection was refused: nothing listens at the address.
    bool wasRefused() const { return refused_; }

signals:
    void connected();
    void textMessageReceived(const QString& text);
    void binaryMessageReceived(const QByteArray& bytes);
    // The connection has ended, however it ended (also when it never opened). Emitted once
    // per open(), from the event loop.
    void disconnected();

private:
    enum class Phase { idle, handshaking, open, closing, ended };

    void readIncoming();
    void handleFrame(WebSocketFrame frame);
    void handleClose(const QByteArray& payload);
    void writeFrame(WebSocketFrame::OpCode opCode, const QByteArray& payload);
    void failProtocol(std::uint16_t code, const QString& reason);
    // Sends the close frame and bounds the wait for the end of the connection.
    void sendClose(const QByteArray& payload);
    void socketEnded();

    AppClock& clock_;
    const std::chrono::milliseconds closeTimeout_;
    QTcpSocket* socket_;
    Phase phase_ = Phase::idle;
    std::unique_ptr<WebSocketHandshake> handshake_;
    QByteArray received_;
    std::optional<WebSocketFrame> message_;   // a fragmented message still coming
    bool closeFrameSent_ = false;
    bool closeFrameReceived_ = false;
    std::optional<std::uint16_t> closeCode_;
    QString closeReason_;
    QString errorString_;
    bool refused_ = false;
    std::unique_ptr<AppClock::Scheduled> closeDeadline_;
};
