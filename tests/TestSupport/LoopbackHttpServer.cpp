/*
 * Answers HTTP requests on a loopback port through a handler the test supplies. Bytes from each
 * socket gather in an Incoming until head and body are complete; the request is then recorded and
 * given to the handler. Its response is written at once, parked for answerHeld(), or never sent.
 * Everything runs on Qt signals, so the thread that made the server must run its event loop for
 * requests to be served.
 */
#include "TestSupport/LoopbackHttpServer.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QPointer>
#include <QTcpSocket>

#include <deque>

#include <stdexcept>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// One connection's request as it arrives.
struct Incoming {
    QByteArray head;  // up to the empty line
    bool headDone = false;
    bool answered = false;  // one request per connection
    // Stays 0 without a Content-Length, so such a request is complete as soon as its head is.
    qint64 expectedBody = 0;
    LoopbackHttpServer::Request request;
    QCryptographicHash hash{QCryptographicHash::Sha256};

    // Ready for the next request on a connection kept alive.
    void reset()
    {
        head.clear();
        headDone = false;
        answered = false;
        expectedBody = 0;
        request = {};
        hash.reset();
    }
};

}  // namespace

struct LoopbackHttpServer::Impl {
    Handler handler;
    // Bodies announced as longer than this are counted and hashed but not kept.
    qint64 keptBodyBytes = 0;
    bool keepAlive = false;
    QTcpServer server;
    std::vector<Request> requests;
    struct Held {
        QPointer<QTcpSocket> socket;
        std::shared_ptr<Incoming> incoming;
    };
    // Requests waiting for answerHeld(), oldest first. The QPointer turns null when the client
    // leaves and its socket is deleted.
    std::deque<Held> held;

    void accept(QTcpSocket* socket)
    {
        auto incoming = std::make_shared<Incoming>();
        // The lambda shares ownership of the request state, which therefore lives as long as the
        // connection. With the socket as context, the slot goes when the socket does.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, incoming] { read(socket, incoming); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void read(QTcpSocket* socket, const std::shared_ptr<Incoming>& incoming)
    {
        Incoming& in = *incoming;
        // Bytes that arrive after a complete request are read and dropped, also while its answer
        // is held.
        if (in.answered) {
            socket->readAll();
            return;
        }
        if (!in.headDone) {
            // The head may come in several pieces, so the search for the empty line runs over all
            // that has gathered.
            in.head += socket->readAll();
            const qsizetype end = in.head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // What follows the empty line is already body. It is copied out before truncate() cuts
            // it off, and consumed only after parseHead() has set the expected length.
            QByteArray rest = in.head.mid(end + 4);
            in.head.truncate(end);
            parseHead(in);
            in.headDone = true;
            consume(in, rest);
        } else {
            consume(in, socket->readAll());
        }
        if (in.request.bodySize < in.expectedBody)
            return;
        // Set before the handler runs; on a kept-alive connection answer() clears it again through
        // reset().
        in.answered = true;
        in.request.bodySha256 = in.hash.result();
        // Recorded before the handler is called, so a request is listed even when it gets no
        // answer.
        requests.push_back(in.request);
        const Response response = handler(requests.back());
        // The connection stays open and silent, which lets a test reach the client's timeout.
        if (response.neverAnswer)
            return;
        if (response.held) {
            held.push_back({socket, incoming});
            return;
        }
        answer(socket, in, response);
    }

    void answer(QTcpSocket* socket, Incoming& in, const Response& response)
    {
        socket->write(serialise(response, keepAlive));
        // A kept-alive connection starts afresh for its next request. Otherwise
        // disconnectFromHost() closes the socket once the written bytes have gone out.
        if (keepAlive)
            in.reset();
        else
            socket->disconnectFromHost();
    }

    void parseHead(Incoming& in) const
    {
        // Lines are split at the line feed, and trimmed() removes the carriage return left behind.
        const QList<QByteArray> lines = in.head.split('\n');
        const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
        // value() gives an empty array where a malformed request line has too few parts.
        in.request.method = requestLine.value(0);
        in.request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            // The map is keyed in lower case and a repeated header keeps its last value;
            // headerLines keeps each one as spelled and in order.
            in.request.headers[name.toLower()] = value;
            in.request.headerLines.emplace_back(name, value);
        }
        in.expectedBody = in.request.header("content-length").toLongLong();
    }

