/*
 * Drives one TCP socket through the opening handshake, the exchange of frames and the closing
 * handshake. Arriving bytes gather in received_; readIncoming() lets the handshake take its answer
 * off the front, then passes whole frames to handleFrame(), which replies, collects fragments in
 * message_ or emits a message. phase_ decides what may be read and sent. Failures put their text
 * in errorString_ before the socket goes down, because the socket's end leads into socketEnded(),
 * which supplies a text only when none is set.
 */
#include "Live/WebSocketClient.h"

#include "Live/WebSocketHandshake.h"

#include <QRandomGenerator>
#include <QTcpSocket>

WebSocketClient::WebSocketClient(QObject* parent, AppClock& clock, std::chrono::milliseconds closeTimeout)
    : QObject(parent), clock_(clock), closeTimeout_(closeTimeout), socket_(new QTcpSocket(this))
{
    // The request can only go out once TCP is up; open() creates handshake_ before connecting, so
    // the pointer is set by then.
    QObject::connect(socket_, &QTcpSocket::connected, this, [this] { socket_->write(handshake_->request()); });
    QObject::connect(socket_, &QTcpSocket::readyRead, this, &WebSocketClient::readIncoming);
    // The state change also covers an attempt that never connected, for which QTcpSocket emits no
    // disconnected().
    QObject::connect(socket_, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            socketEnded();
    });
}

WebSocketClient::~WebSocketClient()
{
    // abort() changes the state at once, which would call socketEnded() in the middle of
    // destruction.
    QObject::disconnect(socket_, nullptr, this, nullptr);
    socket_->abort();
}

void WebSocketClient::open(const QUrl& url)
{
    phase_ = Phase::handshaking;
    handshake_ = std::make_unique<WebSocketHandshake>(url);
    socket_->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
}

void WebSocketClient::sendTextMessage(const QString& text)
{
    if (isOpen())
        writeFrame(WebSocketFrame::text, text.toUtf8());
}

void WebSocketClient::close(std::uint16_t code, const QString& reason)
{
    if (phase_ == Phase::handshaking)
        abort();
    else if (phase_ == Phase::open)
        sendClose(WebSocketFrame::closePayload(code, reason));
}

void WebSocketClient::abort()
{
    // Set before the socket is aborted, since that runs socketEnded() within the call. An earlier
    // error is kept, and after the server's close frame the end is no error.
    if (errorString_.isEmpty() && !closeFrameReceived_)
        errorString_ = QStringLiteral("The connection was ended without a closing handshake");
    socket_->abort();
}

void WebSocketClient::sendClose(const QByteArray& payload)
{
    writeFrame(WebSocketFrame::close, payload);
    closeFrameSent_ = true;
    phase_ = Phase::closing;
    // The deadline covers both the wait for the server's close frame and the wait for TCP to end.
    // If the close frame did come, the socket is still aborted but no error is recorded.
    closeDeadline_ = clock_.schedule(closeTimeout_, [this] {
        if (errorString_.isEmpty() && !closeFrameReceived_)
            errorString_ = QStringLiteral("The server did not answer the closing handshake");
        socket_->abort();
    });
}

void WebSocketClient::writeFrame(WebSocketFrame::OpCode opCode, const QByteArray& payload)
{
    // A frame due after the socket has ended is dropped, such as the pong to a ping that
    // socketEnded() still reads.
    if (socket_->state() == QAbstractSocket::ConnectedState)
        socket_->write(WebSocketFrame{true, opCode, payload}.encodeMasked(QRandomGenerator::global()->generate()));
}

void WebSocketClient::readIncoming()
{
    // TCP delivers pieces of any size, so an incomplete head or frame stays in received_ until a
    // later call completes it.
    received_ += socket_->readAll();
    if (phase_ == Phase::handshaking) {
        const Result<bool, std::string> head = handshake_->takeResponse(received_);
        if (!head) {
            errorString_ = QString::fromStdString(head.error());
            socket_->abort();
            return;
        }
        if (!*head)
            return;
        phase_ = Phase::open;
        // Frames that came along with the head are read only after this signal. A slot may close
        // or abort here, so the loop tests the phase again.
        emit connected();
    }
    // Frames are read until the server's close frame; after it nothing more counts.
    while ((phase_ == Phase::open || phase_ == Phase::closing) && !closeFrameReceived_ && errorString_.isEmpty()) {
        // The outer result carries a protocol violation; the inner optional is empty while the
        // frame is incomplete.
        auto frame = WebSocketFrame::takeFromServer(received_);
        if (!frame) {
            failProtocol(frame.error().closeCode, QString::fromStdString(frame.error().reason));
            return;
        }
        if (!*frame)
            return;
        handleFrame(std::move(**frame));
    }
}

