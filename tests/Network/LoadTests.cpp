#include "ApiTestSupport.h"
#include "ProbeRoutes.h"
#include "RawHttp.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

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

} // namespace
