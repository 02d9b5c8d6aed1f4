/*
 * Writes short synthetic or decoded movies through MovieWriter and checks what came out, by
 * probing the finished file or by reading frames back with MediaReader. A writing test goes
 * through create, startWriting, startSession, the appends and finishWriting in that order, and
 * opens the movie once finishWriting has succeeded. The realTime setting picks how a full queue
 * behaves: off, an append waits for room; on, old frames are dropped. Cases run in loops inside
 * one test, so a failed ASSERT also ends the cases after it, and SCOPED_TRACE names the one that
 * failed.
 */
#include "Platform/Media/MovieWriter.h"

#include "Platform/Media/MediaReader.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>
#include <tuple>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// One frame at 30 fps spans 48000 / 30 = 1600 samples per channel, the block the export test
// appends, so the two numbers have to change together.
constexpr int kExportAudioRate = 48000;

// The indexes of the key frames among the video packets, read with ffprobe.
std::vector<int> keyFrameIndexes(const std::filesystem::path& movie)
{
    // ffprobe prints one line of flags per packet in file order, which is decoding order and may
    // differ from display order. The path stands inside single quotes, so it must not contain one.
    const auto out = commandOutput("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '"
                                   + movie.string() + "'");
    std::vector<int> keys;
    // A command without output reads as no key frames; the caller asserts that the list is not
    // empty, so this ends as a test failure.
    if (!out)
        return keys;
    int index = 0;
    std::size_t start = 0;
    while (start < out->size()) {
        const std::size_t end = out->find('\n', start);
        const std::string line = out->substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Blank lines are not packets and must not advance the index: the lines "K__", "___",
        // "K__" give 0 and 2.
        if (!line.empty()) {
            if (line.front() == 'K')
                keys.push_back(index);
            ++index;
        }
        // A last line without a newline has been handled by now. With a newline, start reaches the
        // size of the text and the loop condition ends the walk.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return keys;
}

std::string fileBytes(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty string, in which a search finds nothing. A
    // caller that checks for absence must know that the file is there, as the export test does
    // after probing it.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string pixelFormat(const std::filesystem::path& movie)
{
    const auto out = commandOutput("ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt -of csv=p=0 '"
                                   + movie.string() + "'");
    // Without a newline, find gives npos and substr keeps the whole text. The empty string for a
    // failed command equals no pixel format in the case table.
    return out ? out->substr(0, out->find('\n')) : "";
}

}   // namespace

// One export to make and what must be found in it: the fields up to file feed the writer, the
// strings from formatName on are compared with the probed movie.
struct ExportWriterCase {
    const char* name;
    MovieContainer container;
    MovieVideoCodec codec;
    const char* file;
    const char* formatName;   // part of ffprobe's format name
    const char* codecName;
    const char* codecTag;
    const char* pixelFormat;
};

// ProRes is paired with QuickTime alone because create refuses it for MPEG-4, which the refusal
// test checks. It is also the one row that is not 8-bit 4:2:0.
const ExportWriterCase kExportWriterCases[] = {
    {"H.264 in MPEG-4", MovieContainer::mpeg4, MovieVideoCodec::h264, "a.mp4", "mp4", "h264", "avc1", "yuv420p"},
    {"H.264 in QuickTime", MovieContainer::quickTime, MovieVideoCodec::h264, "a.mov", "mov", "h264", "avc1", "yuv420p"},
    {"HEVC in MPEG-4", MovieContainer::mpeg4, MovieVideoCodec::hevc, "b.mp4", "mp4", "hevc", "hvc1", "yuv420p"},
    {"HEVC in QuickTime", MovieContainer::quickTime, MovieVideoCodec::hevc, "b.mov", "mov", "hevc", "hvc1", "yuv420p"},
    {"ProRes in QuickTime", MovieContainer::quickTime, MovieVideoCodec::proRes422, "c.mov", "mov", "prores", "apcn",
     "yuv422p10le"},
};

// An export's movie: 45 frames at 30 fps appended as fast as possible (nothing may be
// dropped), AAC audio, a key frame every 15 frames, an ordinary (unfragmented) file.
TEST(MovieWriterExport, WritesEachCodecAndContainerWithoutDroppingFrames)
{
    for (const ExportWriterCase& c : kExportWriterCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / c.file;
        // The last value asks for one audio track, which appendAudio addresses as track 0 and
        // which is expected as the movie's second stream.
        MovieWriterSettings settings{160, 90, 30, 1};
        settings.container = c.container;
        settings.videoCodec = c.codec;
        settings.videoBitRate = 400000;
        settings.keyFrameInterval = 15;
        settings.audioCodec = MovieAudioCodec::aac;
        settings.realTime = false;
        auto writer = MovieWriter::create(path, settings);
        ASSERT_TRUE(writer) << writer.error().message;
        ASSERT_TRUE((*writer)->startWriting());
        (*writer)->startSession(0ns);
        for (int frame = 0; frame < 45; ++frame) {
            QImage image(160, 90, QImage::Format_ARGB32_Premultiplied);
            // The colour changes at frame 20, which is not a multiple of 15, so an encoder is free
            // to place an extra key frame at the cut.
            image.fill(frame < 20 ? qRgb(250, 10, 10) : qRgb(10, 10, 250));
            // Multiplying before dividing keeps rounding from adding up: frame 1 is at 33,333,333
            // ns, and frame 3 at exactly 100,000,000 ns.
            const nanoseconds at = frame * nanoseconds(1'000'000'000) / 30;
            ASSERT_TRUE((*writer)->appendVideo(image, at));
            // 1600 samples for each of two interleaved channels. The sine's phase runs on from
            // frame * 1600 + i, so blocks join without a click that would disturb the measured
            // frequency; at 1000 Hz one cycle is 48 samples.
            std::vector<float> samples(1600 * 2);
            for (int i = 0; i < 1600; ++i)
                samples[2 * i] = samples[2 * i + 1] =
                    0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * (frame * 1600 + i) / kExportAudioRate));
            ASSERT_TRUE((*writer)->appendAudio(0, samples, at));
        }
        ASSERT_TRUE((*writer)->finishWriting());
        EXPECT_EQ((*writer)->writtenVideoFrames(), 45u);
        EXPECT_EQ((*writer)->droppedVideoFrames(), 0u);

        const auto movie = probeMovie(path);
        ASSERT_TRUE(movie);
        EXPECT_NE(movie->formatName.find(c.formatName), std::string::npos) << movie->formatName;
        ASSERT_EQ(movie->streams.size(), 2u);
        EXPECT_EQ(movie->streams[0].codecName, c.codecName);
        EXPECT_EQ(movie->streams[0].codecTag, c.codecTag);
        EXPECT_EQ(movie->streams[0].width, 160);
        EXPECT_EQ(movie->streams[0].height, 90);
        EXPECT_EQ(pixelFormat(path), c.pixelFormat);
        EXPECT_EQ(movie->streams[1].codecName, "aac");
        EXPECT_EQ(movie->streams[1].sampleRate, kExportAudioRate);
        EXPECT_EQ(movie->streams[1].channels, 2);
        EXPECT_NEAR(dominantFrequency(decodedAudio(path, 0), kExportAudioRate), 1000, 10);
        EXPECT_EQ(decodedVideoFrameCount(path), 45);
        // ProRes codes every frame on its own, so key frame spacing says nothing about it and the
        // check is left out.
        if (c.codec != MovieVideoCodec::proRes422) {
            const std::vector<int> keys = keyFrameIndexes(path);
            ASSERT_FALSE(keys.empty());
            EXPECT_EQ(keys.front(), 0);
            // Checks the largest gap rather than exact positions, since an encoder may add key
            // frames: 0, 15, 20, 35 passes, while 0, 20, 35 fails on its first gap.
            for (std::size_t i = 1; i < keys.size(); ++i)
                EXPECT_LE(keys[i] - keys[i - 1], 15);
            EXPECT_GE(keys.size(), 3u);
        }
        // A fragmented MPEG-4 or QuickTime file holds "moof" boxes; the whole file is searched
        // because they may stand anywhere between the media data.
        EXPECT_EQ(fileBytes(path).find("moof"), std::string::npos) << "an export file is not fragmented";
    }
}

