/*
 * Runs the connection side of an obs-websocket client: it opens a socket, answers the server's
 * greeting, and turns a drop into a failed state and perhaps a timed retry. Text and binary frames
 * meet in handleIncoming, which picks a handler by the message's op number; outgoing messages pass
 * through send. Progress is kept in the shared LiveState, and the previous connection is released
 * before a new one opens. The maps of pending requests are cleared along with the socket, so a
 * request id has meaning only within one connection.
 */
#include "Live/ObsLiveClient.h"

#include "Document/Uuid.h"
#include "Live/LiveState.h"
#include "Live/ObsProtocol.h"
#include "Live/WebSocketClient.h"
#include "Support/Log.h"

#include <QStringDecoder>
#include <QUrl>

#include <nlohmann/json.hpp>

using nlohmann::json;
using ConnectionState = LiveState::ConnectionState;

namespace {

const Log obsLiveClientLog{"ObsLiveClient"};

enum OpCode { opHello = 0, opIdentify = 1, opIdentified = 2, opEvent = 5, opRequest = 6, opRequestResponse = 7 };

constexpr int kRpcVersion = 1;
constexpr std::uint16_t kCloseGoingAway = 1001;
// Scenes (4), inputs (8), outputs (64) and the high-volume input meters (65536).
constexpr int kEventSubscriptions = 4 + 8 + 64 + 65536;

}   // namespace

ObsLiveClient::ObsLiveClient(LiveState& state, AppClock& clock, std::chrono::milliseconds reconnectDelay)
    : state_(state), clock_(clock), reconnectDelay_(reconnectDelay)
{
}

ObsLiveClient::~ObsLiveClient() = default;

void ObsLiveClient::connect()
{
    // Lets go of the old socket and drops a waiting retry, so neither can report into the new
    // attempt. The state passes through Disconnected on its way to Connecting.
    disconnect(false);
    const ObsConfig& config = state_.config();
    const QUrl url(QStringLiteral("ws://%1:%2").arg(QString::fromStdString(config.host)).arg(config.port), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() < 0) {
        obsLiveClientLog.error("Cannot connect: host and port give no valid address");
        state_.setConnectionState({ConnectionState::Failed{"Invalid URL"}});
        return;
    }
    state_.setConnectionState({ConnectionState::Connecting{}});
    state_.setLastError(std::nullopt);
    obsLiveClientLog.info("Connecting to {}", url.toString().toStdString());
    openSocket(new WebSocketClient(this));
    socket_->open(url);
}

void ObsLiveClient::openSocket(WebSocketClient* socket)
{
    socket_ = socket;
    QObject::connect(socket, &WebSocketClient::textMessageReceived, this,
                     [this](const QString& text) { handleIncoming(text.toStdString()); });
    QObject::connect(socket, &WebSocketClient::binaryMessageReceived, this, [this](const QByteArray& bytes) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes);
        // The decoder knows of an error only once it has run, so the check follows the conversion.
        // Bytes that are not UTF-8 are dropped.
        if (!utf8.hasError())
            handleIncoming(text.toStdString());
    });
    QObject::connect(socket, &WebSocketClient::disconnected, this, &ObsLiveClient::socketDropped);
}

void ObsLiveClient::socketDropped()
{
    // The texts and the refusal flag are read here because transportFailed lets go of the socket.
    std::string reason = socket_->closeReason().toStdString();
    if (reason.empty())
        reason = socket_->errorString().toStdString();
    if (reason.empty())
        reason = "The server closed the connection.";
    transportFailed(reason, socket_->wasRefused());
}

void ObsLiveClient::transportFailed(const std::string& reason, bool refused)
{
    releaseSocket(false);
    // Read before Failed overwrites it. Only the loss of a Connected state leads to a retry, so a
    // retry that fails to connect is not itself retried.
    const bool wasConnected = state_.connectionState().is<ConnectionState::Connected>();
    obsLiveClientLog.error("Connection failed: {}", reason);
    state_.setConnectionState({ConnectionState::Failed{reason, refused}});
    state_.setLastError(reason);
    if (wasConnected)
        disconnect(true);
}

