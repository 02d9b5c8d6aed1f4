/*
 * Drives caption generation and uploading through the bridge against scripted neighbours and
 * checks results, requests, log lines and leftover files. A generation asks the recogniser first;
 * when that yields no captions, the bridge extracts the audio, posts it to the loopback server and
 * turns the reply into a track. The fixture holds the recogniser, the reply and the log that its
 * tests adjust before generating. Since log and server gather entries over a whole test, looped
 * cases note the counts beforehand and compare only what was added. The endpoint and upload tests
 * at the end work without that fixture.
 */
#include "Ecosystem/VelnorBridge.h"

#include "Support/TempFile.h"
#include "OnlineHarness.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/LoopbackHttpServer.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <regex>
#include <thread>

using namespace std::chrono_literals;
using Response = LoopbackHttpServer::Response;
using Request = LoopbackHttpServer::Request;

namespace {

// The identifier must be in upper-case hexadecimal; a lower-case one fails the match.
const std::regex kCaptionFileName("velnor-caption-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.m4a");
// The capture group takes the boundary out of the header, so that the multipart test can rebuild
// the whole body with it.
const std::regex kContentType(
    "multipart/form-data; boundary=(Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})");

// Failed and cancelled generations are compared with this by equality, so they must carry the
// standard style as well as no captions.
CaptionsTrack emptyTrack()
{
    return CaptionsTrack{{}, CaptionsStyle::standard()};
}

// A 4 s recording: a 440 Hz tone on the first audio track throughout, a 1 kHz tone on
// the second from 1.5 s to 3 s.
const std::filesystem::path& recording()
{
    // Made on first use and kept for the rest of the run, so the tests share one file and must not
    // change it. The folder is declared before the path because the path's initialiser writes into
    // it.
    static TempDir folder;
    static const std::filesystem::path path = [] {
        const std::filesystem::path made = folder / "recording.mov";
        EXPECT_TRUE(makeTwoTrackRecording(made));
        return made;
    }();
    return path;
}

// An empty result after a generation shows that the extracted copy was removed, whichever way the
// generation ended.
std::vector<std::string> leftCaptionFiles()
{
    std::vector<std::string> left;
    for (const std::string& name : fileNamesIn(*privateTempFolder()))
        if (name.starts_with("velnor-caption-"))
            left.push_back(name);
    return left;
}

// The file part of a transcription request: its file name and its bytes.
std::pair<std::string, QByteArray> uploadedAudio(const Request& request)
{
    // A search that finds nothing gives -1, and the later searches still run from whatever
    // position results; the check below then discards them all. The start of the bytes has 4 added
    // to step over the blank line, so a miss there shows as 3, which is why it is compared with 4
    // and not 0.
    const QByteArray& body = request.body;
    const QByteArray nameMark = "filename=\"";
    const qsizetype nameAt = body.indexOf(nameMark);
    const qsizetype nameEnd = body.indexOf('"', nameAt + nameMark.size());
    const qsizetype bytesAt = body.indexOf("\r\n\r\n", nameEnd) + 4;
    const qsizetype bytesEnd = body.indexOf("\r\n--Boundary-", bytesAt);
    if (nameAt < 0 || nameEnd < 0 || bytesAt < 4 || bytesEnd < 0)
        return {};
    return {body.mid(nameAt + nameMark.size(), nameEnd - nameAt - nameMark.size()).toStdString(),
            body.mid(bytesAt, bytesEnd - bytesAt)};
}

// Stands in for the on-device recogniser: answers with `outcome` at once, and notes what
// it was given. Before it answers it tells `reports` from a thread of its own, as the
// recognising threads do, then runs `whileHearing`.
struct FakeRecognizer {
    struct Call {
        std::filesystem::path file;
        std::optional<std::string> language;
    };

    // Empty by default, so a test that sets nothing goes on to the remote path.
    Result<CaptionsTrack, LocalWhisperError> outcome = emptyTrack();
    std::vector<Call> calls;
    std::vector<double> reports;
    std::function<void()> whileHearing;

