#include "Playback/ClipFrameSource.h"
#include "Platform/Media/MediaPlayer.h"
#include "Platform/Media/MediaReader.h"
#include "Platform/Media/MovieWriter.h"
#include "Thumbnails/ClipThumbnailStripGenerator.h"
#include "Thumbnails/ThumbnailGenerator.h"

#include "TestSupport/WaitUntil.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/ManualSeconds.h"
#include "TestSupport/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>

#include <fmt/format.h>

#include <cmath>

// Leaks are not what this program looks for (the libraries it does not instrument keep
// caches for the process's life); overruns and use after free are.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// Sizes whose rows are no multiple of 16, 32 or 64 bytes, beside a window's client area
// (its 1004-pixel rows took the scaler 16 bytes past the picture's end) and a picture
// narrower than the scaler's blocks of pixels (56 bytes past: what makes the allocator
// or AddressSanitizer trip over it at once).
const QSize kSizes[] = {{1, 1}, {2, 4}, {3, 5}, {17, 9}, {1004, 604}, {1366, 767}};
constexpr int kFrames = 8;

// How a test movie is stored: 4:2:0 with odd sides rounded up in its chroma, or 4:4:4
// turned a quarter (so the picture is turned back when converted).
struct Encoding {
    const char* name;
    const char* container;
    const char* pixelFormat;
    std::vector<std::string> codec;
    int rotation;   // clockwise degrees that show it upright
};
const Encoding kEncodings[] = {
    {"lossless 4:2:0", "mkv", "yuv420p", {"-c:v", "ffv1"}, 0},
    {"H.264 4:4:4 turned", "mov", "yuv444p", {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0"}, 90},
};

// Frame N's colour: steps wide enough that a scaled picture's rounding never reads as
// another frame.
QColor frameColor(int index) { return QColor(16 * index, 255 - 16 * index, 128); }

// The index of the frame whose colour the picture's centre pixel is nearest, -1 when it is
// near none (the scaler's rounding on large reductions is worth a few levels).
int frameShown(const QImage& picture)
{
    if (picture.isNull())
        return -1;
    const QColor color = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    int nearest = -1;
    int best = 3 * 12;
    for (int index = 0; index < kFrames; ++index) {
        const QColor expected = frameColor(index);
        const int distance = std::abs(color.red() - expected.red()) + std::abs(color.green() - expected.green())
                             + std::abs(color.blue() - expected.blue());
        if (distance < best) {
            best = distance;
            nearest = index;
        }
    }
    return nearest;
}

// A movie of `size` whose every frame shows its index in its colour, written straight in
// studio-range BT.601 (ffmpeg's own conversion from RGB is not exact on pictures a pixel
// wide).
std::filesystem::path indexMovie(const std::filesystem::path& folder, QSize size, const Encoding& encoding)
{
    const std::filesystem::path path =
        folder / fmt::format("{}x{}-{}.{}", size.width(), size.height(), encoding.rotation, encoding.container);
    const std::string color = "lum='16+(65.481*16*N+128.553*(255-16*N)+24.966*128)/255'"
                               ":cb='128+(-37.797*16*N-74.203*(255-16*N)+112*128)/255'"
                               ":cr='128+(112*16*N-93.786*(255-16*N)-18.214*128)/255'";
    std::vector<std::string> arguments = {
        "-f", "lavfi", "-i",
        fmt::format("color=black:s={}x{}:r=30:d={},format=yuv444p,geq={}", size.width(), size.height(),
                    double(kFrames) / 30, color),
        "-pix_fmt", encoding.pixelFormat};
    arguments.insert(arguments.end(), encoding.codec.begin(), encoding.codec.end());
    if (encoding.rotation == 0) {
        arguments.push_back(path.string());
        return runFfmpeg(arguments) ? path : std::filesystem::path{};
    }
    // The turn is kept only when the stream is copied.
    const std::filesystem::path unturned = path.string() + ".unturned.mov";
    arguments.push_back(unturned.string());
    const bool made = runFfmpeg(arguments)
                      && runFfmpeg({"-i", unturned.string(), "-c", "copy", "-metadata:s:v:0",
                                    "rotate=" + std::to_string(360 - encoding.rotation), path.string()});
    return made ? path : std::filesystem::path{};
}

QSize upright(QSize stored, int rotation) { return rotation % 180 == 0 ? stored : stored.transposed(); }

// Output sizes asked of the conversion: the picture's own, others that are no multiple of
// anything, a little larger and smaller ones, and a filmstrip's height.
std::vector<std::optional<QSize>> outputSizes(QSize shown)
{
    return {std::nullopt,
            QSize(shown.width() + 3, shown.height() + 1),
            QSize(std::max(1, shown.width() / 3), std::max(1, shown.height() / 3)),
            QSize(7, 3),
            fittedSize(shown, QSize(0, 44))};
}

class OddSizeConversion : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ensureGuiApplication();
        folder_ = new TempDir;
    }
    static void TearDownTestSuite() { delete folder_; }

    // Every movie of the table, with the size it shows upright.
    struct Movie {
        std::string name;
        std::filesystem::path path;
        QSize shown;
    };
    static std::vector<Movie> movies()
    {
        static const std::vector<Movie> made = [] {
            std::vector<Movie> all;
            for (const QSize& size : kSizes)
                for (const Encoding& encoding : kEncodings)
                    all.push_back({fmt::format("{}x{} {}", size.width(), size.height(), encoding.name),
                                   indexMovie(folder_->path(), size, encoding), upright(size, encoding.rotation)});
            return all;
        }();
        return made;
    }

    static TempDir* folder_;
};