void ObsLiveClient::releaseSocket(bool closeGoingAway)
{
    // Replies of a connection never arrive on the next one.
    pendingScreenshotScenes_.clear();
    pendingMuteInputs_.clear();
    if (!socket_)
        return;
    // The member is cleared and the signals to this client are cut before the socket closes, so
    // its late disconnected signal cannot reach socketDropped and count as a failure.
    WebSocketClient* socket = std::exchange(socket_, nullptr);
    QObject::disconnect(socket, nullptr, this, nullptr);
    if (closeGoingAway && socket->isOpen()) {
        // Kept until OBS has answered the close frame; a child of this client meanwhile.
        QObject::connect(socket, &WebSocketClient::disconnected, socket, &QObject::deleteLater);
        socket->close(kCloseGoingAway);
        return;
    }
    socket->abort();
    // This can run inside one of the socket's own signals, so the deletion waits for the event
    // loop.
    socket->deleteLater();
}

void ObsLiveClient::disconnect(bool shouldReconnect)
{
    releaseSocket(true);
    reconnect_.reset();
    state_.setConnectionState({ConnectionState::Disconnected{}});
    // A successful connection does not reset the count: after the fifth scheduled retry it is 5,
    // and a further loss stays Disconnected.
    if (!shouldReconnect || reconnectAttempt_ >= maxReconnectAttempts)
        return;
    ++reconnectAttempt_;
    obsLiveClientLog.info("Reconnecting in {} ms (attempt {} of {})", reconnectDelay_.count(), reconnectAttempt_,
                maxReconnectAttempts);
    reconnect_ = clock_.schedule(reconnectDelay_, [this] { connect(); });
}

void ObsLiveClient::handleIncoming(const std::string& text)
{
    // With exceptions turned off, bad JSON gives a discarded value, which is no object and so is
    // dropped by the next check.
    const json message = json::parse(text, nullptr, false);
    if (!message.is_object())
        return;
    const auto op = message.find("op");
    const auto payload = message.find("d");
    if (op == message.end() || !op->is_number_integer() || payload == message.end() || !payload->is_object())
        return;
    switch (op->get<std::int64_t>()) {
    case opHello:
        handleHello(*payload);
        break;
    case opIdentified:
        state_.setConnectionState({ConnectionState::Loading{}});
        handleIdentified();
        break;
    case opEvent:
        handleEvent(*payload);
        break;
    case opRequestResponse:
        handleResponse(*payload);
        break;
    default:
        break;
    }
}

void ObsLiveClient::handleHello(const json& hello)
{
    state_.setConnectionState({ConnectionState::Identifying{}});
    json identifyData = {{"rpcVersion", kRpcVersion}, {"eventSubscriptions", kEventSubscriptions}};
    const ObsConfig& config = state_.config();
    const auto authentication = hello.find("authentication");
    // Without a password, or without both challenge and salt as strings, Identify goes out with no
    // authentication field and the server decides what follows.
    if (config.authRequired && !config.password.empty() && authentication != hello.end() && authentication->is_object()) {
        const auto challenge = authentication->find("challenge");
        const auto salt = authentication->find("salt");
        if (challenge != authentication->end() && challenge->is_string() && salt != authentication->end()
            && salt->is_string())
            identifyData["authentication"] =
                obsAuthentication(config.password, salt->get<std::string>(), challenge->get<std::string>());
    }
    send({{"op", opIdentify}, {"d", std::move(identifyData)}});
}

void ObsLiveClient::handleIdentified()
{
    // The GetSceneList reply is the one that moves Loading to Connected; the others only fill in
    // the state.
    for (const char* type : {"GetSceneList", "GetStreamStatus", "GetRecordStatus", "GetInputList"})
        sendRequest(type, json::object());
}

void ObsLiveClient::send(const json& message)
{
    if (!socket_)
        return;
    std::string text;
    try {
        text = message.dump();
    } catch (const json::exception&) {
        return;   // text that is not UTF-8 cannot go out
    }
    socket_->sendTextMessage(QString::fromStdString(text));
}

void ObsLiveClient::sendRequest(const std::string& type, const json& data, const std::string& requestId)
{
    json payload = {{"requestType", type}, {"requestId", requestId}};
    if (data.is_object() && !data.empty())
        payload["requestData"] = data;
    send({{"op", opRequest}, {"d", std::move(payload)}});
}

void ObsLiveClient::sendRequest(const std::string& type, const json& data)
{
    sendRequest(type, data, Uuid::random().uuidString());
}
