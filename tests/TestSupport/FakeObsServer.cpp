/*
 * Plays the server side of the obs-websocket protocol on a loopback port, with JSON messages told
 * apart by their op number. A new client gets a hello (op 0), its identify (op 1) is accepted with
 * op 2 or turned away, and its requests (op 6) are answered with op 7 from the responses map.
 * Messages are stored before they are answered, so a test can look them up and reply by hand.
 * Outgoing events and replies go to all sockets on the list.
 */
#include "TestSupport/FakeObsServer.h"

#include "Live/ObsProtocol.h"

#include <QWebSocket>

#include <algorithm>
#include <utility>

FakeObsServer::FakeObsServer() : server_(QStringLiteral("fake-obs"), QWebSocketServer::NonSecureMode)
{
    // Port 0 lets the system pick a free port, which port() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QWebSocketServer::newConnection, this, &FakeObsServer::accept);
    // A request type missing from this map is recorded but gets no reply, which leaves the answer
    // to replyTo().
    responses = {
        {"GetSceneList", {{"currentProgramSceneName", "A"}, {"scenes", json::array({{{"sceneName", "A"}}})}}},
        {"GetStreamStatus", {{"outputActive", false}, {"outputDuration", 0}}},
        {"GetRecordStatus", {{"outputActive", false}, {"outputPaused", false}, {"outputDuration", 0}}},
        {"GetInputList", {{"inputs", json::array()}}},
    };
}

FakeObsServer::~FakeObsServer()
{
    for (QWebSocket* socket : sockets_)
        socket->abort();
}

quint16 FakeObsServer::port() const { return server_.serverPort(); }

void FakeObsServer::accept()
{
    // One signal may stand for several waiting clients, so the queue is emptied.
    while (QWebSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        sockets_.push_back(socket);
        ++connectionCount_;
        QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                         [this, socket](const QString& text) { handle(socket, text); });
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // A socket no longer listed was closed from this side, so its code is not recorded
            // among the client's.
            if (std::find(sockets_.begin(), sockets_.end(), socket) == sockets_.end())
                return;
            std::erase(sockets_, socket);
            clientCloseCodes_.push_back(socket->closeCode());
            socket->deleteLater();
        });
        if (sendsHello) {
            json hello = {{"obsWebSocketVersion", "5.1.0"}, {"rpcVersion", 1}};
            if (password)
                hello["authentication"] = {{"challenge", challenge}, {"salt", salt}};
            socket->sendTextMessage(QString::fromStdString(json{{"op", 0}, {"d", hello}}.dump()));
        }
    }
}

void FakeObsServer::handle(QWebSocket* socket, const QString& text)
{
    const json message = json::parse(text.toStdString());
    received_.push_back(message);
    const int op = message.at("op").get<int>();
    const json& data = message.at("d");
    if (op == 1 && answersIdentify) {
        const bool authenticated = !password
                                   || (data.contains("authentication")
                                       && data["authentication"] == obsAuthentication(*password, salt, challenge));
        if (authenticated)
            socket->sendTextMessage(QString::fromStdString(json{{"op", 2}, {"d", {{"negotiatedRpcVersion", 1}}}}.dump()));
        else {
            // Taken off the list before closing, so the disconnected handler doesn't take 4009 for
            // a code the client chose.
            std::erase(sockets_, socket);
            socket->close(static_cast<QWebSocketProtocol::CloseCode>(4009), QStringLiteral("Authentication failed."));
        }
    } else if (op == 6) {
        const auto response = responses.find(data.at("requestType").get<std::string>());
        if (response != responses.end())
            reply(data, response->second);
    }
    emit messageReceived();
}

std::vector<nlohmann::json> FakeObsServer::requests(const std::string& type) const
{
    std::vector<json> found;
    // An empty type matches every request. The "d" part is returned, which holds the requestId
    // that replyTo() needs.
    for (const json& message : received_)
        if (message.at("op") == 6 && (type.empty() || message.at("d").at("requestType") == type))
            found.push_back(message.at("d"));
    return found;
}

void FakeObsServer::send(const json& message) { sendText(QString::fromStdString(message.dump())); }

void FakeObsServer::sendText(const QString& text)
{
    for (QWebSocket* socket : sockets_)
        socket->sendTextMessage(text);
}

void FakeObsServer::sendBinary(const QByteArray& bytes)
{
    for (QWebSocket* socket : sockets_)
        socket->sendBinaryMessage(bytes);
}

void FakeObsServer::sendEvent(const std::string& type, const json& data)
{
    send({{"op", 5}, {"d", {{"eventType", type}, {"eventIntent", 0}, {"eventData", data}}}});
}

void FakeObsServer::reply(const json& request, const json& responseData, bool result, std::optional<std::string> comment)
{
    // A refused request gives {"result": false, "code": 600}; the comment and responseData are
    // left out when not supplied, rather than sent as null.
    json status = {{"result", result}, {"code", result ? 100 : 600}};
    if (comment)
        status["comment"] = *comment;
    json payload = {{"requestType", request.at("requestType")}, {"requestId", request.at("requestId")},
                    {"requestStatus", status}};
    if (!responseData.is_null())
        payload["responseData"] = responseData;
    send({{"op", 7}, {"d", payload}});
}

void FakeObsServer::replyTo(const std::string& type, const std::string& requestId, const json& responseData)
{
    reply({{"requestType", type}, {"requestId", requestId}}, responseData);
}

void FakeObsServer::dropAll()
{
    // The list is emptied first: abort() can emit disconnected at once, and its handler would
    // otherwise erase from the list being walked.
    for (QWebSocket* socket : std::exchange(sockets_, {}))
        socket->abort();
}

void FakeObsServer::closeAll(int code, const QString& reason)
{
    // Unlike abort(), close() sends the code and reason, so the client can react to them.
    for (QWebSocket* socket : std::exchange(sockets_, {}))
        socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
}