void WebSocketClient::handleFrame(WebSocketFrame frame)
{
    // Control frames return without touching message_, so they may come between fragments: text
    // "Hel", a ping, then a final continuation "lo" give one pong and one message "Hello".
    switch (frame.opCode) {
    case WebSocketFrame::ping:
        writeFrame(WebSocketFrame::pong, frame.payload);
        return;
    case WebSocketFrame::pong:
        return;
    case WebSocketFrame::close:
        handleClose(frame.payload);
        return;
    case WebSocketFrame::continuation:
        if (!message_)
            return failProtocol(WebSocketFrame::closeProtocolError, QStringLiteral("A continuation frame without a message"));
        // takeFromServer() limits a single frame; this limits the sum. Two fragments of 200 MiB
        // each pass alone but exceed the 256 MiB together.
        if (static_cast<std::uint64_t>(message_->payload.size() + frame.payload.size()) > WebSocketFrame::maxPayload)
            return failProtocol(WebSocketFrame::closeTooBig, QStringLiteral("A message too long"));
        message_->payload += frame.payload;
        message_->final = frame.final;
        break;
    case WebSocketFrame::text:
    case WebSocketFrame::binary:
        if (message_)
            return failProtocol(WebSocketFrame::closeProtocolError, QStringLiteral("A new message inside a fragmented one"));
        message_ = std::move(frame);
        break;
    }
    if (!message_->final)
        return;
    // message_ is emptied before the signal, or the next text or binary frame would count as one
    // inside a fragmented message.
    const WebSocketFrame whole = *std::exchange(message_, std::nullopt);
    if (whole.opCode == WebSocketFrame::text)
        emit textMessageReceived(QString::fromUtf8(whole.payload));
    else
        emit binaryMessageReceived(whole.payload);
}

void WebSocketClient::handleClose(const QByteArray& payload)
{
    closeFrameReceived_ = true;
    closeCode_ = WebSocketFrame::closeNoStatus;
    // The bytes 0x03 0xE8 give 3 * 256 + 232 = 1000, and the rest is the reason. A shorter payload
    // leaves 1005.
    if (payload.size() >= 2) {
        closeCode_ = static_cast<std::uint16_t>((static_cast<std::uint8_t>(payload[0]) << 8) | static_cast<std::uint8_t>(payload[1]));
        closeReason_ = QString::fromUtf8(payload.mid(2));
    }
    if (!closeFrameSent_) {
        // The server began: its code goes back when it may be sent, and the connection ends
        // once the answer is out.
        sendClose(WebSocketFrame::closePayload(WebSocketFrame::closeAnswer(payload), {}));
    }
    // Unlike abort(), this lets pending bytes, such as the close answer, go out first.
    socket_->disconnectFromHost();
}

void WebSocketClient::failProtocol(std::uint16_t code, const QString& reason)
{
    // A non-empty error also stops the loop in readIncoming(), so nothing after the faulty frame
    // is handled.
    errorString_ = reason;
    received_.clear();
    message_.reset();
    // Only one close frame may be sent, so a violation during closing ends the connection
    // directly.
    if (closeFrameSent_) {
        socket_->abort();
        return;
    }
    sendClose(WebSocketFrame::closePayload(code, {}));
    socket_->disconnectFromHost();
}

void WebSocketClient::socketEnded()
{
    if (phase_ == Phase::idle || phase_ == Phase::ended)
        return;
    // What the server sent last (its close frame among it) is read before the end counts.
    if (socket_->bytesAvailable() > 0)
        readIncoming();
    if (errorString_.isEmpty() && !closeFrameReceived_) {
        errorString_ = socket_->error() != QAbstractSocket::UnknownSocketError
                           ? socket_->errorString()
                           : QStringLiteral("The server closed the connection");
        refused_ = socket_->error() == QAbstractSocket::ConnectionRefusedError;
    }
    phase_ = Phase::ended;
    closeDeadline_.reset();
    // Queued, so that a slot runs after abort() or whichever call ended the socket has returned;
    // the call lapses if the client is destroyed first.
    QMetaObject::invokeMethod(this, [this] { emit disconnected(); }, Qt::QueuedConnection);
}
