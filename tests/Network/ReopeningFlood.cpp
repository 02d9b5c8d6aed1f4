// Holds <sockets> connections to 127.0.0.1:<port>, sending nothing on them, and opens each
// again as soon as the server closes it. Says "flooding" once every socket has been opened
// and as many again have been reopened; ends when its standard input closes or after
// <seconds>, saying how many it reopened.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

sockaddr_in server;

// A non-blocking socket connecting to the server; -1 when none can be made now (out of
// descriptors or ports), to be tried again.
int open(int poll)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0 && errno != EINPROGRESS) {
        ::close(descriptor);
        return -1;
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = descriptor;
    ::epoll_ctl(poll, EPOLL_CTL_ADD, descriptor, &event);
    return descriptor;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <port> <sockets> <seconds>\n", argv[0]);
        return 2;
    }
    const int sockets = std::atoi(argv[2]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);

    const int poll = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event input{};
    input.events = EPOLLIN | EPOLLRDHUP;
    input.data.fd = STDIN_FILENO;
    ::epoll_ctl(poll, EPOLL_CTL_ADD, STDIN_FILENO, &input);

    int open_ = 0;      // sockets held
    long reopened = 0;
    bool said = false;
    std::vector<epoll_event> events(256);
    while (std::chrono::steady_clock::now() < end) {
        for (; open_ < sockets; ++open_) {
            if (open(poll) < 0)
                break;   // tried again after the next wait
        }
        if (!said && open_ == sockets && reopened >= sockets) {
            std::printf("flooding\n");
            std::fflush(stdout);
            said = true;
        }
        const int count = ::epoll_wait(poll, events.data(), static_cast<int>(events.size()), 10);
        for (int i = 0; i < count; ++i) {
            const int descriptor = events[static_cast<std::size_t>(i)].data.fd;
            if (descriptor == STDIN_FILENO) {
                char byte;
                if (::read(STDIN_FILENO, &byte, 1) <= 0) {
                    std::printf("reopened %ld\n", reopened);
                    return 0;
                }
                continue;
            }
            char buffer[4096];
            ssize_t read = 0;
            while ((read = ::recv(descriptor, buffer, sizeof buffer, 0)) > 0) {
            }
            if (read == 0 || errno != EAGAIN) {
                ::close(descriptor);   // closed by the server: open another
                --open_;
                ++reopened;
            }
        }
    }
    std::printf("reopened %ld\n", reopened);
    return 0;
}