    VelnorBridge::Transcriber transcriber()
    {
        // The returned function holds a pointer to this object, so the recogniser must outlive
        // each bridge that uses it. The stop token is left unnamed and unread: a test that wants a
        // cancelled recognition has to set that outcome itself.
        return [this](const std::filesystem::path& file, std::optional<std::string> language, std::stop_token,
                      LocalWhisper::Progress progress) {
            calls.push_back(Call{file, std::move(language)});
            // Joining at once keeps the captured references valid and puts all the reports before
            // whileHearing and before the answer.
            if (progress)
                std::thread([&] {
                    for (double report : reports)
                        progress(report);
                }).join();
            if (whileHearing)
                whileHearing();
            return QtFuture::makeReadyFuture(outcome);
        };
    }
};

// The bridge with a fake recogniser and a fake Carrowen on 127.0.0.1 answering `reply`.
class VelnorBridgeTest : public testing::Test {
protected:
    // Before the server exists: its socket needs the application's event loop.
    static void SetUpTestSuite() { ensureCoreApplication(); }

    // Tests that need another port or time-out change the returned copy before they build their
    // bridge from it.
    VelnorBridge::Options options()
    {
        VelnorBridge::Options o;
        o.transcribe = recognizer.transcriber();
        o.carrowenPort = server.baseUrl().port();
        return o;
    }

    CaptionsTrack generate(std::optional<std::string> hint = std::nullopt, const std::filesystem::path& input = recording())
    {
        // The bridge lives until the wait is over, so the task never outlasts it. Waiting runs the
        // event loop, which lets the loopback server answer meanwhile.
        VelnorBridge bridge(options());
        return QCoro::waitFor(bridge.generateCaptions(input, std::move(hint)));
    }

    // The bridge's log lines from the `from`-th line of the log on.
    std::vector<std::string> bridgeLines(std::size_t from = 0) const
    {
        // The start index counts lines of the whole log, not only the bridge's, so callers take it
        // from log.lines().size() before they generate. With 7 lines logged earlier, reading
        // starts at index 7, the first new one.
        const std::vector<std::string> all = log.lines();
        std::vector<std::string> lines;
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].starts_with("[VelnorBridge] "))
                lines.push_back(all[i]);
        return lines;
    }

    // The order of these members matters. The server's handler reads reply and onRequest through
    // the fixture, so the server comes last: it is built after them and destroyed before them.
    LogCapture log;
    FakeRecognizer recognizer;
    Response reply = Response::json(200, R"({"segments":[]})");
    std::function<void()> onRequest;   // runs as each request arrives
    // The hook runs before the reply is returned, so a test can act, for example ask for a stop,
    // while the request is still unanswered.
    LoopbackHttpServer server{[this](const Request&) {
        if (onRequest)
            onRequest();
        return reply;
    }};
};

TEST_F(VelnorBridgeTest, CaptionsFoundOnTheDeviceComeBackUnchangedAndNothingIsSent)
{
    // A style set by hand and a random caption id make the comparison below strict: a track
    // rebuilt along the way with a new id or the standard style would differ from this one.
    CaptionsStyle style = CaptionsStyle::standard();
    style.fontSize = 12;
    const CaptionsTrack local{{Caption{Uuid::random(), ProjectTime{0.5}, ProjectTime{1}, "Hello", std::vector<CaptionWord>{}}},
                              style};
    recognizer.outcome = local;

    EXPECT_EQ(generate("de-DE"), local);

    EXPECT_TRUE(server.requests().empty());
    // Success on the device is silent, so a log line here would mean that the bridge had started
    // on another path.
    EXPECT_EQ(bridgeLines(), std::vector<std::string>{});
    ASSERT_EQ(recognizer.calls.size(), 1u);
    // The recogniser hears the recording itself; nothing is extracted for it.
    const FakeRecognizer::Call& call = recognizer.calls[0];
    EXPECT_EQ(call.language, "de-DE");
    EXPECT_EQ(call.file, recording());
    EXPECT_EQ(leftCaptionFiles(), std::vector<std::string>{});
}

