/*
 * Checks the path of a pointer that a screen cast sends beside its pictures, using a PipeWire
 * video source that the test drives itself. One test reads the stream's reports buffer by buffer;
 * the other records through a whole CaptureEngine and reads the cursor track it wrote. Both send a
 * frame and wait until it has come through before they send the next, so that each position can be
 * matched to its frame. Without VELNOR_WAYLAND_ENV in the environment both are skipped.
 */
#include "Capture/CaptureEngine.h"
#include "Capture/PortalScreenStream.h"
#include "Document/ProjectBundle.h"
#include "Document/Recording/CursorTrack.h"
#include "Platform/Wayland/PipeWireVideoStream.h"
#include "Platform/Wayland/ScreenCastPortal.h"
#include "TestSupport/PipeWireVideoSource.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/CaptureFakes.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Stream pixels; the recording's frame is twice the size, so positions double in the track.
constexpr int kStreamWidth = 640;
constexpr int kStreamHeight = 360;

// A different colour for each frame: frame 0 is (20, 40, 200) and frame 5 is (170, 40, 125). Red
// stays within a byte up to frame 7, which is enough for the six frames sent here.
QRgb colourOf(int frame) { return qRgb(20 + 30 * frame, 40, 200 - 15 * frame); }

// The colour of the newest picture that reached the sink: which sent frame has come through.
class PictureSeen {
public:
    // The lock is released before the notification, so a woken waiter can take it at once.
    void note(QRgb colour)
    {
        {
            std::lock_guard lock(mutex_);
            colour_ = colour;
        }
        changed_.notify_all();
    }
    // Only the newest colour is kept, so a frame that was already followed by another can no
    // longer be found; wait for each frame before sending the next. A colour that is already there
    // returns at once, and false means 60 seconds went by without it.
    bool waitFor(QRgb colour)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return colour_ == colour; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Empty until the first picture, and so equal to no colour.
    std::optional<QRgb> colour_;
};

// Hands the samples on to the engine's sink and notes each picture's colour.
class NotingSink : public SampleSink {
public:
    // Keeps references only, so the engine's sink and the record of colours must both outlive it.
    NotingSink(SampleSink& next, PictureSeen& seen) : next_(next), seen_(seen) {}
    void didOutputSample(CaptureSample sample) override
    {
        // A null image has no pixel to read, and sound samples carry no picture. The alpha byte is
        // set to opaque, as qRgb does, so the comparison rests on the colour alone.
        if (sample.type == SampleType::screen && !sample.image.isNull())
            seen_.note(sample.image.pixel(0, 0) | 0xff000000u);
        // The sample is moved away here, so its pixel has to be read before this.
        next_.didOutputSample(std::move(sample));
    }
    void didStopWithError(const std::string& description) override { next_.didStopWithError(description); }

private:
    SampleSink& next_;
    PictureSeen& seen_;
};

// The portal's stream as the engine runs it, watched through the sink.
class WatchedPortalStream : public CaptureStream {
public:
    WatchedPortalStream(const StreamConfiguration& configuration, SampleSink& sink, PictureSeen& seen)
        : sink_(sink, seen), stream_(configuration, sink_)
    {
    }
    Result<void, std::string> startCapture() override { return stream_.startCapture(); }
    void stopCapture() override { stream_.stopCapture(); }
    std::unique_ptr<InputTracking> cursorTracking() override { return stream_.cursorTracking(); }

private:
    // Must stay declared before the stream, which is built with a reference to it and has to be
    // destroyed first.
    NotingSink sink_;
    PortalScreenStream stream_;
};

class StreamCursorTest : public ::testing::Test {
protected:
    // A skip or a fatal failure here leaves out the test body, so the tests can use the node and
    // the connection without checking them again.
    void SetUp() override
    {
        if (!std::getenv("VELNOR_WAYLAND_ENV"))
            GTEST_SKIP() << "runs inside scripts/with-wayland-env";
        ensureApplication();
        node = source.node();
        ASSERT_TRUE(node) << "the test's video source did not appear on PipeWire";
        connection = source.connectionForConsumer();
        ASSERT_GE(connection, 0) << "no connection to PipeWire for the consumer";
    }
    void TearDown() override
    {
        // TearDown runs after a skipped SetUp as well, when the connection is still -1 and there
        // is nothing to close.
        if (connection >= 0)
            ::close(connection);
    }

