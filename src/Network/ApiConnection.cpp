/*
 * Runs one non-blocking socket through its states, driven by two notifiers and two timers. Bytes
 * gather in received_ until frame() accepts or refuses the request; either way reading stops and a
 * signal asks the owner for an answer, which comes back through send(). flush() writes what the
 * socket takes, waits on the write notifier for the rest, then shuts the sending side. If the peer
 * has not finished by then, its remaining bytes are drained until it does or the linger time ends.
 */
#include "Network/ApiConnection.h"

#include "Network/RequestFraming.h"
#include "Support/FileDescriptor.h"
#include "Support/Log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>

namespace {

const Log apiConnectionLog{"LocalAPI"};

} // namespace

ApiConnection::ApiConnection(int descriptor, Timing timing, QObject* parent)
    : QObject(parent)
    , descriptor_(descriptor)
    , timing_(timing)
{
    // This timer serves twice: for the whole request while reading, and for the linger time in
    // flush().
    deadline_.setSingleShot(true);
    headDeadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &ApiConnection::timedOut);
    connect(&headDeadline_, &QTimer::timeout, this, &ApiConnection::timedOut);
}

ApiConnection::~ApiConnection()
{
    // close() leaves -1 here, so a descriptor number the system may have reused is not closed
    // again.
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void ApiConnection::start()
{
    readNotifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    writeNotifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Write, this);
    // A socket is writable whenever its send buffer has room, so this notifier would fire
    // constantly; flush() enables it only when a send would block.
    writeNotifier_->setEnabled(false);
    connect(readNotifier_, &QSocketNotifier::activated, this, &ApiConnection::readable);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &ApiConnection::writable);
    deadline_.start(timing_.requestTimeout);
    headDeadline_.start(timing_.headTimeout);
    // What came with the connection is read now, so that a prompt request is never the
    // one closed to make room.
    readable();
}

void ApiConnection::timedOut()
{
    // A client that has sent something is told why. A silent one, or one whose linger time has run
    // out, is just closed.
    if (state_ == State::reading && !received_.empty()) {
        reject(408, "Request timeout");
        return;
    }
    close();
}

void ApiConnection::reject(int status, std::string_view message)
{
    // The state must be answering before the signal goes out, or a receiver that calls send()
    // directly from it would be ignored.
    finishReading();
    emit requestRejected(status, std::string(message));
}

void ApiConnection::readable()
{
    if (state_ == State::reading) {
        // False means close() has already run, so there is nothing left to frame.
        if (readAvailable())
            frame();
        return;
    }
    if (state_ == State::closing && readAvailable()) {
        received_.clear();
        if (peerFinished_)
            close();
    }
}

void ApiConnection::writable()
{
    if (state_ == State::sending)
        flush();
}

// Appends what the socket holds, up to one byte beyond the largest request; false when
// the connection failed and is closed.
bool ApiConnection::readAvailable()
{
    char buffer[16384];
    // The size limit does not apply while closing, because those bytes are dropped rather than
    // stored.
    while (received_.size() <= RequestFraming::maxRequestBytes || state_ == State::closing) {
        const ssize_t count = ::recv(descriptor_, buffer, sizeof buffer, 0);
        if (count > 0) {
            if (state_ == State::reading)
                received_.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count == 0) {
            peerFinished_ = true;
            // A socket at end of stream stays readable, so the notifier would otherwise keep
            // firing. Returning true still lets frame() judge what arrived, now knowing that no
            // more will come.
            readNotifier_->setEnabled(false);
            return true;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return true;
        if (state_ == State::reading)
            apiConnectionLog.error("Receive error: {}", lastSystemError());
        close();
        return false;
    }
    return true;
}

void ApiConnection::frame()
{
    const RequestFraming framing = frameRequest(received_, peerFinished_);
    switch (framing.status) {
    case RequestFraming::Status::complete:
        finishReading();
        // Bytes beyond the framed length are cut off: one connection serves one request.
        received_.resize(framing.length);
        emit requestReceived(received_);
        return;
    case RequestFraming::Status::tooLarge:
        reject(413, "Request too large");
        return;
    case RequestFraming::Status::malformed:
        reject(400, framing.reason);
        return;
    case RequestFraming::Status::lengthRequired:
        reject(411, framing.reason);
        return;
    case RequestFraming::Status::waitingForHead:
        return;
    case RequestFraming::Status::waitingForBody:
        // The head is whole, so only the request deadline keeps running.
        headDeadline_.stop();
        return;
    case RequestFraming::Status::abandoned:
        close();
        return;
    }
}

void ApiConnection::finishReading()
{
    state_ = State::answering;
    readNotifier_->setEnabled(false);
    deadline_.stop();
    headDeadline_.stop();
}

void ApiConnection::send(std::string response)
{
    if (state_ != State::answering) {
        apiConnectionLog.error("Cannot send: connection state is {}", stateName());
        return;
    }
    state_ = State::sending;
    response_ = std::move(response);
    sent_ = 0;
    flush();
}

void ApiConnection::flush()
{
    while (sent_ < response_.size()) {
        // MSG_NOSIGNAL makes a vanished peer an error return instead of a SIGPIPE, which would end
        // the process by default.
        const ssize_t count = ::send(descriptor_, response_.data() + sent_, response_.size() - sent_, MSG_NOSIGNAL);
        if (count >= 0) {
            // A send may be partial: if 100 of 250 bytes are taken, the next call starts at byte
            // 100 with 150 left.
            sent_ += static_cast<std::size_t>(count);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN) {
            // writable() calls flush() again once there is room, and it resumes at sent_.
            writeNotifier_->setEnabled(true);
            return;
        }
        apiConnectionLog.error("Send error: {}", lastSystemError());
        close();
        return;
    }
    writeNotifier_->setEnabled(false);
    ::shutdown(descriptor_, SHUT_WR);
    if (peerFinished_) {
        close();
        return;
    }
    // readable() acts only while reading or closing, so the state changes before the notifier that
    // finishReading() switched off is enabled again.
    state_ = State::closing;
    received_.clear();
    readNotifier_->setEnabled(true);
    deadline_.start(timing_.lingerTimeout);
}

void ApiConnection::close()
{
    // Makes repeated calls harmless: the descriptor is closed once and finished() is emitted once.
    if (state_ == State::closed)
        return;
    state_ = State::closed;
    deadline_.stop();
    headDeadline_.stop();
    // The notifiers are null until start() has run. They are disabled before the descriptor is
    // closed, so they never watch a number that may by then belong to another file.
    if (readNotifier_)
        readNotifier_->setEnabled(false);
    if (writeNotifier_)
        writeNotifier_->setEnabled(false);
    ::close(descriptor_);
    descriptor_ = -1;
    emit finished();
}

std::string_view ApiConnection::stateName() const
{
    switch (state_) {
    case State::reading: return "reading";
    case State::answering: return "answering";
    case State::sending: return "sending";
    case State::closing: return "closing";
    case State::closed: return "closed";
    }
    return "unknown";
}