TEST_F(VelnorBridgeTest, TheExtractedAudioIsAnAacMixOfEveryTrackOverTheWholeRecording)
{
    TempDir kept;
    const std::filesystem::path copy = kept / "extracted.m4a";
    // The captions do not matter here. The recogniser's default empty answer makes the bridge send
    // its extracted audio, and the copy is taken from that request because the bridge's own file
    // is gone by the time generate() returns.
    generate();
    ASSERT_EQ(server.requests().size(), 1u);
    QFile out(QString::fromStdString(copy.string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(uploadedAudio(server.requests()[0]).second);
    out.close();

    const std::optional<ProbedMovie> probed = probeMovie(copy);
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->streams.size(), 1u);
    EXPECT_EQ(probed->streams[0].codecType, "audio");
    EXPECT_EQ(probed->streams[0].codecName, "aac");
    EXPECT_NE(probed->formatName.find("m4a"), std::string::npos) << probed->formatName;
    EXPECT_NEAR(probed->durationSeconds, 4.0, 0.1);

    const int rate = probed->streams[0].sampleRate;
    const std::vector<float> mono = decodedAudio(copy, 0);
    // Counts decoded samples instead of relying on the container's stated length: at 48000 samples
    // a second, 4 s would be 192000 samples.
    EXPECT_NEAR(static_cast<double>(mono.size()) / rate, 4.0, 0.1);
    // Turns seconds into sample positions: at a rate of 48000, 0.2 to 1.3 covers samples 9600 up
    // to 62400. The windows used below stay clear of 1.5 s and 3 s, where the second tone starts
    // and stops, so no window mixes two states.
    auto stretch = [&](double from, double to) {
        return std::vector<float>(mono.begin() + static_cast<std::ptrdiff_t>(from * rate),
                                  mono.begin() + static_cast<std::ptrdiff_t>(to * rate));
    };
    // The system audio alone, then the microphone's louder tone over it, then the system audio again.
    EXPECT_NEAR(dominantFrequency(stretch(0.2, 1.3), rate), 440, 5);
    EXPECT_NEAR(dominantFrequency(stretch(1.7, 2.8), rate), 1000, 10);
    EXPECT_NEAR(dominantFrequency(stretch(3.2, 3.8), rate), 440, 5);
    // The dominant frequency names just the strongest tone, so it cannot show that the quieter one
    // is still there. Measuring each tone's level does, and the last check shows that the second
    // track's tone is not heard before its time.
    EXPECT_GT(toneLevel(mono, rate, 440, 1.7, 2.8), 0.05) << "the first track goes on under the second";
    EXPECT_GT(toneLevel(mono, rate, 1000, 1.7, 2.8), 0.2);
    EXPECT_LT(toneLevel(mono, rate, 1000, 0.2, 1.3), 0.01);
}

TEST_F(VelnorBridgeTest, NothingFoundOnTheDeviceSendsTheAudioToCarrowen)
{
    struct Case {
        const char* name;
        Result<CaptionsTrack, LocalWhisperError> local;
        std::string line;
    };
    // Both an empty answer and an error lead to the remote service; only the log line tells them
    // apart. For the unavailable recogniser the detail "no model" does not appear in the line,
    // while a failed transcription's detail does.
    const Case cases[] = {
        {"an empty track", emptyTrack(), "[VelnorBridge] local transcription returned empty, trying remote"},
        {"the recogniser is unavailable", fail(LocalWhisperError{LocalWhisperError::Code::recognizerUnavailable, "no model"}),
         "[VelnorBridge] local transcription failed: On-device speech recognition is not available on this system."
         " — falling back to remote"},
        {"the recogniser failed", fail(LocalWhisperError{LocalWhisperError::Code::transcriptionFailed, "decoder broke"}),
         "[VelnorBridge] local transcription failed: Transcription failed: decoder broke — falling back to remote"},
    };
    reply = Response::json(200, R"({"segments":[{"start":0.5,"end":1.5,"text":"From the app"}]})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t logged = log.lines().size();
        recognizer.outcome = c.local;
        // The server keeps its requests from case to case, so one generation must raise this count
        // by exactly one.
        const std::size_t sentBefore = server.requests().size();

        const CaptionsTrack track = generate();

        ASSERT_EQ(track.captions.size(), 1u);
        EXPECT_EQ(track.captions[0].text, "From the app");
        EXPECT_EQ(track.style, CaptionsStyle::standard());
        EXPECT_EQ(server.requests().size(), sentBefore + 1);
        EXPECT_EQ(bridgeLines(logged), std::vector<std::string>{c.line});
        EXPECT_EQ(leftCaptionFiles(), std::vector<std::string>{});
    }
}

// With "Carrowen captions" off nothing leaves the machine: what the device did not hear
// stays uncaptioned.
TEST_F(VelnorBridgeTest, WithCarrowenOffOnlyTheDeviceIsAsked)
{
    // This reply would give a caption if it were fetched, so an empty track cannot come from the
    // server having nothing to offer.
    reply = Response::json(200, R"({"segments":[{"start":0.5,"end":1.5,"text":"From the app"}]})");
    struct Case { const char* name; Result<CaptionsTrack, LocalWhisperError> local; std::string line; };
    const Case cases[] = {
        {"an empty track", emptyTrack(), "[VelnorBridge] local transcription returned empty; Carrowen captions are off"},
        {"the recogniser failed", fail(LocalWhisperError{LocalWhisperError::Code::transcriptionFailed, "decoder broke"}),
         "[VelnorBridge] local transcription failed: Transcription failed: decoder broke; Carrowen captions are off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t logged = log.lines().size();
        recognizer.outcome = c.local;
        VelnorBridge bridge(options());
        // The false argument turns the remote step off. An error on the device then ends in the
        // empty track as well, and no audio copy may remain.
        const CaptionsTrack track = QCoro::waitFor(bridge.generateCaptions(recording(), std::nullopt, false));
        EXPECT_EQ(track, emptyTrack());
        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(bridgeLines(logged), std::vector<std::string>{c.line});
        EXPECT_EQ(leftCaptionFiles(), std::vector<std::string>{});
    }
}

TEST_F(VelnorBridgeTest, TheRequestPostsTheAudioAndTheLanguageAsMultipartForm)
{
    struct Case {
        const char* name;
        std::optional<std::string> hint;
        bool languagePart;
    };
    // An empty hint is told apart from no hint on the way to the recogniser, which gets it as
    // given, but both leave the language part out of the request.
    const Case cases[] = {
        {"no hint", std::nullopt, false},
        {"an empty hint", std::string(), false},
        {"a hint", std::string("fr-CA"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list of calls is emptied so that index 0 is this case's own call.
        recognizer.calls.clear();
        const std::size_t sentBefore = server.requests().size();

        generate(c.hint);

        ASSERT_EQ(recognizer.calls.size(), 1u);
        EXPECT_EQ(recognizer.calls[0].language, c.hint);
        ASSERT_EQ(server.requests().size(), sentBefore + 1);
        const Request& request = server.requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/transcribe");
        EXPECT_EQ(request.header("host"), "localhost:" + QByteArray::number(server.baseUrl().port()));
        std::cmatch match;
        const QByteArray contentType = request.header("content-type");
        ASSERT_TRUE(std::regex_match(contentType.constData(), match, kContentType)) << contentType.toStdString();
        const QByteArray boundary = QByteArray::fromStdString(match[1].str());

        const auto [fileName, audio] = uploadedAudio(request);
        EXPECT_TRUE(std::regex_match(fileName, kCaptionFileName)) << fileName;
        // Rebuilds the body from the boundary and file name found in the request and compares it
        // byte for byte. That fixes the order of the parts, file before language, and each line
        // break, including the closing boundary with its two trailing dashes.
        QByteArray expected = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                              QByteArray::fromStdString(fileName) + "\"\r\nContent-Type: audio/mp4\r\n\r\n" +
                              audio + "\r\n";
        if (c.languagePart)
            expected += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nfr-CA\r\n";
        expected += "--" + boundary + "--\r\n";
        EXPECT_EQ(request.body, expected);
        EXPECT_TRUE(request.body.endsWith("\r\n--" + boundary + "--\r\n"));
        EXPECT_EQ(request.header("content-length").toLongLong(), request.bodySize);
        // The expected body was built from the extracted bytes themselves, so an empty file part
        // would have matched it; the size check rules that out.
        EXPECT_GT(audio.size(), 1000);
    }
}

TEST_F(VelnorBridgeTest, EveryReplyThatIsNotAUsableTranscriptionGivesTheEmptyTrack)
{
    struct Case {
        const char* name;
        Response reply;
        std::vector<std::string> lines;   // beside the fall-back line
    };
    // The 404 case carries a body shaped like a transcription, which shows that the status is
    // judged before the body is used. The malformed replies name the path to the missing key, with
    // indices counted from 0, so one bad word in one segment drops the whole reply.
    const Case cases[] = {
        {"an empty segment list", Response::json(200, R"({"segments":[]})"), {}},
        {"404 with a transcription in its body",
         Response::json(404, R"({"segments":[{"start":0,"end":1,"text":"not read"}]})"),
         {"[VelnorBridge] transcribe HTTP 404"}},
        {"500", Response::text(500, "busy"), {"[VelnorBridge] transcribe HTTP 500"}},
        {"no segments", Response::json(200, R"({"text":"all of it"})"),
         {R"([VelnorBridge] generateCaptions failed: No value associated with key "segments". (at $.segments))"}},
        {"a segment without text", Response::json(200, R"({"segments":[{"start":0,"end":1}]})"),
         {R"([VelnorBridge] generateCaptions failed: No value associated with key "text". (at $.segments[0].text))"}},
        {"a word without its end", Response::json(200, R"({"segments":[{"start":0,"end":1,"text":"a","words":[{"start":0,"text":"a"}]}]})"),
         {R"([VelnorBridge] generateCaptions failed: No value associated with key "end". (at $.segments[0].words[0].end))"}},
    };
    recognizer.outcome = emptyTrack();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t logged = log.lines().size();
        reply = c.reply;

        EXPECT_EQ(generate(), emptyTrack());

        // The fall-back line is logged before the request goes out, so it comes first, followed by
        // the case's own lines. An empty segment list counts as a valid reply and adds none.
        std::vector<std::string> expected{"[VelnorBridge] local transcription returned empty, trying remote"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(bridgeLines(logged), expected);
        EXPECT_EQ(leftCaptionFiles(), std::vector<std::string>{});
    }
}

TEST_F(VelnorBridgeTest, ATextThatIsNotJsonIsOneFailureLine)
{
    reply = Response::json(200, "segments: none");
    EXPECT_EQ(generate(), emptyTrack());
    // The first line is the fall-back notice. Of the second only the beginning is compared, which
    // leaves the wording of the parse error open.
    const std::vector<std::string> lines = bridgeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].starts_with("[VelnorBridge] generateCaptions failed: ")) << lines[1];
}

TEST_F(VelnorBridgeTest, WithNothingListeningTheTrackIsEmptyAfterOneLine)
{
    // The probe takes a free port and gives it up again, so the connection is refused although the
    // fixture's own server is still running on another port.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    VelnorBridge::Options o = options();
    o.carrowenPort = probe.serverPort();
    probe.close();
    VelnorBridge bridge(o);

    EXPECT_EQ(QCoro::waitFor(bridge.generateCaptions(recording())), emptyTrack());

    const std::vector<std::string> lines = bridgeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].starts_with("[VelnorBridge] generateCaptions failed: ")) << lines[1];
    // The line must be longer than its prefix, so a failure without any reason given would not
    // pass.
    EXPECT_GT(lines[1].size(), std::string("[VelnorBridge] generateCaptions failed: ").size());
    EXPECT_EQ(leftCaptionFiles(), std::vector<std::string>{});
}

