/*
 * Turns SIGINT and SIGTERM into a Qt signal by sending each one through a socket pair. The handler
 * writes the signal number as one byte to the first end; a notifier on the second end wakes the
 * event loop, where readPending() emits it. The pair is global because a plain signal handler has
 * no object to reach it through.
 */
#include "App/TerminationSignals.h"

#include "Support/Log.h"

#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const Log terminationSignalsLog{"TerminationSignals"};

// Written by the handler, read on the main thread: a handler may only write to a pipe.
int pipeEnds[2] = {-1, -1};
constexpr std::array<int, 2> handledSignals{SIGINT, SIGTERM};

void handle(int signalNumber)
{
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // The socket is non-blocking, so the handler cannot hang here; if the buffer is full the byte
    // is dropped.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &number, 1);
}

void install(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can be restarted resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : handledSignals)
        sigaction(signalNumber, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0) {
        terminationSignalsLog.error("Cannot watch termination signals: socketpair failed");
        // notifier_ stays null, which tells the destructor there is nothing to undo; both signals
        // keep their previous action.
        return;
    }
    notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    install(handle);
}

TerminationSignals::~TerminationSignals()
{
    if (notifier_ == nullptr)
        return;
    // Must come before the closes: a handler still installed would write to a closed or reused
    // descriptor.
    install(SIG_DFL);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationSignals::readPending()
{
    unsigned char number = 0;
    // Takes one signal per activation; bytes still waiting make the notifier fire again.
    if (::read(pipeEnds[1], &number, 1) == 1)
        emit received(number);
}