TempDir* OddSizeConversion::folder_ = nullptr;

TEST_F(OddSizeConversion, TheReaderConvertsEveryFrameAtEveryOutputSize)
{
    for (const Movie& movie : movies()) {
        SCOPED_TRACE(movie.name);
        ASSERT_FALSE(movie.path.empty());
        for (const std::optional<QSize>& size : outputSizes(movie.shown)) {
            SCOPED_TRACE(size ? fmt::format("{}x{}", size->width(), size->height()) : "own size");
            auto reader = MediaReader::open(movie.path);
            ASSERT_TRUE(reader) << reader.error().description();
            ASSERT_TRUE((*reader)->setVideoOutput({size, FrameOrientation::upright}));
            int index = 0;
            while (auto frame = (*reader)->readVideoFrame()) {
                ASSERT_TRUE(frame) << frame.error().description();
                if (!*frame)
                    break;
                EXPECT_EQ((*frame)->image.size(), size.value_or(movie.shown));
                EXPECT_EQ(frameShown((*frame)->image), index);
                ++index;
            }
            EXPECT_EQ(index, kFrames);
            // Back to a frame already passed, through a seek.
            auto middle = (*reader)->videoFrameAt(MediaTimestamp::fromSeconds(5.0 / 30));
            ASSERT_TRUE(middle && *middle);
            EXPECT_EQ(frameShown((*middle)->image), 5);
        }
    }
}

// Decoded frames converted later, at other sizes, after their reader is gone and while
// their earlier pictures are still held: the converter reuses only pictures no one holds.
TEST_F(OddSizeConversion, DecodedFramesOutliveTheirReaderAndConvertAtAnySize)
{
    for (const Movie& movie : movies()) {
        SCOPED_TRACE(movie.name);
        std::vector<DecodedVideoFrame> decoded;
        {
            auto reader = MediaReader::open(movie.path);
            ASSERT_TRUE(reader);
            while (auto frame = (*reader)->decodeVideoFrame()) {
                ASSERT_TRUE(frame);
                if (!*frame)
                    break;
                decoded.push_back(**frame);
            }
        }
        ASSERT_EQ(decoded.size(), std::size_t(kFrames));
        VideoFrameConverter converter(movie.path);
        std::vector<std::pair<int, VideoFrame>> held;   // by the frame they show
        for (const std::optional<QSize>& size : outputSizes(movie.shown))
            for (std::size_t i = 0; i < decoded.size(); ++i) {
                Result<VideoFrame, MediaError> picture = converter.convert(decoded[i].resized(size));
                ASSERT_TRUE(picture) << picture.error().description();
                EXPECT_EQ(picture->image.size(), size.value_or(movie.shown));
                EXPECT_EQ(frameShown(picture->image), int(i));
                if (i % 3 == 0)
                    held.emplace_back(int(i), *picture);
            }
        for (const auto& [index, picture] : held)
            EXPECT_EQ(frameShown(picture.image), index) << "a held picture was written over";
    }
}

// The preview's road: a player decoding on its own thread at sizes changed while it runs,
// its pictures read on this thread, and the player deleted while they are still held.
TEST_F(OddSizeConversion, ThePlayersPicturesSurviveResizesAndThePlayer)
{
    for (const Movie& movie : movies()) {
        SCOPED_TRACE(movie.name);
        ManualSeconds clock;
        std::vector<VideoFrame> kept;
        {
            MediaPlayer player({false, clock.clock()});
            ASSERT_TRUE(loadAndWait(player, movie.path));
            for (const std::optional<QSize>& size : outputSizes(movie.shown)) {
                player.setFrameSize(size);
                player.seek(3.0 / 30, SeekTolerance::exact);
                ASSERT_TRUE(waitUntil([&] {
                    const std::optional<VideoFrame> frame = player.frameAt(3.0 / 30);
                    return frame && frame->image.size() == size.value_or(movie.shown) && frameShown(frame->image) == 3;
                }, std::chrono::seconds(30)));
                kept.push_back(*player.frameAt(3.0 / 30));
                // Playing on: the frames ahead are decoded and converted meanwhile.
                player.play(1);
                clock.now += 3.0 / 30;
                ASSERT_TRUE(waitUntil([&] {
                    const std::optional<VideoFrame> frame = player.frameAt(6.0 / 30);
                    return frame && frameShown(frame->image) == 6;
                }, std::chrono::seconds(30)));
                player.pause();
            }
            player.stepFrames(-2);
            player.unload();
        }
        for (const VideoFrame& frame : kept)
            EXPECT_EQ(frameShown(frame.image), 3);
    }
}