TEST_F(VelnorBridgeTest, ACarrowenThatNeverAnswersEndsAtTheTimeOut)
{
    reply = Response::stalled();
    VelnorBridge::Options o = options();
    // The stalled reply never completes, so this short limit is what ends the request and keeps
    // the test brief.
    o.transcribeTimeout = 200ms;
    VelnorBridge bridge(o);

    EXPECT_EQ(QCoro::waitFor(bridge.generateCaptions(recording())), emptyTrack());

    EXPECT_EQ(bridgeLines(), (std::vector<std::string>{"[VelnorBridge] local transcription returned empty, trying remote",
                                                       "[VelnorBridge] generateCaptions failed: The request timed out."}));
    EXPECT_EQ(leftCaptionFiles(), std::vector<std::string>{});
}

TEST_F(VelnorBridgeTest, SegmentsBecomeCaptionsInReplyOrderWithTheShortestShownDurations)
{
    // The segments are deliberately out of time order, and the result must keep that order. The
    // first ends before it starts, 4 - 5 = -1, and is raised to 0.1; the word from 2 to 2 has
    // length 0 and is raised to 0.05. The segment from 3 to 3.25 keeps its 0.25, and the spaces
    // around "Hello there" stay.
    reply = Response::json(200, R"({"language":"en","segments":[
        {"start":5,"end":4,"text":"Backwards","confidence":0.9},
        {"start":1,"end":2.5,"text":"  Hello there ","words":[{"start":1,"end":1.5,"text":"Hello"},{"start":2,"end":2,"text":"there"}]},
        {"start":3,"end":3.25,"text":"","words":[]},
        {"start":6,"end":7,"text":"Null words","words":null}]})");

    const CaptionsTrack track = generate();

    struct Expected {
        double time;
        double duration;
        std::string text;
        std::optional<std::vector<CaptionWord>> words;
    };
    // Words that are missing or null become no value, while an empty list stays an empty list; the
    // comparison tells the two apart.
    const Expected expected[] = {
        {5, 0.1, "Backwards", std::nullopt},
        {1, 1.5, "  Hello there ",
         std::vector<CaptionWord>{{ProjectTime{1}, ProjectTime{0.5}, "Hello"}, {ProjectTime{2}, ProjectTime{0.05}, "there"}}},
        {3, 0.25, "", std::vector<CaptionWord>{}},
        {6, 1, "Null words", std::nullopt},
    };
    ASSERT_EQ(track.captions.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const Caption& caption = track.captions[i];
        EXPECT_EQ(caption.time.seconds, expected[i].time);
        EXPECT_EQ(caption.duration.seconds, expected[i].duration);
        EXPECT_EQ(caption.text, expected[i].text);
        EXPECT_EQ(caption.words, expected[i].words);
        // Each caption needs an id that is not the default one and differs from those of the
        // captions before it.
        EXPECT_NE(caption.id, Uuid{});
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(caption.id, track.captions[j].id);
    }
    EXPECT_EQ(track.style, CaptionsStyle::standard());
    EXPECT_EQ(bridgeLines(), std::vector<std::string>{"[VelnorBridge] local transcription returned empty, trying remote"});
}