    PipeWireVideoSource source{kStreamWidth, kStreamHeight};
    std::optional<std::uint32_t> node;
    int connection = -1;
};

}   // namespace

// What the stream reads from each buffer: the position always, the pointer image's size and
// hot spot only with the buffers that bring a new one.
TEST_F(StreamCursorTest, EachBuffersPointerIsReportedWithItsNewImage)
{
    using Image = PipeWireVideoSource::PointerImage;
    // Images come with the first and third frames only. The third hangs over the lower edge: its
    // hot spot is in the image's top row, so at y = 350 a 64-pixel image reaches down to 414 in a
    // picture 360 high.
    const struct {
        int x, y;
        std::optional<Image> image;
    } sent[] = {
        {5, 7, Image{24, 24, 3, 4}},
        {6, 9, std::nullopt},
        {600, 350, Image{64, 64, 31, 0}},
        {-12, 2, std::nullopt},   // left of the picture: kept as it is
    };

    // Shared by the stream's handler and this test. The handler holds them by reference, so they
    // are declared before the stream and outlive it.
    std::mutex mutex;
    std::condition_variable reported;
    std::vector<StreamCursor> reports;
    PipeWireVideoStream::Handlers handlers{[](QImage) {}, [] {}, [](const std::string&) {},
                                           [&](const StreamCursor& cursor) {
                                               {
                                                   std::lock_guard lock(mutex);
                                                   reports.push_back(cursor);
                                               }
                                               reported.notify_all();
                                           }};
    auto stream = PipeWireVideoStream::connect(connection, *node, kStreamWidth, kStreamHeight, std::move(handlers));
    ASSERT_TRUE(stream) << stream.error().message;
    // A frame sent before the link exists would have no receiver.
    ASSERT_TRUE(source.waitUntilStreaming()) << "the stream was never linked to the source";

    for (std::size_t i = 0; i < std::size(sent); ++i) {
        ASSERT_TRUE(source.send(colourOf(int(i)), sent[i].x, sent[i].y, sent[i].image)) << "frame " << i;
        std::unique_lock lock(mutex);
        // Frame i is report number i + 1, hence the strict comparison. Waiting here keeps one
        // frame in flight at a time.
        ASSERT_TRUE(reported.wait_for(lock, 60s, [&] { return reports.size() > i; })) << "frame " << i;
    }
    EXPECT_TRUE(source.carriesPointer()) << "the buffers had no room for the pointer";
    (*stream)->stop();

    // An exact count, so a report too many fails as well. These reads take no lock, which is why
    // the stream is stopped first.
    ASSERT_EQ(reports.size(), std::size(sent));
    for (std::size_t i = 0; i < std::size(sent); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i].x, sent[i].x);
        EXPECT_EQ(reports[i].y, sent[i].y);
        EXPECT_EQ(reports[i].streamWidth, kStreamWidth);
        EXPECT_EQ(reports[i].streamHeight, kStreamHeight);
        ASSERT_EQ(reports[i].bitmap.has_value(), sent[i].image.has_value());
        if (sent[i].image) {
            EXPECT_EQ(reports[i].bitmap->width, sent[i].image->width);
            EXPECT_EQ(reports[i].bitmap->height, sent[i].image->height);
            EXPECT_EQ(reports[i].bitmap->hotspotX, sent[i].image->hotspotX);
            EXPECT_EQ(reports[i].bitmap->hotspotY, sent[i].image->hotspotY);
        }
    }
}

