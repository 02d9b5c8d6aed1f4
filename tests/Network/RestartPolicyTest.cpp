/*
 * Runs LocalAPIServer against scripted listener starts and checks which failures it restarts
 * after, how long it asks to wait and what it logs. A test supplies a queue of outcomes; the
 * factory in the server's options takes one per start and builds a listener that acts it out,
 * while the replaced restart timer notes the delay and restarts without waiting it out. Log lines
 * reach the same record through a global sink, so the record has to be in place before the server
 * starts and has to outlive it. The last test goes back to the real listener, against a port
 * already in use.
 */
#include "ApiTestSupport.h"

#include "Network/ApiListener.h"
#include "Support/Log.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// cannotCreate comes back from start() itself as an error; the other three let start() succeed and
// are told afterwards through signals.
enum class Outcome { cannotCreate, fails, ready, readyThenFails };

// A listener that does what the test's script says, one entry per start.
class ScriptedListener : public ApiListener {
public:
    explicit ScriptedListener(Outcome outcome)
        : outcome_(outcome)
    {
    }

    Result<void, std::string> start() override
    {
        if (outcome_ == Outcome::cannotCreate)
            return fail(std::string("Too many open files"));
        // Posted to the event loop, so start() has returned success before either signal goes out.
        // With `this` as context, the call is dropped if the listener is destroyed first.
        QTimer::singleShot(0, this, [this] {
            // Two independent checks: fails skips the first, ready skips the second, and
            // readyThenFails passes both, in that order.
            if (outcome_ != Outcome::fails)
                emit ready(4242);
            if (outcome_ != Outcome::ready)
                emit failed("Address already in use");
        });
        return {};
    }
    void cancel() override { emit cancelled(); }

private:
    const Outcome outcome_;
};

// What the server did: its log lines and the waits it asked for, from its own thread.
struct Record {
    std::mutex lock;   // guards everything below
    std::condition_variable changed;
    std::vector<std::string> lines;
    std::vector<std::chrono::seconds> waits;
    std::deque<Outcome> script;
    int starts = 0;

    // The predicate is tested before sleeping, so a line logged before the call counts too. The
    // wait releases the lock, which lets recordLine add lines meanwhile; false means 30 seconds
    // went by without an exact match.
    bool waitForLine(const std::string& line)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 30s, [&] { return std::find(lines.begin(), lines.end(), line) != lines.end(); });
    }
};

// recordLine is a plain function and can capture nothing, so it finds the running test's record
// here.
Record* g_record = nullptr;

void recordLine(std::string_view line)
{
    std::lock_guard guard(g_record->lock);
    g_record->lines.emplace_back(line);
    g_record->changed.notify_all();
}

// Both callbacks hold a reference to the record, not a copy.
LocalAPIServerOptions scriptedOptions(Record& record)
{
    LocalAPIServerOptions options;
    options.makeListener = [&record](std::uint16_t) {
        std::lock_guard guard(record.lock);
        ++record.starts;
        // front() needs a non-empty queue: a script must have an entry for every start the server
        // makes, first start included.
        const Outcome outcome = record.script.front();
        record.script.pop_front();
        return std::make_unique<ScriptedListener>(outcome);
    };
    // No real waiting: the restart comes at the next turn of the server's event loop.
    options.restartTimer = [&record](std::chrono::seconds delay, std::function<void()> restart) {
        {
            std::lock_guard guard(record.lock);
            record.waits.push_back(delay);
        }
        QTimer::singleShot(0, std::move(restart));
    };
    return options;
}

class RestartPolicy : public ::testing::Test {
protected:
    // g_record is set before the sink, because recordLine uses it without a null check.
    void SetUp() override
    {
        ensureApplication();
        g_record = &record;
        Log::setSink(&recordLine);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the server may still log while it goes, so the sink and the record
        // stay until it is gone.
        server.reset();
        Log::setSink(nullptr);
        g_record = nullptr;
    }

    void startWith(std::deque<Outcome> script)
    {
        record.script = std::move(script);
        server = std::make_unique<LocalAPIServer>(WeakAutomationPort(&app), scriptedOptions(record));
        server->start();
    }

    TestDelegate app;
    Record record;
    std::unique_ptr<LocalAPIServer> server;
};