TEST_F(VelnorBridgeTest, AnInputWithoutUsableAudioIsOneFailureLineAndLeavesNothing)
{
    TempDir dir;
    const std::filesystem::path silentMovie = dir / "picture-only.mp4";
    // This file exists and holds a picture but no sound, so its generation gets past opening the
    // file and fails for want of an audio track.
    ASSERT_TRUE(makeColorMovie(silentMovie.string(), {"red"}));
    struct Case {
        const char* name;
        std::filesystem::path input;
        std::string line;
    };
    // Lines are matched by their beginning. For the missing file that covers the path and the
    // colon, and the reason after it may vary.
    const Case cases[] = {
        {"no file", dir / "missing.mov", "[VelnorBridge] generateCaptions failed: " + (dir / "missing.mov").string() + ": "},
        {"no audio track", silentMovie,
         "[VelnorBridge] generateCaptions failed: " + silentMovie.string() + ": the file has no audio track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t logged = log.lines().size();

        EXPECT_EQ(generate(std::nullopt, c.input), emptyTrack());

        // The recogniser, asked first, found nothing; the copy for Carrowen cannot be made.
        const std::vector<std::string> lines = bridgeLines(logged);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "[VelnorBridge] local transcription returned empty, trying remote");
        EXPECT_TRUE(lines[1].starts_with(c.line)) << lines[1];
        // The extraction comes before the request, so when it fails nothing reaches the server.
        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(leftCaptionFiles(), std::vector<std::string>{});
    }
}

