// Time for a prompt client to get its answer from the local API while 1,000 idle sockets
// are held open and 64 slow ones send a byte every 100 ms each, reconnecting when closed;
// and the owner's worst answer time while 1,000 sockets of its own account, or of another
// account, reopen whatever the server closes.
#include "Network/LocalAPIServer.h"
#include "Network/PeerOwner.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

int connectTo(std::uint16_t port)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return descriptor;
}

// Idle sockets, opened once and held; slow sockets, kept up from a thread of their own: one
// that the server closed is opened again.
class Load {
public:
    Load(std::uint16_t port, int idle, int slow) : port_(port)
    {
        for (int i = 0; i < idle; ++i)
            idle_.push_back(connectTo(port));
        for (int i = 0; i < slow; ++i)
            slow_.push_back(connectTo(port));
        thread_ = std::thread([this] { run(); });
    }
    ~Load()
    {
        stop_ = true;
        thread_.join();
        for (int descriptor : idle_)
            ::close(descriptor);
        for (int descriptor : slow_)
            ::close(descriptor);
    }

private:
    bool closedByServer(int descriptor)
    {
        char byte;
        const ssize_t count = ::recv(descriptor, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return count >= 0;   // an end of file, or an answer: the server is done with it
    }
    void reopen(int& descriptor)
    {
        ::close(descriptor);
        descriptor = connectTo(port_);
    }
    void run()
    {
        while (!stop_) {
            for (int& descriptor : slow_) {
                if (closedByServer(descriptor))
                    reopen(descriptor);
                ::send(descriptor, "G", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            std::this_thread::sleep_for(100ms);
        }
    }

    const std::uint16_t port_;
    std::vector<int> idle_;
    std::vector<int> slow_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The application and a listening server of a benchmark, with room for many descriptors.
struct BenchServer {
    BenchServer()
    {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        LocalAPIServerOptions options;
        options.port = 0;
        application = std::make_unique<QCoreApplication>(argc, argv);
        server = std::make_unique<LocalAPIServer>(WeakAutomationPort{}, options);
        QSignalSpy listening(server.get(), &LocalAPIServer::listening);
        server->start();
        listening.wait(10'000);
        port = server->listeningPort();
    }

    int argc = 1;
    char name[15] = "bench_api_load";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> application;
    std::unique_ptr<LocalAPIServer> server;
    std::uint16_t port = 0;
};

// One GET /health on a new connection; false when the connection ended unanswered.
bool askHealth(std::uint16_t port)
{
    static const std::string request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const int client = connectTo(port);
    ::send(client, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    for (ssize_t count; (count = ::recv(client, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, static_cast<std::size_t>(count));
    ::close(client);
    return reply.starts_with("HTTP/1.1 200");
}

void BM_PromptRequestUnderLoad(benchmark::State& state)
{
    const BenchServer running;
    const std::uint16_t port = running.port;
    Load load(port, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::this_thread::sleep_for(1s);   // the load is in place before the clock runs

    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool answered = askHealth(port);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
        if (!answered)
            state.SkipWithError("the prompt request was not answered 200");
    }
    state.counters["worst_ms"] = worst * 1000;
}

#ifdef VELNOR_REOPENING_FLOOD
// The owner's request while 1,000 sockets reopen whatever the server closes: of the same
// account (0) or of "nobody" (1, which needs root and setpriv). Each iteration is timed to
// the answer, over as many connections as it takes.
void BM_OwnerRequestUnderReopeningFlood(benchmark::State& state)
{
    const BenchServer running;
    const std::uint16_t port = running.port;

    const QStringList flood{VELNOR_REOPENING_FLOOD, QString::number(port), "1000", "600"};
    QProcess process;
    if (state.range(0) == 1) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (::geteuid() != 0 || setpriv.isEmpty()) {
            state.SkipWithError("another account needs root and setpriv");
            return;
        }
        process.start(setpriv, QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + flood);
    } else {
        process.start(flood.front(), flood.mid(1));
    }
    for (int wait = 0; wait < 60 && !process.canReadLine(); ++wait)
        process.waitForReadyRead(1'000);
    if (process.readLine().trimmed() != "flooding") {
        state.SkipWithError("the flood did not start");
        return;
    }

    double worst = 0;
    int connections = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bool answered = false;
        for (int attempt = 0; attempt < 100 && !answered; ++attempt, ++connections)
            answered = askHealth(port);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
        if (!answered)
            state.SkipWithError("the owner's request was not answered in 100 connections");
    }
    process.closeWriteChannel();
    process.waitForFinished(30'000);
    const QByteArray said = process.readAllStandardOutput().trimmed();
    state.counters["worst_ms"] = worst * 1000;
    state.counters["connections"] = connections;
    state.counters["flood_reopened"] = said.startsWith("reopened ") ? said.mid(9).toDouble() : 0;
}
#endif

// One owner check of a loopback connection beside `idle` other connections (range 0), asked
// of the kernel's socket diagnostics (range 1 = 0) or read from its socket tables (1).
void BM_PeerOwnerLookup(benchmark::State& state)
{
    const BenchServer running;   // the idle sockets' far end
    std::vector<int> idle;
    for (int i = 0; i < state.range(0); ++i)
        idle.push_back(connectTo(running.port));
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(listening, 1);
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
    const int client = connectTo(ntohs(address.sin_port));
    const int accepted = ::accept(listening, nullptr, nullptr);
    PeerOwners owners;
    if (state.range(1) == 1)
        owners.useTables();
    for (auto _ : state) {
        owners.forget();
        if (owners.ownerOf(accepted) != ::getuid())
            state.SkipWithError("the owner was not found");
    }
    for (const int descriptor : {accepted, client, listening})
        ::close(descriptor);
    for (const int descriptor : idle)
        ::close(descriptor);
}

BENCHMARK(BM_PeerOwnerLookup)->ArgNames({"idle", "tables"})->ArgsProduct({{0, 1000}, {0, 1}})->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_PromptRequestUnderLoad)->Args({0, 0})->Args({1000, 64})->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

#ifdef VELNOR_REOPENING_FLOOD
BENCHMARK(BM_OwnerRequestUnderReopeningFlood)->ArgName("another_account")->Arg(0)->Arg(1)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