    void consume(Incoming& in, const QByteArray& bytes) const
    {
        in.hash.addData(bytes);
        in.request.bodySize += bytes.size();
        // Tests the announced length rather than the bytes so far, so a body is kept whole or not
        // at all. With a limit of 10 and a Content-Length of 11, body stays empty while bodySize
        // reaches 11.
        if (in.expectedBody <= keptBodyBytes)
            in.request.body += bytes;
    }

    static QByteArray serialise(const Response& response, bool keepAlive)
    {
        QByteArray text = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers)
            text += name + ": " + value + "\r\n";
        // The length comes from the body itself; on a kept-alive connection it is how the client
        // knows where the response ends.
        text += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: " +
                (keepAlive ? "keep-alive" : "close") + "\r\n\r\n";
        return text + response.body;
    }
};

// The name must be given in lower case, as parseHead() stores it. A missing header and an empty
// one both give an empty array.
QByteArray LoopbackHttpServer::Request::header(const QByteArray& lowerCaseName) const
{
    const auto found = headers.find(lowerCaseName);
    return found == headers.end() ? QByteArray{} : found->second;
}

// The target without its query: "/a?x=1" gives "/a".
QByteArray LoopbackHttpServer::Request::path() const
{
    const qsizetype question = target.indexOf('?');
    return question < 0 ? target : target.left(question);
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::json(int status, const QByteArray& body)
{
    return Response{status, {{"Content-Type", "application/json"}}, body};
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::text(int status, const QByteArray& body)
{
    return Response{status, {{"Content-Type", "text/plain; charset=utf-8"}}, body};
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::stalled()
{
    Response response;
    response.neverAnswer = true;
    return response;
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::heldForLater()
{
    Response response;
    response.held = true;
    return response;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, qint64 keptBodyBytes) : impl_(std::make_unique<Impl>())
{
    impl_->handler = std::move(handler);
    impl_->keptBodyBytes = keptBodyBytes;
    // Port 0 lets the system choose a free one, so servers can run side by side; baseUrl() tells
    // which.
    if (!impl_->server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("cannot listen on 127.0.0.1");
    // The raw pointer holds because the server is a member of the Impl and the connection ends
    // with it. The loop takes every pending socket, since one signal may stand for several.
    QObject::connect(&impl_->server, &QTcpServer::newConnection, [impl = impl_.get()] {
        while (QTcpSocket* socket = impl->server.nextPendingConnection())
            impl->accept(socket);
    });
}

LoopbackHttpServer::LoopbackHttpServer(KeepAlive, Handler handler) : LoopbackHttpServer(std::move(handler))
{
    // Set after the delegated constructor is already listening, but before the event loop can
    // deliver a connection.
    impl_->keepAlive = true;
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
LoopbackHttpServer::~LoopbackHttpServer() = default;

QUrl LoopbackHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(impl_->server.serverPort()));
}

bool LoopbackHttpServer::answerHeld(const Response& response)
{
    if (impl_->held.empty())
        return false;
    Impl::Held next = std::move(impl_->held.front());
    impl_->held.pop_front();
    // The client has gone: its entry is dropped and the result is false, though later ones may
    // still wait.
    if (!next.socket)
        return false;
    impl_->answer(next.socket, *next.incoming, response);
    return true;
}

std::size_t LoopbackHttpServer::heldCount() const
{
    // Includes requests whose client has left, since only answerHeld() removes entries.
    return impl_->held.size();
}

const std::vector<LoopbackHttpServer::Request>& LoopbackHttpServer::requests() const
{
    return impl_->requests;
}