TEST_F(VelnorBridgeTest, GenerationsInterleaveEachWithItsOwnFileAndBoundary)
{
    // Both tasks are created on one bridge before either is waited for, and the later one is
    // awaited first, so their work can overlap. The checks compare the two requests with each
    // other and do not assume which arrived first.
    VelnorBridge bridge(options());
    QCoro::Task<CaptionsTrack> first = bridge.generateCaptions(recording());
    QCoro::Task<CaptionsTrack> second = bridge.generateCaptions(recording(), "en-GB");
    EXPECT_EQ(QCoro::waitFor(std::move(second)), emptyTrack());
    EXPECT_EQ(QCoro::waitFor(std::move(first)), emptyTrack());

    ASSERT_EQ(recognizer.calls.size(), 2u);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_NE(uploadedAudio(server.requests()[0]).first, uploadedAudio(server.requests()[1]).first);
    EXPECT_NE(server.requests()[0].header("content-type"), server.requests()[1].header("content-type"));
    EXPECT_EQ(leftCaptionFiles(), std::vector<std::string>{});
}

TEST_F(VelnorBridgeTest, TheRecognitionsProgressReachesTheCallerOnTheMainThread)
{
    // A caption found on the device ends the generation there, so the fractions told can come only
    // from the recogniser.
    const CaptionsTrack local{{Caption{Uuid::random(), ProjectTime{0.5}, ProjectTime{1}, "Hello", std::nullopt}},
                              CaptionsStyle::standard()};
    recognizer.outcome = local;
    recognizer.reports = {0.25, 0.5, 1.0};
    std::vector<double> told;
    bool onMainThread = true;
    VelnorBridge bridge(options());

    const CaptionsTrack track = QCoro::waitFor(bridge.generateCaptions(recording(), std::nullopt, true, {}, [&](double fraction) {
        told.push_back(fraction);
        // The flag stays false once a single report arrives on another thread, so one wrong call
        // among several is enough to fail the test.
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }));
    // Posted before the answer; the answer may come back without a turn of the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);

    EXPECT_EQ(track, local);
    // Equality covers order and number too: a report that was lost, repeated or overtaken by
    // another would show.
    EXPECT_EQ(told, recognizer.reports);
    EXPECT_TRUE(onMainThread);
}

