#pragma once

#include <QObject>
#include <QWebSocketServer>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QWebSocket;

// A WebSocket peer on 127.0.0.1 that speaks the obs-websocket 5 handshake: Hello on each
// connection (with an authentication challenge when it has a password), Identified for a
// right Identify, close 4009 "Authentication failed." for a wrong one. Requests whose type
// has an entry in `responses` are answered with that data; all others only recorded.
class FakeObsServer : public QObject {
    Q_OBJECT
public:
    using json = nlohmann::json;

    FakeObsServer();
    ~FakeObsServer() override;

    quint16 port() const;

    std::optional<std::string> password;
    std::string salt = "lM1GncleQOaCu9lT1yeUZhFYnqhsLLP1G5lAGo3ixaI=";
    std::string challenge = "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY=";
    bool sendsHello = true;
    bool answersIdentify = true;
    std::map<std::string, json> responses;

    // Everything received, across connections, in order.
    const std::vector<json>& received() const { return received_; }
    // The requests received (the "d" of op 6), optionally of one type.
    std::vector<json> requests(const std::string& type = {}) const;
    int connectionCount() const { return connectionCount_; }
    int openConnections() const { return static_cast<int>(sockets_.size()); }
    // Close codes of connections the client closed.
    const std::vector<int>& clientCloseCodes() const { return clientCloseCodes_; }

    void send(const json& message);
    void sendText(const QString& text);
    void sendBinary(const QByteArray& bytes);
    void sendEvent(const std::string& type, const json& data);
    // A reply to `request` (as from requests()).
    void reply(const json& request, const json& responseData, bool result = true,
               std::optional<std::string> comment = std::nullopt);
    void replyTo(const std::string& type, const std::string& requestId, const json& responseData);
    // Ends every connection without a closing handshake, as a crashed server would.
    void dropAll();
    void closeAll(int code, const QString& reason);

signals:
    void messageReceived();

private:
    void accept();
    void handle(QWebSocket* socket, const QString& text);

    QWebSocketServer server_;
    std::vector<QWebSocket*> sockets_;
    std::vector<json> received_;
    std::vector<int> clientCloseCodes_;
    int connectionCount_ = 0;
};
