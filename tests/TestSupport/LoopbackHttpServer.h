#pragma once

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 for tests of network clients, run by the test's
// own Qt event loop (wait on the client's result, never on time). Each request gets one
// answer and the connection is closed after it, unless the server keeps connections alive.
//
// Bodies up to `keptBodyBytes` are kept whole; larger ones are only counted and hashed,
// so a test can send hundreds of megabytes without holding them.
class LoopbackHttpServer {
public:
    struct Request {
        QByteArray method;
        QByteArray target;                         // path and query, as sent
        std::map<QByteArray, QByteArray> headers;  // names in lower case
        std::vector<std::pair<QByteArray, QByteArray>> headerLines;  // as sent: order, case, repeats
        QByteArray body;                           // empty when the body was too large to keep
        qint64 bodySize = 0;
        QByteArray bodySha256;

        QByteArray header(const QByteArray& lowerCaseName) const;
        QByteArray path() const;                   // the target without its query
    };
    struct Response {
        int status = 200;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool neverAnswer = false;  // keep reading, never reply: a stalled server
        bool held = false;         // reply later, when the test calls answerHeld()

        static Response json(int status, const QByteArray& body);
        static Response text(int status, const QByteArray& body);
        static Response stalled();
        static Response heldForLater();
    };
    using Handler = std::function<Response(const Request&)>;

    explicit LoopbackHttpServer(Handler handler, qint64 keptBodyBytes = 16 * 1024 * 1024);
    struct KeepAlive {};
    // Answers every request of a connection in turn and leaves the connection open, as
    // hosted services do.
    LoopbackHttpServer(KeepAlive, Handler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // http://127.0.0.1:<port>
    QUrl baseUrl() const;
    // Answers the oldest request whose handler held its reply; false when none is held
    // (or its connection has gone).
    bool answerHeld(const Response& response);
    std::size_t heldCount() const;

    // Every complete request so far, in arrival order.
    const std::vector<Request>& requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