TEST(MovieWriterExport, RefusesCodecsTheContainerCannotCarryBeforeTouchingTheFile)
{
    struct Refusal {
        const char* name;
        MovieVideoCodec codec;
        MovieAudioCodec audio;
        const char* message;
    };
    // Each row has one codec that MPEG-4 is to refuse beside one it accepts in the tests above, so
    // the message shows which of the two was rejected.
    const Refusal refusals[] = {
        {"ProRes in MPEG-4", MovieVideoCodec::proRes422, MovieAudioCodec::aac,
         "the MPEG-4 container cannot carry prores video"},
        {"PCM in MPEG-4", MovieVideoCodec::h264, MovieAudioCodec::floatPCM,
         "the MPEG-4 container cannot carry pcm_f32le audio"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        MovieWriterSettings settings{160, 90, 30, 1};
        settings.container = MovieContainer::mpeg4;
        settings.videoCodec = r.codec;
        settings.audioCodec = r.audio;
        settings.realTime = false;
        const auto writer = MovieWriter::create(dir / "x.mp4", settings);
        ASSERT_FALSE(writer);
        EXPECT_EQ(writer.error().message, r.message);
        // The refusal has to come from create itself, before startWriting, and must not leave even
        // an empty file behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "x.mp4"));
    }
}

// An export's appendVideo converts on the calling thread: the caller's picture is no longer
// held once the call returns, whether it has the movie's size or is scaled into it, and
// every frame reads back in its own colour and order (the encoder reuses the pictures it
// converts into).
TEST(MovieWriterExport, ConvertsOnTheCallersThreadAndKeepsNoPictureOfTheCaller)
{
    // The four colours lie far apart compared with the tolerance of 12, so a frame that is
    // swapped, repeated or overwritten in a reused picture shows up as a wrong colour.
    const QRgb colors[] = {qRgb(230, 20, 20), qRgb(20, 200, 40), qRgb(30, 40, 220), qRgb(240, 240, 240)};
    constexpr int kFrames = 16;
    for (const auto& [name, codec, file] : {std::tuple{"H.264", MovieVideoCodec::h264, "h.mp4"},
                                             std::tuple{"ProRes", MovieVideoCodec::proRes422, "p.mov"}}) {
        SCOPED_TRACE(name);
        TempDir dir;
        MovieWriterSettings settings{160, 90, 30, 0};
        settings.container = codec == MovieVideoCodec::h264 ? MovieContainer::mpeg4 : MovieContainer::quickTime;
        settings.videoCodec = codec;
        settings.videoBitRate = 2000000;
        settings.realTime = false;
        auto writer = MovieWriter::create(dir / file, settings);
        ASSERT_TRUE(writer) << writer.error().message;
        ASSERT_TRUE((*writer)->startWriting());
        (*writer)->startSession(0ns);
        for (int frame = 0; frame < kFrames; ++frame) {
            // Every other frame twice the movie's size, scaled into it.
            QImage image(frame % 2 ? QSize(320, 180) : QSize(160, 90), QImage::Format_ARGB32_Premultiplied);
            // Two neighbouring frames share a colour, one at the movie's size and one scaled.
            // Frame 5 gives 5 / 2 = 2, the blue; sixteen frames go through the four colours twice.
            image.fill(colors[frame / 2 % 4]);
            ASSERT_TRUE((*writer)->appendVideo(image, frame * nanoseconds(1'000'000'000) / 30));
            // QImage shares its pixels between copies, and isDetached is true when this is the
            // sole reference. It has to be asked right after the append, while image is still in
            // scope.
            EXPECT_TRUE(image.isDetached()) << "frame " << frame << " is still held by the writer";
        }
        ASSERT_TRUE((*writer)->finishWriting());
        EXPECT_EQ((*writer)->writtenVideoFrames(), static_cast<std::uint64_t>(kFrames));

        auto reader = MediaReader::open(dir / file);
        ASSERT_TRUE(reader);
        for (int frame = 0; frame < kFrames; ++frame) {
            auto read = (*reader)->readVideoFrame();
            // The outer value says that reading did not fail, the inner one that there was a
            // frame; both are needed, as the end of the movie is not an error.
            ASSERT_TRUE(read && *read) << "frame " << frame;
            // The centre pixel lies away from the borders, where scaling could mix in other
            // values. The tolerance allows for lossy coding and the conversion to YUV and back.
            const QRgb shown = (*read)->image.pixel(80, 45);
            const QRgb expected = colors[frame / 2 % 4];
            EXPECT_NEAR(qRed(shown), qRed(expected), 12) << "frame " << frame;
            EXPECT_NEAR(qGreen(shown), qGreen(expected), 12) << "frame " << frame;
            EXPECT_NEAR(qBlue(shown), qBlue(expected), 12) << "frame " << frame;
        }
    }
}

// How many frames wait for an encoder that falls behind (its muxing thread held): an export
// pulls its frames, so two are queued and the third append waits for room, holding no more
// pictures; a recording's sources deliver in bursts, so eight are queued and the oldest
// dropped beyond them. Once the encoder goes on, the export writes every frame.
TEST(MovieWriterExport, QueuesTwoFramesOfAnExportAndEightOfARecording)
{
    constexpr int kFrames = 12;
    for (const auto& [name, realTime, queued] : {std::tuple{"export", false, 2}, std::tuple{"recording", true, 8}}) {
        SCOPED_TRACE(name);
        TempDir dir;
        MovieWriterSettings settings{160, 90, 60, 0};
        settings.realTime = realTime;
        auto created = MovieWriter::create(dir / "queued.mov", settings);
        ASSERT_TRUE(created) << created.error().message;
        MovieWriter& writer = **created;
        ASSERT_TRUE(writer.startWriting());
        writer.startSession(0ns);
        // The hold must be in place before the producer starts, or frames could leave the queue
        // and the counts below would depend on timing.
        writer.holdMuxingThread(true);
        // Counted on the producer thread and read by the test thread while it runs, hence atomic.
        std::atomic<int> accepted{0};
        // Until this thread is joined the checks are EXPECTs: an ASSERT would return from the test
        // and destroy a joinable std::thread, which terminates the program.
        std::thread producer([&] {
            for (int frame = 0; frame < kFrames; ++frame) {
                QImage image(160, 90, QImage::Format_ARGB32_Premultiplied);
                image.fill(qRgb(20 * frame, 100, 100));
                if (!writer.appendVideo(image, frame * nanoseconds(1'000'000'000) / 60))
                    return;
                ++accepted;
            }
        });
        if (realTime) {
            producer.join();   // a recording never waits
            // With the muxing thread held, 12 frames into a queue of 8 leave 4 dropped.
            EXPECT_EQ(writer.droppedVideoFrames(), static_cast<std::uint64_t>(kFrames - queued));
        } else {
            // Waits on the producer's own state, bounded for a failure only.
            const auto deadline = steady_clock::now() + 60s;
            // Ends when an append waits, when all 12 were accepted without waiting, or at the
            // deadline; the checks after the join tell these apart.
            while (writer.videoAppendsWaiting() == 0 && accepted < kFrames && steady_clock::now() < deadline)
                std::this_thread::yield();
            // Both numbers must be read before the hold is released, as they change afterwards.
            // The producer counts a frame before its next append, so a waiting third append means
            // that accepted already stands at 2.
            const int waiting = writer.videoAppendsWaiting();
            const int acceptedBeforeWaiting = accepted;
            writer.holdMuxingThread(false);
            producer.join();
            EXPECT_EQ(waiting, 1) << "the producer never waited";
            EXPECT_EQ(acceptedBeforeWaiting, queued);
            EXPECT_EQ(writer.droppedVideoFrames(), 0u);
        }
        // For a recording this also means that appendVideo reports success while older frames are
        // being dropped.
        EXPECT_EQ(accepted, kFrames);
        // The recording's hold is still on here, and finishWriting is expected to write its eight
        // queued frames all the same.
        ASSERT_TRUE(writer.finishWriting());
        EXPECT_EQ(writer.writtenVideoFrames() + writer.droppedVideoFrames(), static_cast<std::uint64_t>(kFrames));
        // A missing count becomes 0, which matches neither 8 nor 12 and so fails.
        EXPECT_EQ(decodedVideoFrameCount(dir / "queued.mov").value_or(0), realTime ? queued : kFrames);
    }
}

// A picture handed as 4:2:0 planes with a BGRA patch over it: an encoder that takes 4:2:0
// at its size gets the planes as they are and the patch converted; ProRes, and a writer of
// another size, get the picture made whole in BGRA first. Either way the movie shows both.
TEST(MovieWriterExport, WritesPlanesWithPatchesOverThemForEveryCodec)
{
    // Red in BT.601 at limited range, a green square over it.
    auto samples = std::make_shared<std::vector<std::uint8_t>>(160 * 90 + 2 * 80 * 45);
    // The buffer holds 14400 luma bytes, then 3600 of Cb and 3600 of Cr. With 81, 90 and 240, red
    // comes to about 1.164 * 65 + 1.596 * 112 = 254, and green and blue to about 0.
    std::fill(samples->begin(), samples->begin() + 160 * 90, 81);
    std::fill(samples->begin() + 160 * 90, samples->begin() + 160 * 90 + 80 * 45, 90);
    std::fill(samples->begin() + 160 * 90 + 80 * 45, samples->end(), 240);
    I420Picture picture;
    // The data pointers point straight into the vector, so owner shares its ownership, and the
    // vector must not be resized while the picture is in use.
    picture.planes.owner = samples;
    picture.planes.data = {samples->data(), samples->data() + 160 * 90, samples->data() + 160 * 90 + 80 * 45};
    picture.planes.strides = {160, 80, 80};
    picture.planes.size = QSize(160, 90);
    QImage green(40, 30, QImage::Format_ARGB32_Premultiplied);
    green.fill(qRgb(10, 240, 10));
    // The patch covers x 20 to 59 and y 20 to 49, which the sampled points further down depend on.
    picture.patches.push_back(I420Picture::Patch{QPoint(20, 20), green});

    struct Case {
        const char* name;
        MovieVideoCodec codec;
        QSize size;
        bool takesPlanes;
    };
    // Planes are expected to be taken when the codec stores 4:2:0 and the movie has the picture's
    // size; the last two rows each break one of these conditions.
    const Case cases[] = {
        {"H.264", MovieVideoCodec::h264, QSize(160, 90), true},
        {"HEVC", MovieVideoCodec::hevc, QSize(160, 90), true},
        {"ProRes", MovieVideoCodec::proRes422, QSize(160, 90), false},
        {"H.264 at another size", MovieVideoCodec::h264, QSize(320, 180), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "planes.mov";
        MovieWriterSettings settings{c.size.width(), c.size.height(), 30, 0};
        settings.videoCodec = c.codec;
        settings.videoBitRate = 2000000;
        settings.realTime = false;
        EXPECT_EQ(MovieWriter::takesI420(settings, picture.planes.size), c.takesPlanes);
        auto writer = MovieWriter::create(path, settings);
        ASSERT_TRUE(writer) << writer.error().message;
        ASSERT_TRUE((*writer)->startWriting());
        (*writer)->startSession(0ns);
        for (int frame = 0; frame < 10; ++frame)
            ASSERT_TRUE((*writer)->appendVideo(picture, frame * nanoseconds(1'000'000'000) / 30));
        ASSERT_TRUE((*writer)->finishWriting());
        EXPECT_EQ((*writer)->writtenVideoFrames(), 10u);

        auto reader = MediaReader::open(path);
        ASSERT_TRUE(reader);
        // Brings the 320x180 movie back to 160x90, so the same points can be sampled in every
        // case.
        ASSERT_TRUE((*reader)->setVideoOutput({QSize(160, 90), FrameOrientation::upright}));
        auto frame = (*reader)->readVideoFrame();
        ASSERT_TRUE(frame && *frame);
        const QImage& shown = (*frame)->image;
        // The centre and two points just inside opposite corners show the patch's place and
        // extent; keeping two pixels off the edges avoids colour bleeding from 4:2:0 and
        // compression.
        for (const QPoint at : {QPoint(40, 35), QPoint(22, 22), QPoint(57, 47)}) {
            EXPECT_GT(qGreen(shown.pixel(at)), 200) << at.x() << "," << at.y();
            EXPECT_LT(qRed(shown.pixel(at)), 60) << at.x() << "," << at.y();
        }
        for (const QPoint at : {QPoint(5, 5), QPoint(120, 60), QPoint(40, 70)}) {
            EXPECT_GT(qRed(shown.pixel(at)), 200) << at.x() << "," << at.y();
            EXPECT_LT(qGreen(shown.pixel(at)), 60) << at.x() << "," << at.y();
        }
    }
}

// A decoded frame with nothing over it is encoded from the decoder's own planes, with or
// without patches the movie shows the decoded picture, and the decoder's planes are never
// written to (the writer keeps no picture the decoder still holds).
TEST(MovieWriterExport, WritesADecodedFramesOwnPlanesAndLeavesThemAsTheyWere)
{
    TempDir dir;
    const auto source = dir / "source.mov";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=30:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                           source.string()}));
    auto reader = MediaReader::open(source);
    ASSERT_TRUE(reader);
    // The frames are kept through both writes, because their planes are encoded twice and compared
    // at the end.
    std::vector<DecodedVideoFrame> decoded;
    for (;;) {
        auto next = (*reader)->decodeVideoFrame();
        ASSERT_TRUE(next);
        if (!*next)
            break;
        decoded.push_back(**next);
    }
    ASSERT_EQ(decoded.size(), 30u);
    VideoFrameConverter converter(source);
    std::vector<QImage> shown;
    std::vector<std::vector<std::uint8_t>> before;
    for (const DecodedVideoFrame& frame : decoded) {
        auto converted = converter.convert(frame);
        ASSERT_TRUE(converted);
        // A deep copy, so the expected picture does not depend on what the converter or the writer
        // does with its memory later.
        shown.push_back(converted->image.copy());
        const std::optional<I420Planes> planes = frame.i420();
        ASSERT_TRUE(planes);
        // Copies the luma plane with any row padding: stride times 90 rows.
        before.emplace_back(planes->data[0], planes->data[0] + planes->strides[0] * 90);
    }
    QImage white(20, 20, QImage::Format_ARGB32_Premultiplied);
    white.fill(qRgb(255, 255, 255));
    // Both passes use the same decoded frames. If a patch were drawn into the decoder's planes,
    // the comparison after this loop would find it.
    for (const bool patched : {false, true}) {
        SCOPED_TRACE(patched ? "with a patch" : "as decoded");
        const auto path = dir / (patched ? "patched.mp4" : "decoded.mp4");
        MovieWriterSettings settings{160, 90, 30, 0};
        settings.container = MovieContainer::mpeg4;
        settings.videoBitRate = 4000000;
        settings.realTime = false;
        auto writer = MovieWriter::create(path, settings);
        ASSERT_TRUE(writer) << writer.error().message;
        ASSERT_TRUE((*writer)->startWriting());
        (*writer)->startSession(0ns);
        for (std::size_t n = 0; n < decoded.size(); ++n) {
            // Dereferenced without a check because i420 was asserted for each frame above. Without
            // the patch the list stays empty, and the planes alone make the picture.
            I420Picture picture{*decoded[n].i420(), {}};
            if (patched)
                picture.patches.push_back(I420Picture::Patch{QPoint(100, 40), white});
            ASSERT_TRUE((*writer)->appendVideo(picture, static_cast<int>(n) * nanoseconds(1'000'000'000) / 30));
        }
        ASSERT_TRUE((*writer)->finishWriting());
        EXPECT_EQ((*writer)->writtenVideoFrames(), 30u);

        auto written = MediaReader::open(path);
        ASSERT_TRUE(written);
        for (std::size_t n = 0; n < decoded.size(); ++n) {
            auto frame = (*written)->readVideoFrame();
            ASSERT_TRUE(frame && *frame);
            double difference = 0;
            for (int y = 0; y < 90; ++y)
                for (int x = 0; x < 160; ++x) {
                    // The patch hides the decoded picture here, so these 400 pixels add nothing to
                    // the sum; the white check below covers them.
                    if (patched && QRect(100, 40, 20, 20).contains(x, y))
                        continue;
                    const QRgb a = (*frame)->image.pixel(x, y);
                    const QRgb b = shown[n].pixel(x, y);
                    difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
                }
            // The mean error per colour channel over 43,200 values, so the sum must stay below
            // 172,800.
            EXPECT_LT(difference / (160 * 90 * 3), 4) << "frame " << n;
            if (patched) {
                EXPECT_GT(qGray((*frame)->image.pixel(110, 50)), 230) << "frame " << n;
            }
        }
    }
    // Runs after both movies are finished, when the writers have had every chance to touch the
    // planes.
    for (std::size_t n = 0; n < decoded.size(); ++n) {
        const I420Planes planes = *decoded[n].i420();
        EXPECT_TRUE(std::equal(before[n].begin(), before[n].end(), planes.data[0])) << "frame " << n;
    }
}