TEST_F(OddSizeConversion, ThumbnailsAndFilmstripsOfOddSizes)
{
    for (const Movie& movie : movies()) {
        SCOPED_TRACE(movie.name);
        const std::filesystem::path poster = movie.path.string() + ".poster.jpg";
        QFuture<bool> written = ThumbnailGenerator::generate(movie.path, 4.0 / 30, QSize(33, 21), poster);
        written.waitForFinished();
        ASSERT_TRUE(written.result());
        EXPECT_EQ(QImage(QString::fromStdString(poster.string())).size(), fittedSize(movie.shown, QSize(33, 21)));

        const std::filesystem::path strip = movie.path.string() + ".strip";
        QFuture<std::vector<std::filesystem::path>> frames = ClipThumbnailStripGenerator::generate(movie.path, strip, 5);
        frames.waitForFinished();
        ASSERT_EQ(frames.result().size(), 5u);
        for (const std::filesystem::path& frame : frames.result())
            EXPECT_FALSE(QImage(QString::fromStdString(frame.string())).isNull());
    }
}

// The export's road: frames decoded on this thread and converted and composed on the
// composer's, at the recording's own times and sampled through a ramp.
TEST_F(OddSizeConversion, TheExportSourceComposesEveryFrame)
{
    for (const Movie& movie : movies()) {
        SCOPED_TRACE(movie.name);
        for (const FrameTiming timing : {FrameTiming{0, false}, FrameTiming{30, true}}) {
            ClipFrameRequest request;
            request.recording = movie.path;
            request.clip.sourceVideoPath = movie.path.filename().string();
            request.clip.sourceIn = ProjectTime{0};
            request.clip.sourceOut = ProjectTime{double(kFrames) / 30};
            request.clip.sourceSize = Size{double(movie.shown.width()), double(movie.shown.height())};
            request.clip.speedRamp = KeyframeTrack<double>({{ProjectTime{0}, 2.0, {}}, {ProjectTime{0.2}, 0.5, {}}});
            request.canvas = QSize(movie.shown.width() | 1, movie.shown.height() | 1);
            auto source = ClipFrameSource::open(request, timing);
            ASSERT_TRUE(source) << source.error().message();
            int count = 0;
            while (auto frame = (*source)->next()) {
                ASSERT_TRUE(frame) << frame.error().message();
                if (!*frame)
                    break;
                EXPECT_EQ((*frame)->image.size(), request.canvas);
                ++count;
            }
            EXPECT_GT(count, 0);
        }
    }
}

// The recorder's road: pictures of these sizes written (sides rounded down to even, so
// all but 1004x604 are scaled) and read back; the encoder's warm-up at each size.
TEST_F(OddSizeConversion, TheMovieWriterTakesPicturesOfOddSizes)
{
    for (const QSize& size : kSizes) {
        if (size.width() < 2 || size.height() < 2)
            continue;   // below what an encoder takes
        SCOPED_TRACE(fmt::format("{}x{}", size.width(), size.height()));
        const std::filesystem::path path = folder_->path() / fmt::format("written-{}x{}.mov", size.width(), size.height());
        MovieWriterSettings settings;
        settings.width = size.width();
        settings.height = size.height();
        settings.framesPerSecond = 30;
        settings.realTime = false;
        auto writer = MovieWriter::create(path, settings);
        ASSERT_TRUE(writer) << writer.error().message;
        ASSERT_TRUE((*writer)->startWriting());
        (*writer)->startSession(std::chrono::nanoseconds(0));
        for (int i = 0; i < 6; ++i) {
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(frameColor(i));
            ASSERT_TRUE((*writer)->appendVideo(picture, std::chrono::milliseconds(i * 1000 / 30)));
        }
        ASSERT_TRUE((*writer)->finishWriting());
        // The countdown's warm-up takes the same road at the same size.
        const std::atomic<bool> over{false};
        MovieWriter::warmUp(settings, over);
        auto reader = MediaReader::open(path);
        ASSERT_TRUE(reader);
        int index = 0;
        while (auto frame = (*reader)->readVideoFrame()) {
            ASSERT_TRUE(frame);
            if (!*frame)
                break;
            EXPECT_EQ((*frame)->image.size(), QSize(size.width() & ~1, size.height() & ~1));
            // The encoder keeps colours true only on pictures of a macroblock or more.
            if (size.width() >= 16 && size.height() >= 16) {
                EXPECT_EQ(frameShown((*frame)->image), index);
            }
            ++index;
        }
        EXPECT_EQ(index, 6);
    }
}

} // namespace
