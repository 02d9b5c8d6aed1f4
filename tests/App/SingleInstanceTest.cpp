/*
 * Checks how a second process of the app passes its links to the one already running, over a local
 * socket in a shared folder. Two SingleInstance objects on the same folder play the two processes:
 * the first becomes primary and listens, the later one calls handOver. Because the client's calls
 * block while the listener needs the test thread's event loop, clients run through std::async and
 * the test polls their futures. Raw clients send what handOver would not, to see which messages
 * the listener lets through.
 */
#include "TestSupport/AppFixtures.h"
#include "App/SingleInstance.h"

#include <QFileInfo>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <future>

namespace {

// The later process's side runs on a thread of its own: its waits are blocking ones,
// and the running instance answers on this thread's event loop.
bool handOverFromAnotherThread(const SingleInstance& later, const QStringList& messages)
{
    // Polling with a zero timeout lets waitUntil keep the event loop turning; a plain get() here
    // would block the thread the running instance answers on. The captured references stay valid
    // because get() returns after the task has ended.
    std::future<bool> handed = std::async(std::launch::async, [&] { return later.handOver(messages); });
    EXPECT_TRUE(waitUntil([&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return handed.get();
}

// Raw bytes from a client that is not one of ours. It waits for the instance to close the
// connection, or with `leave` closes it itself once the bytes are out.
void sendRaw(const QString& socketPath, const QByteArray& bytes, bool leave = false)
{
    // The references to the path and the bytes outlive the task: a future from std::async waits
    // for it in its destructor, even if the polling below gives up.
    std::future<void> sent = std::async(std::launch::async, [&] {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        // A fatal failure returns from this lambda alone; the future still becomes ready and the
        // test goes on with the failure recorded.
        ASSERT_TRUE(socket.waitForConnected(10'000));
        socket.write(bytes);
        socket.waitForBytesWritten(10'000);
        if (leave)
            socket.disconnectFromServer();
        // The connection may already be closed, by disconnectFromServer or by the instance, and
        // there is then nothing to wait for.
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(10'000);
    });
    EXPECT_TRUE(waitUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
}

class SingleInstanceTest : public ::testing::Test, protected AppFixture {
protected:
    QString folder = QString::fromStdString((dir.path() / "runtime").string());
};

TEST_F(SingleInstanceTest, ALaterInstanceHandsItsLinksToTheRunningOne)
{
    SingleInstance running(folder);
    ASSERT_TRUE(running.isPrimary());
    ASSERT_TRUE(running.listen());
    QStringList received;
    int activations = 0;
    QObject::connect(&running, &SingleInstance::urlReceived, [&](const QString& url) { received << url; });
    QObject::connect(&running, &SingleInstance::activationRequested, [&] { ++activations; });

    SingleInstance later(folder);
    EXPECT_FALSE(later.isPrimary());
    // Of the four messages two come out as links, in the order sent. The https address and the
    // empty string never reach urlReceived, and the whole handover ends in one activation.
    EXPECT_TRUE(handOverFromAnotherThread(
        later, {"velnor-screen://oauth/callback?code=a", "https://x", "velnor-screen://oauth/callback?code=b", ""}));
    ASSERT_TRUE(waitUntil([&] { return activations == 1; }));
    EXPECT_EQ(received,
              (QStringList{"velnor-screen://oauth/callback?code=a", "velnor-screen://oauth/callback?code=b"}));
}

TEST_F(SingleInstanceTest, OnlyTheUserCanReachTheSocket)
{
    SingleInstance running(folder);
    ASSERT_TRUE(running.listen());
    const QFileInfo socket(running.socketPath());
    ASSERT_TRUE(socket.exists());
    // The mask is zero when neither the group nor others may read or write; the owner's bits
    // aren't looked at.
    EXPECT_FALSE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
}

TEST_F(SingleInstanceTest, OversizedUnfinishedOrMalformedMessagesAreDropped)
{
    SingleInstance running(folder);
    ASSERT_TRUE(running.listen());
    QStringList received;
    QObject::connect(&running, &SingleInstance::urlReceived, [&](const QString& url) { received << url; });

    const QByteArray prefix = "velnor-screen://oauth/callback?code=";
    struct RawCase {
        const char* name;
        QByteArray bytes;
        bool clientLeaves = false;
    };
    const RawCase cases[] = {
        {"longer than the cap", prefix + QByteArray(SingleInstance::maxMessageBytes, 'a') + "\n"},
        {"no end of line before the peer leaves", prefix + "b", true},
        {"not UTF-8", prefix + "\xff\xfe\n"},
        {"another scheme", "https://example.com/?code=c\n"},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.name);
        sendRaw(running.socketPath(), c.bytes, c.clientLeaves);
    }
    // A good message after them still arrives, and alone.
    sendRaw(running.socketPath(), prefix + "ok\n");
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    // A late signal from one of the dropped messages gets its chance to arrive before the list is
    // compared. Had one been let through, the list would hold more than the good link.
    QCoreApplication::processEvents();
    EXPECT_EQ(received, QStringList{QString::fromLatin1(prefix + "ok")});
}

TEST_F(SingleInstanceTest, ASocketLeftBehindIsReplacedAndALaterInstanceWaitsForTheListener)
{
    SingleInstance running(folder);
    ASSERT_TRUE(running.isPrimary());
    // A file where the socket goes, as a crashed instance leaves it.
    QFile leftover(running.socketPath());
    // Opening for writing creates an ordinary, empty file at the socket's path, so listen() finds
    // the name taken and has to clear it.
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    SingleInstance later(folder);
    // The handover is started before anyone listens, so it has to keep trying until listen() below
    // succeeds. Connecting the signal after this line loses nothing, since no message can be
    // received before then.
    std::future<bool> handed =
        std::async(std::launch::async, [&] { return later.handOver({"velnor-screen://oauth/callback?code=late"}); });
    QStringList received;
    QObject::connect(&running, &SingleInstance::urlReceived, [&](const QString& url) { received << url; });
    ASSERT_TRUE(running.listen());
    ASSERT_TRUE(waitUntil([&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(handed.get());
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{"velnor-screen://oauth/callback?code=late"});
}

TEST_F(SingleInstanceTest, NobodyListeningIsReportedWhenTheWaitIsOver)
{
    SingleInstance running(folder);   // holds the lock, never listens
    SingleInstance later(folder);
    // Called on the test thread, as no listener needs the event loop. The explicit 200 ms bounds
    // the wait, and false tells the caller that the link was not delivered.
    EXPECT_FALSE(later.handOver({"velnor-screen://oauth/callback"}, std::chrono::milliseconds(200)));
}

} // namespace
