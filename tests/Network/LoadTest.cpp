#include "ApiTestSupport.h"
#include "ProbeRoutes.h"
#include "TestSupport/RawHttp.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Room for `count` more descriptors than the test already uses; false when the hard limit
// does not allow it.
bool allowDescriptors(rlim_t count)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    const rlim_t wanted = count + 256;
    if (limit.rlim_cur >= wanted)
        return true;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted)
        return false;
    limit.rlim_cur = wanted;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// Sockets that send a head one byte at a time, each byte once the server has read the one
// before, and never finish it.
class SlowClients {
public:
    SlowClients(std::uint16_t port, int count)
    {
        for (int i = 0; i < count; ++i)
            clients_.push_back(std::make_unique<RawClient>(port));
    }
    void trickle(std::string_view head)
    {
        std::vector<const RawClient*> all;
        for (const auto& client : clients_)
            all.push_back(client.get());
        for (const char byte : head) {
            for (const auto& client : clients_)
                client->trySend(std::string_view(&byte, 1));
            waitUntilServerRead(all);
        }
    }
    RawClient& last() { return *clients_.back(); }

private:
    std::vector<std::unique_ptr<RawClient>> clients_;
};

TEST(Load, APromptClientIsServedBeside1000IdleAnd64SlowSockets)
{
    if (!allowDescriptors(1'200))
        GTEST_SKIP() << "the descriptor limit is below 1,200";
    TestDelegate app;
    auto handled = std::make_shared<std::atomic<int>>(0);
    LocalAPIServerOptions options;
    options.routes = probeRoutes(handled);
    RunningServer running(WeakAutomationPort(&app), std::move(options));

    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 1'000; ++i) {
        idle.push_back(std::make_unique<RawClient>(running.port));
        ASSERT_TRUE(idle.back()->connected()) << "idle socket " << i;
    }
    SlowClients slow(running.port, 64);
    slow.trickle("GET /pro");   // well inside the 2 s a head may take: they are mid-head below

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        RawClient prompt(running.port);
        prompt.send("GET /probe/hop HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(parseReply(prompt.receiveAll()).status, 200);
    }
    const std::string slowEnd = slow.last().receiveAll();
    EXPECT_EQ(slowEnd.substr(0, slowEnd.find("\r\n")), "HTTP/1.1 408 Request Timeout")
        << "a head not whole in 2 s is ended";
    EXPECT_EQ(handled->load(), 3) << "only the prompt requests ran";
}

// 1,000 sockets that reopen whatever the server closes, in a process of their own, as this
// account or as "nobody".
class ReopeningFlood {
public:
    ReopeningFlood(std::uint16_t port, bool anotherAccount)
    {
        const QStringList flood{VELNOR_REOPENING_FLOOD, QString::number(port), "1000", "300"};
        if (anotherAccount)
            process_.start(QStandardPaths::findExecutable("setpriv"), QStringList{"--reuid=65534", "--regid=65534",
                                                                                  "--clear-groups"} + flood);
        else
            process_.start(flood.front(), flood.mid(1));
    }
    ~ReopeningFlood()
    {
        process_.closeWriteChannel();   // its signal to end
        if (!process_.waitForFinished(30'000))
            process_.kill();
        process_.waitForFinished(30'000);
    }
    // Waits until every socket has been opened and as many reopened; false when the
    // process ended first (or after 60 s).
    bool started()
    {
        for (int wait = 0; wait < 60 && !process_.canReadLine(); ++wait)
            process_.waitForReadyRead(1'000);
        return process_.canReadLine() && process_.readLine().trimmed() == "flooding";
    }
    std::string errors() { return process_.readAllStandardError().toStdString(); }

private:
    QProcess process_;
};

// Whether a child may run as "nobody" here.
bool canRunAsAnotherAccount()
{
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (::geteuid() != 0 || setpriv.isEmpty())
        return false;
    QProcess probe;
    probe.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", VELNOR_REOPENING_FLOOD});
    return probe.waitForFinished(30'000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 2;   // its usage
}

// The owner's requests while a flood runs: each is answered within a few connections (one
// of ours may be closed to make room for the flood's).
void expectOwnerAnsweredThroughFlood(bool anotherAccount)
{
    TestDelegate app;
    auto handled = std::make_shared<std::atomic<int>>(0);
    LocalAPIServerOptions options;
    options.routes = probeRoutes(handled);
    RunningServer running(WeakAutomationPort(&app), std::move(options));
    ReopeningFlood flood(running.port, anotherAccount);
    ASSERT_TRUE(flood.started()) << flood.errors();

    constexpr int kRequests = 5;
    constexpr int kTries = 5;
    int answered = 0;
    for (int request = 0; request < kRequests; ++request) {
        for (int attempt = 0; attempt < kTries; ++attempt) {
            RawClient owner(running.port);
            owner.trySend("GET /probe/hop HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            if (parseReply(owner.receiveAll()).status == 200) {
                ++answered;
                break;
            }
        }
    }
    EXPECT_EQ(answered, kRequests);
    EXPECT_EQ(handled->load(), answered) << "the flood's sockets ran nothing";
}

} // namespace

// A crowd that reopens every socket the server closes does not keep the owner out, whether
// it is of the owner's account (held to its share of connections) or of another (refused
// before it costs anything).
TEST(Load, TheOwnerIsAnsweredThroughItsOwnAccountsReopeningFlood)
{
    expectOwnerAnsweredThroughFlood(false);
}

TEST(Load, TheOwnerIsAnsweredThroughAnotherAccountsReopeningFlood)
{
    if (!canRunAsAnotherAccount())
        GTEST_SKIP() << "needs root and setpriv to run the flood as uid 65534";
    expectOwnerAnsweredThroughFlood(true);
}
