/*
 * Tests WebSocketClient against a hand-written peer in the same process. A test sends from one
 * side and waits on the other: signal spies record what the client reports, and the peer's frame
 * reader shows what the client put on the wire. Tests with one ordinary connection share a fixture
 * that opens it, while those that vary the server's behaviour build a new peer and client for each
 * case. The closing time-out depends on a manual clock, so it passes without real waiting.
 */
#include "Live/LiveFixtures.h"
#include "Live/RawWebSocketPeer.h"
#include "Live/WebSocketClient.h"
#include "Live/WebSocketHandshake.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Waits for the spied signal unless it has come already (while the test waited on the peer).
bool arrived(QSignalSpy& spy)
{
    // QSignalSpy::wait only notices signals emitted after it is called, so an earlier one must be
    // looked for first. The 30 seconds are an upper limit, not a delay.
    return !spy.isEmpty() || spy.wait(30000);
}

// Op codes of the WebSocket standard. They fill the low four bits of a frame's first byte;
// sendFrame adds the final bit, so a whole text message starts with 0x81.
constexpr std::uint8_t kText = 0x1, kBinary = 0x2, kClose = 0x8, kPing = 0x9, kPong = 0xA, kContinuation = 0x0;

// The close time-out runs on a clock the test moves.
class WebSocketTest : public ::testing::Test {
protected:
    GuiApplication application;
    ManualClock clock;
};

// A client whose upgrade request the peer has answered rightly.
class WebSocketClientTest : public WebSocketTest {
protected:
    // The spies are members and already attached here, so no signal from open() is missed. When
    // this returns the peer has written its answer, but the client may not have read it yet; tests
    // therefore begin with opened().
    void SetUp() override
    {
        socket.open(peer.url());
        ASSERT_TRUE(peer.waitForRequest());
    }

    bool opened() { return socket.isOpen() || arrived(connected); }

    RawWebSocketPeer peer;
    // Declared after the peer and before the spies, because the spies attach to it on
    // construction. The clock sits in the base class and so outlives the socket.
    WebSocketClient socket{nullptr, clock};
    QSignalSpy connected{&socket, &WebSocketClient::connected};
    QSignalSpy disconnected{&socket, &WebSocketClient::disconnected};
    QSignalSpy texts{&socket, &WebSocketClient::textMessageReceived};
    QSignalSpy binaries{&socket, &WebSocketClient::binaryMessageReceived};
};