// A recording of a session that sends the pointer as metadata: the positions become the
// clip's cursor track (in the recording's pixels, from where the pointer was at the start),
// and the pointer is not in the picture.
TEST_F(StreamCursorTest, ThePointerBesideTheFramesIsTheRecordingsCursorTrack)
{
    // Built by hand, without a portal: the bus connection is only a name and the session path is
    // empty. The descriptor is duplicated because the fixture closes its own in TearDown, which
    // must not touch the session's.
    auto session = std::make_shared<ScreenCastSession>(QDBusConnection(QStringLiteral("none")), QString(), ::dup(connection),
                                                       *node, kStreamWidth, kStreamHeight, ScreenCastCursor::metadata,
                                                       std::string());
    // Declared before the engine, whose stream notes colours in it through a reference.
    PictureSeen seen;
    CaptureEngine engine(nullptr, [&seen](const StreamConfiguration& configuration, SampleSink& sink) {
        return std::make_unique<WatchedPortalStream>(configuration, sink, seen);
    });
    // Takes the place of the portal's chooser and ignores the card it is given. The frame is 1280
    // x 720 for a stream of 640 x 360, so positions that were not scaled would show up as half the
    // expected value.
    engine.setSourceResolver([session](const CaptureSource&) -> Result<ResolvedSource, CaptureEngineError> {
        ResolvedSource resolved;
        resolved.target.frameWidth = 2 * kStreamWidth;
        resolved.target.frameHeight = 2 * kStreamHeight;
        resolved.target.displayFrame = PixelRect{0, 0, 2 * kStreamWidth, 2 * kStreamHeight};
        resolved.sourceFrame = Rect{0, 0, 2.0 * kStreamWidth, 2.0 * kStreamHeight};
        resolved.frameSize = Size{2.0 * kStreamWidth, 2.0 * kStreamHeight};
        resolved.screenCast = session;
        return resolved;
    });
    // Distinct in both directions for each frame and inside the stream for all six: frame 1 is at
    // (47, 31), which the track must hold as (94, 62), and frame 5 is at (195, 75).
    const auto position = [](int frame) { return std::pair{10 + 37 * frame, 20 + 11 * frame}; };
    // The first frame goes out once the recording's stream is linked, while the start waits for it.
    std::atomic<bool> firstSent{false};
    // Needs its own thread, as this one is held in the wait for the start. Only this frame brings
    // a pointer image; the later ones send just a position.
    std::thread first([&] {
        firstSent = source.waitUntilStreaming() && source.send(colourOf(0), position(0).first, position(0).second,
                                                               PipeWireVideoSource::PointerImage{32, 32, 1, 1});
    });
    TempDir project;
    const ClipMediaPaths paths = ProjectBundle(project.path(), Project{}).newClipMediaPaths(Uuid::random());
    CaptureSource card;
    card.id = "portal-screen";
    const auto started = waitFor(engine.start(card, paths, {}));
    // Joined before the assertions, since one that fails returns from the test, and destroying a
    // thread that is still joinable ends the program.
    first.join();
    ASSERT_TRUE(started) << started.error().message();
    ASSERT_TRUE(firstSent) << "the first frame did not go out";
    ASSERT_TRUE(seen.waitFor(colourOf(0)));

    constexpr int kFrames = 6;
    // Starts at 1, as the thread above has sent frame 0.
    for (int frame = 1; frame < kFrames; ++frame) {
        ASSERT_TRUE(source.send(colourOf(frame), position(frame).first, position(frame).second)) << "frame " << frame;
        ASSERT_TRUE(seen.waitFor(colourOf(frame))) << "frame " << frame << " never reached the recording";
    }
    const auto result = waitFor(engine.stop());
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_FALSE(result->cursorInFrames);
    EXPECT_FALSE(std::filesystem::exists(paths.eventsPath)) << "an event track without events to follow";

    const auto track = CursorTrack::read(paths.cursorPath, TrackBound::forRecording(ProjectTime{60}));
    ASSERT_TRUE(track) << "no cursor track was written";
    // One sample for each frame sent, the first included, which went out while the recording was
    // starting.
    ASSERT_EQ(track->samples.size(), std::size_t(kFrames));
    double previous = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        SCOPED_TRACE(frame);
        const CursorSample& sample = track->samples[frame];
        // Exact equality is fine for doubles here, as doubling a small whole number loses nothing.
        EXPECT_EQ(sample.x, 2.0 * position(frame).first);
        EXPECT_EQ(sample.y, 2.0 * position(frame).second);
        EXPECT_EQ(sample.pressure, 0);
        // Equal times are allowed but never a step back, and starting from 0 also rules out a
        // sample before the recording began.
        EXPECT_GE(sample.time.seconds, previous);
        previous = sample.time.seconds;
    }
}
