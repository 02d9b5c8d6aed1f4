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
//   reading    until the request is complete (see frameRequest); a connection without a
//              complete request when the request time-out runs out is closed unanswered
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
        std::chrono::milliseconds quietPause;      // a head without an empty line is complete after this silence
        std::chrono::milliseconds lingerTimeout;
    };

    ApiConnection(int descriptor, Timing timing, QObject* parent = nullptr);
    ~ApiConnection() override;

    void start();
    // The whole response; ignored (and logged) unless the connection is answering.
    void send(std::string response);
    // Closes at once, unanswered.
    void close();

signals:
    void requestReceived(const std::string& request);
    void requestTooLarge();
    void finished();

private:
    enum class State { reading, answering, sending, closing, closed };

    void readable();
    void writable();
    bool readAvailable();
    void frame();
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
    QTimer deadline_;
    QTimer quietPause_;
};