// Nine starts give eight waits, doubling from 2s to 256s; the ninth failure asks for none.
TEST_F(RestartPolicy, GivesUpAfterTheNinthFailureInARow)
{
    startWith(std::deque<Outcome>(9, Outcome::fails));
    ASSERT_TRUE(record.waitForLine("[LocalAPI] API server giving up after 8 retries"));

    std::vector<std::string> expected;
    // The number logged is the retries made so far, 0 for the first start and 8 for the ninth.
    // With two lines per failure and the closing one, 19 lines are expected.
    for (int retry = 0; retry <= 8; ++retry) {
        expected.push_back("[LocalAPI] API server failed: Address already in use (retry " + std::to_string(retry)
                           + "/8)");
        expected.push_back("[LocalAPI] API server stopped");
    }
    expected.push_back("[LocalAPI] API server giving up after 8 retries");
    std::lock_guard guard(record.lock);
    EXPECT_EQ(record.lines, expected);
    EXPECT_EQ(record.waits,
              (std::vector<std::chrono::seconds>{2s, 4s, 8s, 16s, 32s, 64s, 128s, 256s}));
    EXPECT_EQ(record.starts, 9);
}

// Two failures wait 2s and 4s; the third start becomes ready, so its failure waits 2s again and
// logs retry 0.
TEST_F(RestartPolicy, AReadyListenerStartsTheCountAgain)
{
    startWith({Outcome::fails, Outcome::fails, Outcome::readyThenFails, Outcome::ready});
    QSignalSpy ready(server.get(), &LocalAPIServer::listening);
    while (ready.count() < 2)
        ASSERT_TRUE(ready.wait(30'000));

    std::lock_guard guard(record.lock);
    EXPECT_EQ(record.waits, (std::vector<std::chrono::seconds>{2s, 4s, 2s}));
    std::vector<std::string> failures;
    // Keeps the lines that show the count, leaving out the "stopped" ones, which contain neither
    // word.
    for (const std::string& line : record.lines) {
        if (line.find("failed") != std::string::npos || line.find("listening") != std::string::npos)
            failures.push_back(line);
    }
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "[LocalAPI] API server failed: Address already in use (retry 0/8)",
                            "[LocalAPI] API server failed: Address already in use (retry 1/8)",
                            "[LocalAPI] Velnor Screen API listening on 127.0.0.1:4242",
                            "[LocalAPI] API server failed: Address already in use (retry 0/8)",
                            "[LocalAPI] Velnor Screen API listening on 127.0.0.1:4242",
                        }));
}

TEST_F(RestartPolicy, AListenerThatCannotBeMadeIsNotRetried)
{
    startWith({Outcome::cannotCreate});
    ASSERT_TRUE(record.waitForLine("[LocalAPI] Failed to create NWListener: Too many open files"));
    std::lock_guard guard(record.lock);
    EXPECT_TRUE(record.waits.empty());
    EXPECT_EQ(record.starts, 1);
}

TEST_F(RestartPolicy, APortTakenIsSaidOnceAndNotRetried)
{
    const int other = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port makes bind pick a free one, and getsockname reads it back. The socket stays
    // open until portTaken has arrived, so the port is occupied throughout the attempt.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(other, 1), 0);
    ASSERT_EQ(::getsockname(other, reinterpret_cast<sockaddr*>(&address), &length), 0);

    // The recording restart timer stays in these options, so a restart would show up in
    // record.waits.
    LocalAPIServerOptions options = scriptedOptions(record);
    options.makeListener = {};   // the real one
    options.port = ntohs(address.sin_port);
    server = std::make_unique<LocalAPIServer>(WeakAutomationPort(&app), options);
    QSignalSpy taken(server.get(), &LocalAPIServer::portTaken);
    server->start();
    ASSERT_TRUE(taken.wait(30'000));
    ::close(other);
    EXPECT_EQ(taken.front().front().value<quint16>(), options.port);
    EXPECT_TRUE(server->isPortTaken());
    std::lock_guard guard(record.lock);
    EXPECT_EQ(record.lines, std::vector<std::string>{"[LocalAPI] Port " + std::to_string(options.port)
                                                     + " is already in use (another user's Velnor Screen, or this one "
                                                       "running twice); the local API is off"});
    EXPECT_TRUE(record.waits.empty()) << "no restart is scheduled";
}

} // namespace
