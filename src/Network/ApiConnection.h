#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <string>
#include <string_view>

class QSocketNotifier;

// One accepted connection on the server's thread: reads one request, sends one response,
// closes. Our own layer over the socket, because a client may half-close its side after
// the request and must still get the answer.
//
//   reading    until the request is complete (see frameRequest). A head not whole within
//              the head time-out, or a request not whole within the request time-out, is
//              answered 408 (closed unanswered when nothing came at all); a request framed
//              wrongly is answered at once. Nothing of such a request is dispatched.
//   answering  waiting for send(); nothing is read
//   sending    the response goes out, then the sending side is shut
//   closing    what the peer still sends is read and dropped until it closes (so that an
//              unread request does not reset the answer away), at most the linger time
//   closed     the descriptor is closed; finished() has been emitted
class ApiConnection : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds requestTimeout;
        std::chrono::milliseconds headTimeout;     // for the whole head, from the accept
        std::chrono::milliseconds lingerTimeout;
    };

    ApiConnection(int descriptor, Timing timing, QObject* parent = nullptr);
    ~ApiConnection() override;

    void start();
    // The whole response; ignored (and logged) unless the connection is answering.
    void send(std::string response);
    // Closes at once, unanswered.
    void close();

    // Still waiting for its request, or done with its answer: the server may close it to
    // make room for another.
    bool isIdle() const { return state_ == State::reading || state_ == State::closing; }
    // The loopback Origin of the request, named back in the answer's cross-origin header.
    void setAllowedOrigin(std::string origin) { allowedOrigin_ = std::move(origin); }
    const std::string& allowedOrigin() const { return allowedOrigin_; }

signals:
    void requestReceived(const std::string& request);
    // The request cannot be read as one (too large, framed wrongly, too slow); nothing of it
    // is dispatched and the connection waits for this answer.
    void requestRejected(int status, const std::string& message);
    void finished();

private:
    enum class State { reading, answering, sending, closing, closed };

    void readable();
    void writable();
    bool readAvailable();
    void frame();
    void timedOut();
    void reject(int status, std::string_view message);
    void finishReading();
    void flush();
    std::string_view stateName() const;

    int descriptor_;
    const Timing timing_;
    State state_ = State::reading;
    std::string received_;
    bool peerFinished_ = false;
    std::string response_;
    std::size_t sent_ = 0;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    std::string allowedOrigin_;
    QTimer deadline_;
    QTimer headDeadline_;
};