// A stop asked while the recogniser hears, or while Carrowen transcribes (which here would
// never answer within the test's time): an empty track soon after, nothing more sent, no
// file left.
TEST_F(VelnorBridgeTest, AStopEndsTheGenerationAndCarrowenIsNotAskedAfterIt)
{
    struct Case {
        const char* name;
        bool duringRecognition;
        std::vector<std::string> lines;
        std::size_t requests;
    };
    const Case cases[] = {
        {"during recognition", true, {"[VelnorBridge] generateCaptions cancelled"}, 0},
        {"while Carrowen transcribes", false,
         {"[VelnorBridge] local transcription returned empty, trying remote", "[VelnorBridge] generateCaptions cancelled"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t logged = log.lines().size();
        const std::size_t requestsBefore = server.requests().size();
        std::stop_source stop;
        // The hooks left by the previous case refer to that case's stop source, which no longer
        // exists, so both are cleared before anything can call them.
        recognizer.whileHearing = nullptr;
        onRequest = nullptr;
        if (c.duringRecognition) {
            // The recogniser does not watch the token, so its cancelled answer is set beforehand
            // and the hook asks for the stop just before that answer is returned.
            recognizer.outcome = fail(LocalWhisperError{LocalWhisperError::Code::cancelled, {}});
            recognizer.whileHearing = [&] { stop.request_stop(); };
        } else {
            recognizer.outcome = emptyTrack();
            reply = Response::stalled();
            onRequest = [&] { stop.request_stop(); };
        }
        VelnorBridge::Options o = options();
        // With the limit at an hour, a prompt end can be put down to the stop and not to the
        // time-out.
        o.transcribeTimeout = std::chrono::hours(1);
        VelnorBridge bridge(o);

        EXPECT_EQ(QCoro::waitFor(bridge.generateCaptions(recording(), std::nullopt, true, stop.get_token())), emptyTrack());

        EXPECT_EQ(bridgeLines(logged), c.lines);
        EXPECT_EQ(server.requests().size() - requestsBefore, c.requests);
        EXPECT_EQ(leftCaptionFiles(), std::vector<std::string>{});
    }
}

TEST(VelnorBridgeEndpoints, TheThreeSiblingAddresses)
{
    // The pairs hold references to the addresses, not copies, while the expected texts are held by
    // value.
    const std::pair<const QUrl&, QString> cases[] = {
        {VelnorBridge::Endpoints::velnorOnline(), VelnorOnlineClient::defaultBaseURL().toString()},
        {VelnorBridge::Endpoints::carrowenAPI(), "http://localhost:8500"},
        {VelnorBridge::Endpoints::struvianURL(), "velnor-struvian://"},
    };
    for (const auto& [url, text] : cases) {
        EXPECT_TRUE(url.isValid()) << text.toStdString();
        EXPECT_EQ(url.toString(), text);
    }
    EXPECT_EQ(VelnorBridge::Endpoints::velnorOnline().scheme(), "https");
    // Compares object addresses, not contents: repeated calls must return the same object.
    EXPECT_EQ(&VelnorBridge::Endpoints::carrowenAPI(), &VelnorBridge::Endpoints::carrowenAPI()) << "made once";
}

TEST(VelnorBridgeUpload, ForwardsToTheOnlineClientAndPassesItsErrorsOn)
{
    TempDir dir;
    const std::filesystem::path movie = dir / "clip.mp4";
    QFile file(QString::fromStdString(movie.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("movie");
    file.close();
    const QString source = QString::fromStdString(movie.string());

    SignedIn signedIn;
    VelnorBridge::Options options;
    // The bridge gets a plain pointer and the harness keeps its own hold on the client, so
    // signedIn has to live through the uploads below.
    options.onlineClient = signedIn.client.get();
    // The temporary bridge lasts until the end of the full expression, which includes the wait, so
    // it outlives its task.
    const Result<QUrl, ClientError> uploaded = QCoro::waitFor(VelnorBridge(options).upload(source, "My take"));
    ASSERT_TRUE(uploaded) << uploaded.error().message();
    EXPECT_EQ(*uploaded, QUrl("https://online.example/v/1"));
    const auto sent = signedIn.service.requestsTo("/api/upload");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].body.contains("name=\"title\"\r\n\r\nMy take\r\n"));
    // No description was passed, so its form part must be left out and not sent empty.
    EXPECT_FALSE(sent[0].body.contains("name=\"description\""));

    // The same options now meet a refusing service; the status and the body text must both arrive
    // in the error.
    signedIn.service.uploadResponse = Response::text(500, "boom");
    const Result<QUrl, ClientError> refused = QCoro::waitFor(VelnorBridge(options).upload(source, "My take"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ClientError::server(500, "boom"));

    OnlineHarness signedOut;
    // Pointing the options at a client without a sign-in makes the next bridge use it, and the
    // client's own error must come back unchanged.
    options.onlineClient = signedOut.client.get();
    const Result<QUrl, ClientError> withoutSignIn = QCoro::waitFor(VelnorBridge(options).upload(source, "My take"));
    ASSERT_FALSE(withoutSignIn);
    EXPECT_EQ(withoutSignIn.error(), ClientError::notAuthenticated());
}

}  // namespace