TEST(WebSocketHandshake, AcceptKeyMatchesThePublishedExample)
{
    // Checks against a fixed pair of values, with no peer involved, so it does not rest on the
    // peer's own calculation of the accept value.
    EXPECT_EQ(WebSocketHandshake::acceptFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST_F(WebSocketTest, TheUpgradeRequestCarriesAFreshKeyAndAMessageRightAfterTheAnswerArrives)
{
    RawWebSocketPeer peer;
    // Has to be set before the client opens, because the peer sends it together with the answer. A
    // client that dropped the bytes behind the blank line would lose this message.
    peer.afterAnswer = QByteArray("\x81\x05hello", 7);   // a first message in the answer's segment
    WebSocketClient socket(nullptr, clock);
    QSignalSpy connected(&socket, &WebSocketClient::connected);
    QSignalSpy texts(&socket, &WebSocketClient::textMessageReceived);
    socket.open(peer.url());
    ASSERT_TRUE(arrived(texts));
    EXPECT_EQ(connected.count(), 1);
    EXPECT_EQ(texts.at(0).at(0).toString(), "hello");

    const QList<QByteArray> lines = peer.request().split('\n');
    EXPECT_EQ(lines.at(0).trimmed(), "GET / HTTP/1.1");
    // Header names do not depend on case, so the whole head is compared in lower case. The leading
    // line feed ties a match to the start of a line, and a closing carriage return ties it to the
    // end of the value.
    const QByteArray head = peer.request().toLower();
    for (const char* header : {"\nhost: 127.0.0.1:", "\nupgrade: websocket\r", "\nconnection: upgrade\r",
                               "\nsec-websocket-version: 13\r", "\nsec-websocket-key: "})
        EXPECT_TRUE(head.contains(header)) << header;
    EXPECT_FALSE(head.contains("sec-websocket-protocol")) << "no subprotocol is asked for";
    QByteArray key;
    for (const QByteArray& line : lines)
        if (line.toLower().startsWith("sec-websocket-key:"))
            key = line.mid(line.indexOf(':') + 1).trimmed();
    // The standard asks for a key of 16 bytes before Base64 encoding.
    EXPECT_EQ(QByteArray::fromBase64(key).size(), 16);
}

TEST_F(WebSocketTest, AnAnswerThatIsNoUpgradeForThisKeyEndsTheConnection)
{
    // Each answer breaks one rule: the wrong status, an accept value for another key, no Upgrade
    // header, and an extension the client did not ask for.
    const std::function<QByteArray(const QByteArray&)> answers[] = {
        [](const QByteArray&) { return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"); },
        [](const QByteArray&) {
            // This accept value belongs to the sample key in the handshake test, not to the key
            // this client sent.
            return QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
        },
        [](const QByteArray& key) {
            return RawWebSocketPeer::rightAnswer(key).replace("Upgrade: websocket\r\n", "");
        },
        [](const QByteArray& key) {
            // The blank line occurs once, at the end of the head, so the replacement adds the
            // extension as the last header and leaves the rest valid.
            return RawWebSocketPeer::rightAnswer(key).replace("\r\n\r\n", "\r\nSec-WebSocket-Extensions: permessage-deflate\r\n\r\n");
        },
    };
    for (std::size_t i = 0; i < std::size(answers); ++i) {
        SCOPED_TRACE(i);
        RawWebSocketPeer refusing;
        refusing.answer = answers[i];
        WebSocketClient client(nullptr, clock);
        QSignalSpy ended(&client, &WebSocketClient::disconnected);
        QSignalSpy opened(&client, &WebSocketClient::connected);
        client.open(refusing.url());
        ASSERT_TRUE(arrived(ended));
        // Checked after the disconnect has arrived, so this also rules out a connection that was
        // reported as open and then dropped.
        EXPECT_EQ(opened.count(), 0);
        EXPECT_FALSE(client.isOpen());
        EXPECT_FALSE(client.errorString().isEmpty());
    }
}

TEST_F(WebSocketClientTest, MessagesOfEveryLengthGoBothWays)
{
    ASSERT_TRUE(opened());
    // The lengths at the edges of the three length encodings.
    for (const qsizetype length : {qsizetype{0}, qsizetype{125}, qsizetype{126}, qsizetype{65535}, qsizetype{65536}, qsizetype{200000}}) {
        SCOPED_TRACE(length);
        QString text(length, QChar(u'x'));
        // The empty text has no last character to replace. For the others the two-byte character
        // makes bytes and characters differ: 125 characters give 126 bytes, so a length counted in
        // characters would be one short on the wire.
        if (length > 0)
            text[length - 1] = QChar(u'\u00e9');   // two bytes in UTF-8
        const QByteArray utf8 = text.toUtf8();
        socket.sendTextMessage(text);
        const auto frame = peer.nextFrame();
        ASSERT_TRUE(frame);
        // Clients must mask their frames, whereas the peer's own frames go out unmasked.
        EXPECT_TRUE(frame->masked);
        EXPECT_TRUE(frame->final);
        EXPECT_EQ(frame->opCode, kText);
        EXPECT_EQ(frame->payload, utf8);

        // Empties both spies so that the counts below cover this length only.
        texts.clear();
        binaries.clear();
        peer.sendFrame(kText, utf8);
        peer.sendFrame(kBinary, utf8);
        // The binary message was sent second and order is kept, so once it is here the text must
        // have arrived too and can be checked without a wait.
        ASSERT_TRUE(arrived(binaries));
        ASSERT_EQ(texts.count(), 1);
        EXPECT_EQ(texts.at(0).at(0).toString(), text);
        EXPECT_EQ(binaries.at(0).at(0).toByteArray(), utf8);
    }
}

TEST_F(WebSocketClientTest, AFragmentedMessageArrivesWholeWithAPingBetweenItsPiecesAnswered)
{
    ASSERT_TRUE(opened());
    for (const std::uint8_t opCode : {kText, kBinary}) {
        SCOPED_TRACE(opCode);
        texts.clear();
        binaries.clear();
        // Only the first piece carries the message type; the continuations have op code 0, so the
        // client must remember it. The ping may come between them because control frames are
        // allowed inside a fragmented message.
        peer.sendFrame(opCode, "Hel", false);
        peer.sendFrame(kPing, "between");
        peer.sendFrame(kContinuation, "lo, ", false);
        peer.sendFrame(kContinuation, "world");
        const auto pong = peer.nextFrame();
        ASSERT_TRUE(pong);
        EXPECT_EQ(pong->opCode, kPong);
        EXPECT_EQ(pong->payload, "between");
        QSignalSpy& messages = opCode == kText ? texts : binaries;
        ASSERT_TRUE(arrived(messages));
        // Qt converts a string to UTF-8 bytes here, so one comparison serves both the text and the
        // binary round.
        EXPECT_EQ(messages.at(0).at(0).toByteArray(), "Hello, world");
        // The sum over both spies shows that no single piece was delivered as its own message and
        // that nothing came under the other type.
        EXPECT_EQ(texts.count() + binaries.count(), 1);
    }
}

TEST_F(WebSocketClientTest, CloseKeepsTheConnectionUntilThePeerAnswers)
{
    ASSERT_TRUE(opened());
    socket.close(1001);
    const auto close = peer.nextFrame();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->opCode, kClose);
    EXPECT_TRUE(close->masked);
    EXPECT_EQ(close->payload, RawWebSocketPeer::closePayload(1001));

    // After its close frame the client sends no message but still answers on an open stream.
    socket.sendTextMessage("late");
    // Had the late text been sent, it would be the next frame in place of the pong and this would
    // fail.
    ASSERT_TRUE(peer.roundTrip("still open"));
    EXPECT_FALSE(peer.sawEndOfStream());
    EXPECT_EQ(disconnected.count(), 0);

    peer.sendFrame(kClose, RawWebSocketPeer::closePayload(1001));
    // The peer has not hung up itself, so the end of the stream comes from the client once it has
    // the answer to its close.
    ASSERT_TRUE(peer.waitForEndOfStream());
    ASSERT_TRUE(arrived(disconnected));
    EXPECT_EQ(socket.closeCode(), 1001);
    EXPECT_EQ(socket.errorString(), "");
    // The closing time-out must be gone from the clock, or it could still fire on a connection
    // that has ended.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(WebSocketClientTest, APeerThatNeverAnswersTheCloseIsCutOffAfterTheTimeout)
{
    ASSERT_TRUE(opened());
    socket.close(1001);
    // Takes the client's close frame out of the buffer; otherwise the round trip below would read
    // it instead of the pong.
    ASSERT_TRUE(peer.nextFrame());
    // Stops one millisecond short of the limit. The round trip then gives the client a chance to
    // act and shows that it has not hung up too early.
    clock.advance(WebSocketClient::defaultCloseTimeout - 1ms);
    ASSERT_TRUE(peer.roundTrip("still open"));
    EXPECT_FALSE(peer.sawEndOfStream());

    clock.advance(1ms);
    ASSERT_TRUE(peer.waitForEndOfStream());
    ASSERT_TRUE(arrived(disconnected));
    // The peer sent no close frame, so there is no code to report, and the time-out shows up as an
    // error text instead.
    EXPECT_EQ(socket.closeCode(), std::nullopt);
    EXPECT_EQ(socket.errorString(), "The server did not answer the closing handshake");
}

TEST_F(WebSocketClientTest, AClosingPeerIsAnsweredWithItsCodeAndItsReasonIsKept)
{
    ASSERT_TRUE(opened());
    peer.sendFrame(kClose, RawWebSocketPeer::closePayload(4009, "Authentication failed."));
    const auto answer = peer.nextFrame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->opCode, kClose);
    // The answer repeats the code alone; the reason is kept on the client's side but not sent
    // back.
    EXPECT_EQ(answer->payload, RawWebSocketPeer::closePayload(4009));
    peer.endConnection();
    ASSERT_TRUE(arrived(disconnected));
    EXPECT_EQ(socket.closeCode(), 4009);
    EXPECT_EQ(socket.closeReason(), "Authentication failed.");
    EXPECT_EQ(socket.errorString(), "");
}

// The server's code goes back only when an endpoint may send it: a close without a code
// (or naming none, 1005) is answered 1000, one no endpoint may send 1002.
TEST_F(WebSocketTest, AServersCloseIsAnsweredWithACodeThatMayBeSent)
{
    const auto code = [](std::uint16_t value) { return RawWebSocketPeer::closePayload(value); };
    // The codes sit on both sides of the limits, such as 999 and 1000, 2999 and 3000, or 4999 and
    // 5000. A payload of one byte is too short to hold a code and counts as a protocol error,
    // unlike an empty one.
    const struct {
        const char* name;
        QByteArray payload;
        std::uint16_t answer;
    } cases[] = {
        {"no code", {}, 1000},
        {"1005, no code named", code(1005), 1000},
        {"1000", code(1000), 1000},
        {"1001", code(1001), 1001},
        {"1003", code(1003), 1003},
        {"1007", code(1007), 1007},
        {"1011", code(1011), 1011},
        {"1014", code(1014), 1014},
        {"3000", code(3000), 3000},
        {"4999 with a reason", RawWebSocketPeer::closePayload(4999, "bye"), 4999},
        {"0", code(0), 1002},
        {"999", code(999), 1002},
        {"1004, reserved", code(1004), 1002},
        {"1006, never sent", code(1006), 1002},
        {"1015, never sent", code(1015), 1002},
        {"1016, unassigned", code(1016), 1002},
        {"2999, unassigned", code(2999), 1002},
        {"5000", code(5000), 1002},
        {"65535", code(65535), 1002},
        {"one byte", QByteArray("\x03", 1), 1002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawWebSocketPeer server;
        WebSocketClient client(nullptr, clock);
        QSignalSpy ended(&client, &WebSocketClient::disconnected);
        QSignalSpy opened(&client, &WebSocketClient::connected);
        client.open(server.url());
        ASSERT_TRUE(server.waitForRequest());
        // Makes sure the upgrade is finished, so that the close frame meets an open connection.
        ASSERT_TRUE(client.isOpen() || arrived(opened));
        server.sendFrame(kClose, c.payload);
        const auto answer = server.nextFrame();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->opCode, kClose);
        // Compares the whole payload, so a reason sent back, such as the one in the 4999 case,
        // would fail here.
        EXPECT_EQ(answer->payload, code(c.answer));
        server.endConnection();
        ASSERT_TRUE(arrived(ended));
    }
}

// Frames a server must never send: the client answers with a close frame naming the fault
// and ends the connection.
TEST_F(WebSocketTest, AFrameAgainstTheProtocolEndsTheConnection)
{
    // The sizes are given explicitly because a zero byte would otherwise end the literal early.
    // The last case sends a header and no payload, so the client has to refuse it by the announced
    // length alone.
    const struct {
        const char* name;
        QByteArray bytes;
        std::uint16_t code;
    } cases[] = {
        {"masked", QByteArray("\x81\x81\x01\x02\x03\x04\x60", 7), 1002},
        {"reserved bit", QByteArray("\xC1\x01x", 3), 1002},
        {"unknown op code", QByteArray("\x83\x01x", 3), 1002},
        {"fragmented ping", QByteArray("\x09\x01x", 3), 1002},
        {"continuation without a message", QByteArray("\x80\x01x", 3), 1002},
        {"text inside a fragmented message", QByteArray("\x01\x01x\x81\x01y", 6), 1002},
        {"longer than a message may be", QByteArray("\x82\x7F\x00\x00\x00\x01\x00\x00\x00\x00", 10), 1009},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawWebSocketPeer server;
        WebSocketClient client(nullptr, clock);
        QSignalSpy ended(&client, &WebSocketClient::disconnected);
        QSignalSpy messages(&client, &WebSocketClient::textMessageReceived);
        client.open(server.url());
        ASSERT_TRUE(server.waitForRequest());
        // Does not wait for the client to be open. The bytes follow the answer on the same stream,
        // so the client may read both together and still has to refuse them.
        server.sendRaw(c.bytes);
        const auto close = server.nextFrame();
        ASSERT_TRUE(close);
        EXPECT_EQ(close->opCode, kClose);
        EXPECT_EQ(close->payload, RawWebSocketPeer::closePayload(c.code));
        // The peer neither answers the close nor hangs up, so the client must end the connection
        // on its own.
        ASSERT_TRUE(server.waitForEndOfStream());
        ASSERT_TRUE(arrived(ended));
        EXPECT_FALSE(client.errorString().isEmpty());
        // Also covers the case where a text starts inside an unfinished one: neither the first
        // piece nor the intruding text may be delivered.
        EXPECT_EQ(messages.count(), 0);
    }
}

}   // namespace
