/*
 * Runs the real Exporter on recordings made with ffmpeg and reads the results back with ffprobe
 * and the project's own MediaReader. Much of it rests on the counter recording, whose frames show
 * their own number: a frame of the export then tells which moment of the recording it came from,
 * which checks trims, speeds, joins and overlaps. Most recordings share one temporary folder that
 * stands in for the project bundle, so clip paths are relative to it. The failure and cancel tests
 * first put a file at the destination and look afterwards that its bytes are unchanged and no
 * temporary file is left.
 */
#include "Document/Clip.h"
#include "Document/Project.h"
#include "Document/ProjectBundle.h"
#include "Effects/PeakLimiter.h"
#include "Support/TempFile.h"
#include "Export/Exporter.h"
#include "Export/MultiClipExport.h"
#include "Playback/ClipAudio.h"
#include "Playback/PreviewRenderer.h"
#include "Platform/Media/MediaReader.h"

#include "TestSupport/AudioFixtures.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>

namespace {

using Config = ExportConfiguration;

// A 1 s recording at 30 fps, 320x180, with a 440 Hz tone, made once for all tests here.
const std::filesystem::path& recordingFolder()
{
    // The folder and the flag are static: the first caller runs ffmpeg, and the folder lasts until
    // the program ends. bundle must stand before made, whose initialiser writes into it.
    static TempDir bundle;
    static const bool made = [] {
        std::filesystem::create_directories(bundle / "media");
        return runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=1", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2", "-c:v", "libx264", "-pix_fmt",
                          "yuv420p", "-c:a", "aac", (bundle / "media" / "rec.mov").string()});
    }();
    // Checked at each call, so a test that gets the folder after a failed ffmpeg run fails as
    // well, not just the first one.
    EXPECT_TRUE(made);
    return bundle.path();
}

// 10 s at 30 fps, 320x180, whose picture is its own frame number: bit i of it is bar i
// (32 pixels wide, from the left) white or black. A 440 Hz tone beside it.
const std::filesystem::path& counterRecording()
{
    static const std::filesystem::path path = recordingFolder() / "media" / "counter.mov";
    // At pixel X of frame N, geq tests bit floor(X/32) of N. Frame 5 is binary 101, so bars 0 and
    // 2 are white. The 320 pixels hold ten bars, enough for numbers up to 1023; the 300 frames
    // need 0 to 299.
    static const bool made = runFfmpeg(
        {"-f", "lavfi", "-i",
         "color=black:s=320x180:r=30:d=10,format=gray,geq=lum='if(bitand(N,pow(2,floor(X/32))),255,0)'",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=10", "-ac", "2", "-c:v", "libx264",
         "-pix_fmt", "yuv420p", "-c:a", "aac", path.string()});
    EXPECT_TRUE(made);
    return path;
}

// The frame number a counter picture shows.
int frameNumber(const QImage& image)
{
    int number = 0;
    // Reads the middle of each bar, x = 16, 48 and so on to 304, halfway down, away from the edges
    // that coding blurs. This needs a 320 pixel wide picture with the recording drawn edge to
    // edge.
    for (int bit = 0; bit < 10; ++bit)
        if (qGray(image.pixel(32 * bit + 16, 90)) > 128)
            number |= 1 << bit;
    return number;
}

// The counter recording from `in` to `out` with speed keyframes (time, speed), drawn
// edge to edge with no look of its own and plain audio.
Clip counterClip(double in, double out, std::vector<std::pair<double, double>> keys)
{
    // The clip holds just a path, so the file has to be made here first.
    counterRecording();
    Clip clip;
    clip.name = "counter";
    clip.sourceVideoPath = "media/counter.mov";
    clip.sourceIn = ProjectTime{in};
    clip.sourceOut = ProjectTime{out};
    clip.sourceSize = Size{320, 180};
    // With these values audioMixNeeded says no, so a test that wants the mix changes the audio
    // itself.
    clip.audio = AudioConfig{1.0, 1.0, false, false};
    std::vector<Keyframe<double>> frames;
    for (auto [time, speed] : keys)
        frames.push_back({ProjectTime{time}, speed, {}});
    // No keys give an empty track, and the clip then plays at its speed instead of a ramp.
    clip.speedRamp = KeyframeTrack<double>(std::move(frames));
    return clip;
}

// A recording cut short: the first half of its bytes, with its index (moved to the front)
// still promising the whole of it.
std::filesystem::path cutRecording()
{
    static const std::filesystem::path path = recordingFolder() / "media" / "cut.mov";
    static const bool made = [] {
        const auto whole = recordingFolder() / "media" / "whole.mov";
        // faststart puts the index ahead of the media data. Without it the index would stand at
        // the end and be lost with the second half, and the file would fail to open instead of
        // failing in the middle of decoding.
        if (!runFfmpeg({"-i", counterRecording().string(), "-c", "copy", "-movflags", "+faststart", whole.string()}))
            return false;
        std::ifstream in(whole, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        return true;
    }();
    EXPECT_TRUE(made);
    return path;
}

// A solid background the corners show, the recording inset by 20 %, plain audio.
Clip recordingClip()
{
    Clip clip;
    clip.name = "rec";
    clip.sourceVideoPath = "media/rec.mov";
    clip.sourceIn = ProjectTime{0};
    clip.sourceOut = ProjectTime{1};
    clip.sourceSize = Size{320, 180};
    // Green 0.8 and blue 0.2 become 204 and 51 of 255, the values expectBackground looks for.
    clip.background = BackgroundStyle{BackgroundStyle::Solid{RGBAColor{0.0, 0.8, 0.2, 1.0}}};
    clip.frame.paddingFraction = 0.2;
    clip.audio = AudioConfig{1.0, 1.0, false, false};
    return clip;
}

// Clip paths are resolved against the recording folder, so a case gives them as media/ and a file
// name.
ExportSource sourceWith(std::vector<Clip> clips)
{
    ExportSource source{recordingFolder(), Project{}};
    source.project.timeline.clips = std::move(clips);
    return source;
}

Config movieConfig(const std::filesystem::path& out, Config::Container container, Config::Codec codec)
{
    // Same size and rate as the recordings, so a counter bar stays on its pixels and, at normal
    // speed, output frame and recording frame go together one to one.
    return Config{out, container, codec, true, Config::Preset::custom(320, 180, 30, 600'000)};
}

std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ReadBack {
    int frames = 0;
    QSize size;
    QRgb corner = 0;
    QRgb centre = 0;
    double firstSeconds = -1;
    double lastSeconds = -1;
};

// Every frame through the project's own reader.
ReadBack readBack(const std::filesystem::path& movie)
{
    ReadBack back;
    auto reader = MediaReader::open(movie);
    EXPECT_TRUE(reader);
    if (!reader)
        return back;
    // An error ends the loop here, the end of the movie at the empty frame below. An error is not
    // reported by itself; it shows as too few frames.
    while (auto frame = (*reader)->readVideoFrame()) {
        if (!*frame)
            break;
        if (back.frames == 0) {
            back.size = (*frame)->image.size();
            // The corner lies in the padding and the centre in the recording; both come from the
            // first frame.
            back.corner = (*frame)->image.pixel(4, 4);
            back.centre = (*frame)->image.pixel(160, 90);
            back.firstSeconds = (*frame)->time.seconds();
        }
        back.lastSeconds = (*frame)->time.seconds();
        ++back.frames;
    }
    return back;
}

std::vector<int> keyFrameIndexes(const std::filesystem::path& movie)
{
    // ffprobe prints one line of flags for a packet, with K first for a key frame. The lines K__,
    // ___ and K__ give 0 and 2. A failed command gives an empty list.
    const auto out = commandOutput("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '"
                                   + movie.string() + "'");
    std::vector<int> keys;
    int index = 0;
    for (std::size_t start = 0; out && start < out->size();) {
        std::size_t end = out->find('\n', start);
        if (end == std::string::npos)
            end = out->size();
        if (end > start) {
            if ((*out)[start] == 'K')
                keys.push_back(index);
            ++index;
        }
        start = end + 1;
    }
    return keys;
}

std::string frameRate(const std::filesystem::path& movie)
{
    const auto out = commandOutput("ffprobe -v error -select_streams v:0 -show_entries stream=avg_frame_rate -of csv=p=0 '"
                                   + movie.string() + "'");
    // The first line alone, and an empty string if ffprobe failed, which then fails the caller's
    // comparison.
    return out ? out->substr(0, out->find('\n')) : "";
}

std::string majorBrand(const std::filesystem::path& movie)
{
    const auto out = toolOutput({"ffprobe", "-v", "error", "-show_entries", "format_tags=major_brand", "-of",
                                 "default=nw=1:nk=1", movie.string()});
    // Cut at the line end and not trimmed: the QuickTime brand is padded to four characters with
    // two blanks.
    return out ? out->substr(0, out->find('\n')) : "";
}

void expectBackground(QRgb pixel)
{
    // The codecs store a lossy picture in another colour space, so a flat colour comes back a few
    // steps off.
    EXPECT_NEAR(qRed(pixel), 0, 12);
    EXPECT_NEAR(qGreen(pixel), 204, 12);
    EXPECT_NEAR(qBlue(pixel), 51, 12);
}

}   // namespace

TEST(Exporter, ExportsEachCodecAndContainerWithTheComposedLook)
{
    struct Case {
        const char* name;
        Config::Container container;
        Config::Codec codec;
        const char* file;
        const char* codecName;
        const char* codecTag;
    };
    // The tag is checked apart from the codec name: one codec can be stored under several tags,
    // such as hvc1 and hev1 for HEVC, and the export must write the one given here.
    const Case cases[] = {
        {"H.264 MP4", Config::Container::mp4, Config::Codec::h264, "out.mp4", "h264", "avc1"},
        {"H.264 MOV", Config::Container::mov, Config::Codec::h264, "out.mov", "h264", "avc1"},
        {"HEVC MP4", Config::Container::mp4, Config::Codec::hevc, "out.mp4", "hevc", "hvc1"},
        {"HEVC MOV", Config::Container::mov, Config::Codec::hevc, "out.mov", "hevc", "hvc1"},
        {"ProRes MOV", Config::Container::mov, Config::Codec::prores, "out.mov", "prores", "apcn"},
    };
    const ExportSource source = sourceWith({recordingClip()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        const Config config = movieConfig(out / c.file, c.container, c.codec);
        std::vector<double> reported;
        Exporter exporter;
        const auto result = exporter.exportProject(source, config, [&](double value) { reported.push_back(value); });
        ASSERT_TRUE(result) << result.error().message();
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.back(), 1.0);
        // Progress may repeat a value but not fall back, and its last report is exactly 1.0.
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
        EXPECT_EQ(fileNamesIn(out.path()), std::vector<std::string>{c.file}) << "no temporary file is left";

        const auto movie = probeMovie(config.outputPath);
        ASSERT_TRUE(movie);
        EXPECT_NE(movie->formatName.find(c.container == Config::Container::mp4 ? "mp4" : "mov"), std::string::npos);
        ASSERT_EQ(movie->streams.size(), 2u);
        EXPECT_EQ(movie->streams[0].codecName, c.codecName);
        EXPECT_EQ(movie->streams[0].codecTag, c.codecTag);
        EXPECT_EQ(movie->streams[1].codecName, "aac");
        EXPECT_EQ(movie->streams[1].sampleRate, 48000);
        EXPECT_EQ(movie->streams[1].channels, 2);
        EXPECT_NEAR(dominantFrequency(decodedAudio(config.outputPath, 0), 48000), 440, 10);
        EXPECT_EQ(frameRate(config.outputPath), "30/1");
        // ProRes codes its frames one by one, with no key frame distance to check. For the others
        // 30 frames are one second, which bounds how much a player has to decode when it seeks.
        if (c.codec != Config::Codec::prores) {
            const std::vector<int> keys = keyFrameIndexes(config.outputPath);
            ASSERT_FALSE(keys.empty());
            EXPECT_EQ(keys.front(), 0);
            for (std::size_t i = 1; i < keys.size(); ++i)
                EXPECT_LE(keys[i] - keys[i - 1], 30);
        }

        const ReadBack back = readBack(config.outputPath);
        EXPECT_EQ(back.frames, 30);
        EXPECT_EQ(back.size, QSize(320, 180));
        EXPECT_NEAR(back.firstSeconds, 0, 1e-3);
        expectBackground(back.corner);
        // Sum of the three channel differences. A background pixel at the edge of
        // expectBackground's tolerance has 3 x 12 = 36, so more than 60 must be something drawn
        // over it.
        const int centreDistance = std::abs(qRed(back.centre) - 0) + std::abs(qGreen(back.centre) - 204)
                                   + std::abs(qBlue(back.centre) - 51);
        EXPECT_GT(centreDistance, 60) << "the recording is drawn inside the padding";
    }
}

TEST(Exporter, HoldsOnlyWhatTheTimelineShowsOfTheClip)
{
    Clip clip = recordingClip();
    // Neither end lies on a frame: 0.25 s is 7.5 frames in, so frame 7 is on screen there.
    clip.sourceIn = ProjectTime{0.25};
    clip.sourceOut = ProjectTime{0.75};
    TempDir out;
    const Config config = movieConfig(out / "part.mp4", Config::Container::mp4, Config::Codec::h264);
    Exporter exporter;
    const auto result = exporter.exportProject(sourceWith({clip}), config, [](double) {});
    ASSERT_TRUE(result) << result.error().message();
    // Half a second at 30 fps: the frame on screen at 0.25 s (from 7/30 s) starts the
    // export, the last is the one on screen at 0.25 + 14/30 s.
    const ReadBack back = readBack(config.outputPath);
    EXPECT_EQ(back.frames, 15);
    EXPECT_NEAR(back.firstSeconds, 0, 1e-3);
    EXPECT_NEAR(back.lastSeconds, 14.0 / 30, 1e-3);
    const std::vector<float> audio = decodedAudio(config.outputPath, 0);
    // 0.05 s is 2400 samples, a little over two AAC frames of 1024, as an AAC track is made of
    // whole frames.
    EXPECT_NEAR(static_cast<double>(audio.size()) / 48000, 0.5, 0.05);
}

// The preset's rate, whatever the take's own pace: a 30 fps take at 60 fps shows each of its
// frames twice, a take that lost frames holds the one before the gap, and the file's frames
// lie 1/60 s apart from zero, so players read a constant 60 fps.
TEST(Exporter, AMovieHasThePresetsSteadyRateWhateverTheTakesPace)
{
    // Frames 9 to 20 of the counter lost, as a busy capture loses them: the others keep their times.
    const std::filesystem::path dropped = recordingFolder() / "media" / "dropped.mov";
    // select drops the twelve frames 9 to 20 and passthrough keeps the times of the others, so the
    // file has a real gap from frame 8 to frame 21.
    ASSERT_TRUE(runFfmpeg({"-i", counterRecording().string(), "-t", "1.5", "-vf", "select='not(between(n,9,20))'",
                           "-fps_mode", "passthrough", "-an", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                           dropped.string()}));
    Clip droppedClip = counterClip(0, 1, {});
    droppedClip.sourceVideoPath = "media/dropped.mov";
    // The same take cut in two: segments joined one after the other.
    Clip firstHalf = counterClip(0, 0.5, {});
    // The cut at 0.5 s is recording frame 15 and output frame 30; a frame lost or repeated at the
    // join would shift the numbers after it.
    Clip secondHalf = counterClip(0.5, 1, {});
    secondHalf.id = Uuid::random();
    secondHalf.timelineStart = ProjectTime{0.5};
    struct Case {
        const char* name;
        std::vector<Clip> clips;
        Config::Container container;
        std::function<int(int)> shownAt;   // the counter frame of output frame k
    };
    // At 60 fps output frame k falls in recording frame k / 2, rounded down: 40 and 41 both show
    // 20. In the take with the gap, frames 9 to 20 are gone, so output frames 18 to 41 hold frame
    // 8 and 42 goes on with 21.
    const Case cases[] = {
        {"a 30 fps take, MP4", {counterClip(0, 1, {})}, Config::Container::mp4, [](int k) { return k / 2; }},
        {"a take that lost frames, MOV", {droppedClip}, Config::Container::mov,
         [](int k) { return k / 2 >= 9 && k / 2 <= 20 ? 8 : k / 2; }},
        {"a take cut in two, MP4", {firstHalf, secondHalf}, Config::Container::mp4, [](int k) { return k / 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        Config config = movieConfig(out / (c.container == Config::Container::mp4 ? "steady.mp4" : "steady.mov"),
                                    c.container, Config::Codec::h264);
        config.preset = Config::Preset::custom(320, 180, 60, 600'000);
        Exporter exporter;
        const auto result = exporter.exportProject(sourceWith(c.clips), config, [](double) {});
        ASSERT_TRUE(result) << result.error().message();

        const auto rates = commandOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                         "stream=r_frame_rate,avg_frame_rate -of csv=p=0 '"
                                         + config.outputPath.string() + "'");
        ASSERT_TRUE(rates);
        // The first is the rate the time stamps fit, the second the number of frames by length; a
        // file with uneven frames would give two different values.
        EXPECT_EQ(rates->substr(0, rates->find('\n')), "60/1,60/1");
        std::vector<double> times;
        for (const ProbedPacket& packet : probedPackets(config.outputPath, "v:0"))
            times.push_back(packet.seconds);
        // Packets come in decode order, which differs from the order shown when the encoder uses
        // B-frames.
        std::sort(times.begin(), times.end());
        ASSERT_EQ(times.size(), 60u) << "one second at 60 fps";
        for (std::size_t k = 0; k < times.size(); ++k)
            EXPECT_NEAR(times[k], static_cast<double>(k) / 60, 1e-4) << "frame " << k;

        auto reader = MediaReader::open(config.outputPath);
        ASSERT_TRUE(reader);
        int k = 0;
        while (auto frame = (*reader)->readVideoFrame()) {
            if (!*frame)
                break;
            EXPECT_EQ(frameNumber((*frame)->image), c.shownAt(k)) << "frame " << k;
            ++k;
        }
        // The loop also ends on a read error, so the count shows that the frames were compared to
        // the end.
        EXPECT_EQ(k, 60);
    }
}

TEST(Exporter, CancelDuringTheFrameLoopLeavesTheEarlierFileUntouched)
{
    TempDir out;
    const auto destination = out / "keep.mp4";
    const std::string earlier = "an earlier export the user still has";
    std::ofstream(destination, std::ios::binary) << earlier;
    Exporter exporter;
    int reports = 0;
    const auto result = exporter.exportProject(
        sourceWith({recordingClip()}), movieConfig(destination, Config::Container::mp4, Config::Codec::h264),
        [&](double) {
            // A fixed report, not a timer, makes the moment the same on a fast and a slow machine.
            if (++reports == 3)
                exporter.cancel();
        });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Export cancelled.");
    EXPECT_EQ(reports, 3) << "the loop stops at the next frame";
    EXPECT_EQ(fileBytes(destination), earlier);
    EXPECT_EQ(fileNamesIn(out.path()), std::vector<std::string>{"keep.mp4"});
}

TEST(Exporter, FailuresNameTheCauseAndLeaveTheDestinationAlone)
{
    Clip missing = recordingClip();
    missing.sourceVideoPath = "media/gone.mov";
    Clip escaping = recordingClip();
    escaping.sourceVideoPath = "../../etc/passwd";
    // This one names a recording that exists, so its failure comes from the path being absolute
    // and not from a missing file.
    Clip absolute = recordingClip();
    absolute.sourceVideoPath = (recordingFolder() / "media" / "rec.mov").string();
    Clip audioOnly = recordingClip();
    audioOnly.sourceVideoPath = "";
    struct Case {
        const char* name;
        std::vector<Clip> clips;
        Config::Container container;
        Config::Codec codec;
        const char* message;
    };
    // The two clip lists without a picture must give the same error. The last case has a good clip
    // and fails at the container, before a frame is reported.
    const Case cases[] = {
        {"no clips", {}, Config::Container::mp4, Config::Codec::h264, "Project has no clips to export."},
        {"audio-only clips", {audioOnly}, Config::Container::mp4, Config::Codec::h264, "Project has no clips to export."},
        {"missing recording", {missing}, Config::Container::mp4, Config::Codec::h264,
         "Could not find the source video for export."},
        {"path leaving the bundle", {escaping}, Config::Container::mp4, Config::Codec::h264,
         "Could not find the source video for export."},
        {"absolute path", {absolute}, Config::Container::mp4, Config::Codec::h264,
         "Could not find the source video for export."},
        {"ProRes in MP4", {recordingClip()}, Config::Container::mp4, Config::Codec::prores,
         "Writer failed: the MPEG-4 container cannot carry prores video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        const auto destination = out / "keep.mp4";
        std::ofstream(destination, std::ios::binary) << "earlier";
        Exporter exporter;
        int reports = 0;
        const auto result = exporter.exportProject(sourceWith(c.clips), movieConfig(destination, c.container, c.codec),
                                                   [&](double) { ++reports; });
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.message);
        EXPECT_EQ(reports, 0) << "it fails before any frame";
        EXPECT_EQ(fileBytes(destination), "earlier");
        EXPECT_EQ(fileNamesIn(out.path()), std::vector<std::string>{"keep.mp4"});
    }
}

// The camera recording reaches the compositor's camera bubble; a camera path naming a
// missing file exports without it and without error.
TEST(Exporter, DrawsTheCameraRecordingWhenThereIsOne)
{
    ASSERT_TRUE(makeColorMovie((recordingFolder() / "media" / "cam.mov").string(), {"red"}, "64x48", 1.0));
    Clip plain = recordingClip();
    plain.camera = CameraOverlay::standard();
    plain.camera.isEnabled = true;
    plain.camera.position = NormalizedPoint{0.5, 0.5};
    plain.camera.sizeFraction = 0.4;
    plain.sourceCameraPath = "media/missing-cam.mov";
    // The two clips differ in the camera path alone, so what is redder in the second movie is the
    // camera picture.
    Clip withCamera = plain;
    withCamera.sourceCameraPath = "media/cam.mov";
    TempDir out;
    std::vector<QImage> firstFrames;
    for (const auto& [name, clip] : {std::pair{"plain.mp4", plain}, std::pair{"camera.mp4", withCamera}}) {
        SCOPED_TRACE(name);
        Config config = movieConfig(out / name, Config::Container::mp4, Config::Codec::h264);
        config.includeAudio = false;
        Exporter exporter;
        const auto result = exporter.exportProject(sourceWith({clip}), config, [](double) {});
        ASSERT_TRUE(result) << result.error().message();
        auto reader = MediaReader::open(config.outputPath);
        ASSERT_TRUE(reader);
        auto frame = (*reader)->readVideoFrame();
        ASSERT_TRUE(frame && *frame);
        firstFrames.push_back((*frame)->image);
    }
    // The comparison adds 1 for a pixel whose red is more than 80 higher, far above what coding
    // changes; just over 100 of the 57,600 pixels are enough, so size and shape of the bubble may
    // change without breaking this.
    int redder = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            redder += qRed(firstFrames[1].pixel(x, y)) > qRed(firstFrames[0].pixel(x, y)) + 80;
    EXPECT_GT(redder, 100) << "the red camera picture shows somewhere on the canvas";
}

// The camera's on/off keyframes decide in the file as in the preview: from the keyframe
// on, and also over a camera whose own switch is off.
TEST(Exporter, FollowsTheCameraOnOffKeyframes)
{
    // Written again although the test above makes the same file, so that this test can run alone.
    ASSERT_TRUE(makeColorMovie((recordingFolder() / "media" / "cam.mov").string(), {"red"}, "64x48", 1.0));
    Clip plain = recordingClip();
    plain.camera = CameraOverlay::standard();
    plain.camera.position = NormalizedPoint{0.5, 0.5};
    plain.camera.sizeFraction = 0.4;
    plain.sourceCameraPath = "media/cam.mov";
    const auto keyframes = [](std::vector<std::pair<double, double>> keys) {
        std::vector<Keyframe<double>> frames;
        for (auto [time, value] : keys)
            frames.push_back({ProjectTime{time}, value, EasingCurve::linear});
        return KeyframeTrack<double>(std::move(frames));
    };
    struct Case {
        const char* name;
        bool enabled;
        KeyframeTrack<double> track;
        bool early;   // shows at 0.1 s
        bool late;    // shows at 0.9 s
    };
    // The switch is a number track, 1 for on. Two equal keys up to 0.49 s and the change at 0.5 s
    // keep the way between the values down to 0.01 s, less than one frame at 30 fps.
    const Case cases[] = {
        {"switched off, no keyframes", false, {}, false, false},
        {"switched on, off until 0.5 s", true, keyframes({{0, 0}, {0.49, 0}, {0.5, 1}}), false, true},
        {"switched on, off from 0.5 s", true, keyframes({{0, 1}, {0.49, 1}, {0.5, 0}}), true, false},
        {"switched off, a keyframe turns it on", false, keyframes({{0, 1}}), true, true},
    };
    TempDir out;
    const auto framesOf = [&](const Clip& clip, const std::string& name) {
        Config config = movieConfig(out / name, Config::Container::mp4, Config::Codec::h264);
        config.includeAudio = false;
        Exporter exporter;
        const auto result = exporter.exportProject(sourceWith({clip}), config, [](double) {});
        EXPECT_TRUE(result) << result.error().message();
        std::vector<QImage> images;
        auto reader = MediaReader::open(config.outputPath);
        EXPECT_TRUE(reader);
        while (reader) {
            auto frame = (*reader)->readVideoFrame();
            // An error and the end both leave the loop; the callers' check for 30 frames tells
            // them apart.
            if (!frame || !*frame)
                break;
            images.push_back((*frame)->image);
        }
        return images;
    };
    // The picture to compare with, without a camera: plain leaves the switch as
    // CameraOverlay::standard() sets it and has no keyframes.
    const std::vector<QImage> without = framesOf(plain, "without.mp4");
    ASSERT_EQ(without.size(), 30u);
    // Compared with the frame of the same index, as the test picture moves and another frame would
    // differ by itself.
    const auto cameraShown = [&](const QImage& image, std::size_t index) {
        int redder = 0;
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 320; ++x)
                redder += qRed(image.pixel(x, y)) > qRed(without[index].pixel(x, y)) + 80;
        return redder > 100;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = plain;
        clip.camera.isEnabled = c.enabled;
        clip.cameraEnabledTrack = c.track;
        const std::vector<QImage> frames = framesOf(clip, "camera.mp4");
        ASSERT_EQ(frames.size(), 30u);
        // At 30 fps frame 3 is shown at 0.1 s and frame 27 at 0.9 s, the times asked of the
        // preview below.
        EXPECT_EQ(cameraShown(frames[3], 3), c.early);
        EXPECT_EQ(cameraShown(frames[27], 27), c.late);
        EXPECT_EQ(PreviewRenderer::cameraShows(clip, 0.1), c.early) << "the preview says the same";
        EXPECT_EQ(PreviewRenderer::cameraShows(clip, 0.9), c.late) << "the preview says the same";
    }
}

TEST(Exporter, DecidesWhenTheAudioMixIsNeeded)
{
    struct Case {
        const char* name;
        bool includeAudio;
        AudioConfig audio;
        bool needed;
    };
    // There is no tolerance: 0.999 already needs the mix. Without sound in the job the other
    // settings do not matter, so the second case has a lowered volume, ducking and noise
    // suppression and still wants false.
    const Case cases[] = {
        {"plain copy", true, AudioConfig{1.0, 1.0, false, false}, false},
        {"no audio in the job", false, AudioConfig{0.5, 1.0, true, true}, false},
        {"system volume", true, AudioConfig{0.999, 1.0, false, false}, true},
        {"microphone volume", true, AudioConfig{1.0, 1.5, false, false}, true},
        {"ducking", true, AudioConfig{1.0, 1.0, true, false}, true},
        {"noise suppression", true, AudioConfig{1.0, 1.0, false, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip;
        clip.audio = c.audio;
        EXPECT_EQ(audioMixNeeded(c.includeAudio, clip), c.needed);
    }
}

// A ramp is a time map inside the one render: the movie is written once, in the chosen
// container and codec, and its frames show the recording at the times the plan gives,
// counted on the recording itself (from the in point of a trimmed clip).
TEST(Exporter, SpeedsAndRampsMapOutputTimeOntoTheRecording)
{
    struct Moment {
        // Must be a multiple of 1/30 s, as the search below takes a frame within 1 ms: 2.4 s is
        // frame 72.
        double output;   // seconds of the export
        double source;   // seconds of the recording it shows
    };
    struct Case {
        const char* name;
        Clip clip;
        Config::Container container;
        Config::Codec codec;
        const char* file;
        double plannedSeconds;
        std::vector<Moment> moments;
    };
    // The Speed panel's presets: before the first keyframe the first one's speed holds, after
    // the last the last one's, between two their mean.
    const std::vector<std::pair<double, double>> speedUp{{0, 1}, {1, 2}};
    // The mean of 1 and 0.25 is 0.625: the first second takes 1.6 s and the second one 4 s, which
    // makes 5.6 s. At 2.4 s the export is 0.8 s into the slow part and shows 1 + 0.8 x 0.25 = 1.2
    // s.
    const std::vector<std::pair<double, double>> slowMoIn{{0, 1}, {1, 0.25}};
    const std::vector<std::pair<double, double>> freeze{{0, 1}, {4.5, 0.01}, {5.5, 1}};
    // Output length of the first 5.5 s. Both stretches play at 0.505x, the mean of 1 and 0.01, and
    // the length of a stretch is rounded to 1/600 s: 4.5 / 0.505 = 8.9109 becomes 5347/600 and 1 /
    // 0.505 becomes 1188/600, together about 10.892 s.
    const double frozen = std::round(4.5 / 0.505 * 600) / 600 + std::round(1 / 0.505 * 600) / 600;
    // The clip starts at 4 s, so just 0.5 s of the first stretch is left: 0.5 / 0.505 rounds to
    // 594/600 = 0.99 s.
    const double frozenTrimmed = 0.99 + std::round(1 / 0.505 * 600) / 600;   // 0.5 s and 1 s at 0.505x
    const auto atSpeed = [](Clip clip, double speed) {
        clip.speed = speed;
        return clip;
    };
    // Trimming does not move the keyframes, which count on the recording's own time. The clip from
    // 2 to 8 s begins after the last key at 1 s, so it plays at 2x throughout: 6 s in 3 s, and 1 s
    // in the export shows 4 s. In the last case a speed of 0.5 would give 20 s; 5 s shows that the
    // ramp decides.
    const Case cases[] = {
        {"untrimmed, 2x throughout, MP4", counterClip(0, 10, {{0, 2}, {5, 2}, {10, 2}}), Config::Container::mp4,
         Config::Codec::h264, "ramp.mp4", 5.0, {{0, 0}, {1, 2}, {4.5, 9}}},
        {"Speed Up, untrimmed, MOV", counterClip(0, 10, speedUp), Config::Container::mov, Config::Codec::hevc,
         "ramp.mov", 400.0 / 600 + 4.5, {{0.5, 0.75}, {2, 1 + (2 - 400.0 / 600) * 2}, {5, 1 + (5 - 400.0 / 600) * 2}}},
        {"Speed Up, trimmed past its keyframes, MP4", counterClip(2, 8, speedUp), Config::Container::mp4,
         Config::Codec::h264, "ramp.mp4", 3.0, {{0, 2}, {1, 4}, {2.5, 7}}},
        {"Slow Mo In, trimmed at its end, MOV", counterClip(0, 2, slowMoIn), Config::Container::mov,
         Config::Codec::h264, "ramp.mov", 5.6, {{0.8, 0.5}, {2.4, 1.2}, {3.2, 1.4}}},
        {"Slow Mo In, trimmed past its keyframes, MP4", counterClip(3, 4, slowMoIn), Config::Container::mp4,
         Config::Codec::h264, "ramp.mp4", 4.0, {{0, 3}, {1.2, 3.3}, {3.8, 3.95}}},
        {"Freeze, untrimmed, MP4", counterClip(0, 10, freeze), Config::Container::mp4, Config::Codec::h264, "ramp.mp4",
         frozen + 4.5, {{2, 1.01}, {12, 5.5 + 12 - frozen}, {14, 5.5 + 14 - frozen}}},
        {"Freeze, trimmed around it, MOV", counterClip(4, 7, freeze), Config::Container::mov, Config::Codec::h264,
         "ramp.mov", frozenTrimmed + 1.5, {{0.5, 4.2525}, {2, 4.5 + (2 - 0.99) * 0.505}, {3.5, 5.5 + 3.5 - frozenTrimmed}}},
        // Without a ramp the clip plays at its speed, as the timeline and the preview show it.
        {"2x, trimmed, no ramp, MP4", atSpeed(counterClip(2, 8, {}), 2), Config::Container::mp4, Config::Codec::h264,
         "speed.mp4", 3.0, {{0, 2}, {1, 4}, {2.5, 7}}},
        {"0.5x, trimmed, no ramp, MOV", atSpeed(counterClip(1, 3, {}), 0.5), Config::Container::mov,
         Config::Codec::hevc, "speed.mov", 4.0, {{0, 1}, {1, 1.5}, {3.5, 2.75}}},
        {"a ramp wins over the speed, MP4", atSpeed(counterClip(0, 10, {{0, 2}, {10, 2}}), 0.5),
         Config::Container::mp4, Config::Codec::h264, "ramp.mp4", 5.0, {{0, 0}, {1, 2}, {4.5, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        const Config config = movieConfig(out / c.file, c.container, c.codec);
        std::vector<double> reported;
        Exporter exporter;
        const auto result = exporter.exportProject(sourceWith({c.clip}), config, [&](double p) { reported.push_back(p); });
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(reported.back(), 1.0);
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
        EXPECT_EQ(fileNamesIn(out.path()), std::vector<std::string>{c.file});
        // The private temporary folder must be empty too, not just the place beside the movie.
        EXPECT_TRUE(fileNamesIn(*privateTempFolder()).empty());

        const auto probed = probeMovie(config.outputPath);
        ASSERT_TRUE(probed);
        EXPECT_EQ(probed->formatName, "mov,mp4,m4a,3gp,3g2,mj2");
        // Both containers carry the same format name in ffprobe, so the brand tells which one was
        // written.
        EXPECT_EQ(majorBrand(config.outputPath), c.container == Config::Container::mp4 ? "isom" : "qt  ");
        ASSERT_EQ(probed->streams.size(), 2u);
        EXPECT_EQ(probed->streams[0].codecName, c.codec == Config::Codec::hevc ? "hevc" : "h264");
        EXPECT_EQ(probed->streams[1].codecName, "aac");
        const std::vector<float> audio = decodedAudio(config.outputPath, 0);
        EXPECT_NEAR(static_cast<double>(audio.size()) / 48000, c.plannedSeconds, 0.1);
        // Sound merely played faster would be at 880 Hz for 2x.
        EXPECT_NEAR(dominantFrequency(audio, 48000), 440, 10) << "the tone keeps its pitch";

        // Every frame read back with the project's reader: which recording frame each shows.
        std::vector<std::pair<double, int>> shown;
        auto reader = MediaReader::open(config.outputPath);
        ASSERT_TRUE(reader);
        while (auto frame = (*reader)->readVideoFrame()) {
            if (!*frame)
                break;
            shown.emplace_back((*frame)->time.seconds(), frameNumber((*frame)->image));
        }
        ASSERT_FALSE(shown.empty());
        // A frame's time is its start, so one frame length is added to get the end of the picture.
        EXPECT_NEAR(shown.back().first + 1.0 / 30, c.plannedSeconds, 1.0 / 30 + 1e-3) << "within one frame of the plan";
        for (const Moment& m : c.moments) {
            SCOPED_TRACE(m.output);
            const auto at = std::find_if(shown.begin(), shown.end(),
                                         [&](const auto& f) { return std::abs(f.first - m.output) < 1e-3; });
            ASSERT_NE(at, shown.end());
            // Gives the recording frame on screen at that time. The small term is for products
            // that fall just short of a whole number: 3.6667 s x 30 should be 110 and could come
            // out as 109.999.
            EXPECT_EQ(at->second, static_cast<int>(std::floor(m.source * 30 + 1e-6)));
        }
    }
}

// The gif preset's GIF keeps the project's proportions within its 800x600 and plays 25 fps,
// whose frames last whole centiseconds.
TEST(Exporter, AGifKeepsTheProjectsProportionsInThePresetsBox)
{
    struct Case {
        Size canvas;
        int width, height;
    };
    // The smaller of the two scales decides. 1920x1080 is limited by the width, 800 / 1920, which
    // gives a height of 450; 1080x1920 by the height, 600 / 1920, which gives 337.5 and is rounded
    // to 338. A project with a canvas of 0x0 fills the whole box.
    const Case cases[] = {{{1920, 1080}, 800, 450}, {{1080, 1920}, 338, 600}, {{1080, 1080}, 600, 600}, {{0, 0}, 800, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TempDir out;
        Config config = movieConfig(out / "look.gif", Config::Container::gif, Config::Codec::h264);
        config.preset = Config::Preset::gif();
        ExportSource source = sourceWith({recordingClip()});
        source.project.canvasSize = c.canvas;
        Exporter exporter;
        const auto result = exporter.exportProject(source, config, [](double) {});
        ASSERT_TRUE(result) << result.error().message();
        const auto probed = probeMovie(config.outputPath);
        ASSERT_TRUE(probed);
        // One stream, although movieConfig asks for sound: a GIF cannot carry any.
        ASSERT_EQ(probed->streams.size(), 1u);
        EXPECT_EQ(probed->streams[0].width, c.width);
        EXPECT_EQ(probed->streams[0].height, c.height);
        const std::vector<ProbedPacket> packets = probedPackets(config.outputPath, "v:0");
        ASSERT_EQ(packets.size(), 25u) << "1 s at 25 fps";
        for (const ProbedPacket& packet : packets)
            EXPECT_NEAR(packet.duration, 0.04, 1e-9);
    }
}

// The size the export sheet shows for the GIF preset, measured on the project's own frames
// before the export, against the file the export then writes: two pieces on the real
// preset's canvas.
TEST(Exporter, TheGifSizeMeasuredBeforehandMatchesTheFileWithinTwice)
{
    TempDir out;
    Config config = movieConfig(out / "sized.gif", Config::Container::gif, Config::Codec::h264);
    config.preset = Config::Preset::gif();
    Clip first = counterClip(0, 1, {});
    Clip second = counterClip(3, 4, {});
    // The second piece starts where the first ends, so the GIF lasts 2 s.
    second.timelineStart = ProjectTime{1};
    ExportSource source = sourceWith({first, second});
    source.project.canvasSize = Size{1920, 1080};
    // The last argument is asked whether to stop. With an answer of true, as in the last line of
    // the test, the measurement fails instead of giving a number.
    const Result<double, ExporterError> measured = Exporter::measureGifBytes(source, config, [] { return false; });
    ASSERT_TRUE(measured) << measured.error().message();
    Exporter exporter;
    const auto result = exporter.exportProject(source, config, [](double) {});
    ASSERT_TRUE(result) << result.error().message();
    const double written = static_cast<double>(std::filesystem::file_size(config.outputPath));
    EXPECT_GT(*measured, written / 2) << written;
    EXPECT_LT(*measured, written * 2) << written;
    EXPECT_FALSE(Exporter::measureGifBytes(source, config, [] { return true; }));
}

// A GIF follows the same time map: Speed Up trimmed past its keyframes plays at 2x.
TEST(Exporter, AGifFollowsTheSpeedRamp)
{
    TempDir out;
    Config config = movieConfig(out / "ramp.gif", Config::Container::gif, Config::Codec::h264);
    config.preset = Config::Preset::custom(320, 180, 10, 0);
    Exporter exporter;
    // 2 to 8 s lies past the last key, so 6 s at 2x give 3 s.
    const auto result = exporter.exportProject(sourceWith({counterClip(2, 8, {{0, 1}, {1, 2}})}), config, [](double) {});
    ASSERT_TRUE(result) << result.error().message();
    std::vector<std::pair<double, int>> shown;
    auto reader = MediaReader::open(config.outputPath);
    ASSERT_TRUE(reader);
    while (auto frame = (*reader)->readVideoFrame()) {
        if (!*frame)
            break;
        shown.emplace_back((*frame)->time.seconds(), frameNumber((*frame)->image));
    }
    ASSERT_EQ(shown.size(), 30u);   // 3 s at 10 frames a second
    // Pairs of export time and recording time: 1 s into the GIF is 2 + 1 x 2 = 4 s, which is frame
    // 120 of the 30 fps recording.
    for (const auto& [output, source] : {std::pair{0.0, 2.0}, std::pair{1.0, 4.0}, std::pair{2.5, 7.0}}) {
        SCOPED_TRACE(output);
        const auto at = std::find_if(shown.begin(), shown.end(),
                                     [&](const auto& f) { return std::abs(f.first - output) < 1e-3; });
        ASSERT_NE(at, shown.end());
        EXPECT_EQ(at->second, static_cast<int>(std::floor(source * 30 + 1e-6)));
    }
}

// A 1 s recording of one colour, 320x180 at 30 fps.
std::string colourRecording(const char* colour)
{
    const std::string relative = std::string("media/") + colour + ".mov";
    const std::filesystem::path path = recordingFolder() / relative;
    // The colour names the file, so it is made once and taken again by later clips and tests. It
    // has no sound track.
    if (!std::filesystem::exists(path)) {
        EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i", std::string("color=") + colour + ":s=320x180:r=30:d=1", "-c:v",
                               "libx264", "-pix_fmt", "yuv420p", path.string()}));
    }
    return relative;
}

Clip colourClip(const char* colour, double timelineStart, std::int64_t row = 0)
{
    Clip clip;
    clip.name = colour;
    clip.sourceVideoPath = colourRecording(colour);
    clip.sourceOut = ProjectTime{1};
    clip.sourceSize = Size{320, 180};
    clip.timelineStart = ProjectTime{timelineStart};
    clip.trackIndex = row;
    return clip;
}

// Every frame of a file as (time, picture).
std::vector<std::pair<double, QImage>> framesOf(const std::filesystem::path& file)
{
    std::vector<std::pair<double, QImage>> frames;
    auto reader = MediaReader::open(file);
    EXPECT_TRUE(reader);
    // The callers' check on the number of frames stops a test whose movie did not open or broke
    // off.
    if (!reader)
        return frames;
    while (auto frame = (*reader)->readVideoFrame()) {
        if (!*frame)
            break;
        frames.emplace_back((*frame)->time.seconds(), (*frame)->image);
    }
    return frames;
}

// Wide limits, as a GIF's palette and lossy video both shift the colours.
bool mostlyBlue(QRgb pixel) { return qBlue(pixel) > 180 && qRed(pixel) < 80; }
bool mostlyRed(QRgb pixel) { return qRed(pixel) > 180 && qBlue(pixel) < 80; }

// A GIF of a timeline is what the timeline shows, whatever the stored order: blue at
// 0 … 1 s, its gap black, red at 3 … 4 s.
TEST(Exporter, AGifOfSeveralClipsIsTheTimelineWithItsGapBlack)
{
    TempDir out;
    Config config = movieConfig(out / "two.gif", Config::Container::gif, Config::Codec::h264);
    config.preset = Config::Preset::custom(320, 180, 10, 0);
    Exporter exporter;
    // Red is stored first but plays last, so a GIF made in stored order would begin red.
    const auto result = exporter.exportProject(sourceWith({colourClip("red", 3), colourClip("blue", 0)}), config,
                                               [](double) {});
    ASSERT_TRUE(result) << result.error().message();
    const std::vector<std::pair<double, QImage>> frames = framesOf(config.outputPath);
    ASSERT_EQ(frames.size(), 40u);   // 4 s at 10 frames a second
    EXPECT_TRUE(mostlyBlue(frames.front().second.pixel(160, 90))) << std::hex << frames.front().second.pixel(160, 90);
    EXPECT_TRUE(mostlyBlue(frames[9].second.pixel(160, 90)));
    // At 10 fps the gap from 1 to 3 s is frames 10 to 29; its first, middle and last frame are
    // taken. Frames 9 and 30 around it must still show a clip.
    for (std::size_t gap : {10u, 20u, 29u})
        EXPECT_LT(qGray(frames[gap].second.pixel(160, 90)), 16) << "the gap is black, frame " << gap;
    EXPECT_TRUE(mostlyRed(frames[30].second.pixel(160, 90)));
    EXPECT_TRUE(mostlyRed(frames.back().second.pixel(160, 90)));
}

// Where a clip on the upper row overlaps one below it, the movie shows the upper one and the
// lower one around it, at the times the time map gives.
TEST(Exporter, OverlappingRowsPlayAsTheTimeMapSays)
{
    TempDir out;
    Config config = movieConfig(out / "overlap.mp4", Config::Container::mp4, Config::Codec::h264);
    config.includeAudio = false;
    Clip lower = counterClip(0, 3, {});
    // Row 1 is below row 0, so the red clip hides 1 to 2 s of this one.
    lower.trackIndex = 1;
    Exporter exporter;
    const auto result =
        exporter.exportProject(sourceWith({lower, colourClip("red", 1, 0)}), config, [](double) {});
    ASSERT_TRUE(result) << result.error().message();
    const std::vector<std::pair<double, QImage>> frames = framesOf(config.outputPath);
    ASSERT_NEAR(static_cast<double>(frames.size()), 90, 1);
    const auto at = [&](double seconds) -> const QImage& {
        // Takes the nearest frame, so a small offset in the time stamps does not matter. It needs
        // at least one frame, which the count above makes sure of.
        const auto found = std::min_element(frames.begin(), frames.end(), [&](const auto& a, const auto& b) {
            return std::abs(a.first - seconds) < std::abs(b.first - seconds);
        });
        return found->second;
    };
    EXPECT_EQ(frameNumber(at(0.5)), 15);
    EXPECT_TRUE(mostlyRed(at(1.5).pixel(160, 90)));
    EXPECT_TRUE(mostlyRed(at(1.0).pixel(160, 90))) << "the upper clip from its start";
    // Frame 60 and not 30: the lower clip's time runs on while it is hidden.
    EXPECT_EQ(frameNumber(at(2.0)), 60) << "the lower clip goes on where the upper one ends";
    EXPECT_EQ(frameNumber(at(2.5)), 75);
}

// Three clips joined: every packet of the picture and of the sound comes strictly after the
// one before it in decode order, across both joins, and no two frames share a time.
TEST(Exporter, JoinedClipsKeepEveryPacketTimeRising)
{
    Clip first = counterClip(0, 1, {});
    // 1.5 s at 2x last 0.75 s, which is why the third clip starts at 1.75 s. At 30 fps that is
    // 22.5 frames, and 23 are written.
    Clip second = counterClip(2, 3.5, {{2, 2}, {3.5, 2}});   // a ramp: frames made at the preset's rate
    second.timelineStart = ProjectTime{1};
    Clip third = counterClip(5, 6, {});
    third.audio = AudioConfig{0.5, 1.0, false, false};          // the sound mixed
    third.timelineStart = ProjectTime{1.75};
    for (const auto& [container, file] : {std::pair{Config::Container::mp4, "joined.mp4"},
                                         std::pair{Config::Container::mov, "joined.mov"}}) {
        SCOPED_TRACE(file);
        TempDir out;
        const Config config = movieConfig(out / file, container, Config::Codec::h264);
        Exporter exporter;
        const auto result = exporter.exportProject(sourceWith({first, second, third}), config, [](double) {});
        ASSERT_TRUE(result) << result.error().message();
        for (const char* stream : {"v:0", "a:0"}) {
            SCOPED_TRACE(stream);
            const std::vector<ProbedPacket> packets = probedPackets(config.outputPath, stream);
            ASSERT_GT(packets.size(), 10u);
            // At a join one segment's last packet meets the next one's first; a segment whose
            // times were not moved on far enough would fail here.
            for (std::size_t i = 1; i < packets.size(); ++i)
                ASSERT_GT(packets[i].decodeSeconds, packets[i - 1].decodeSeconds) << "packet " << i;
            std::vector<double> shown;
            for (const ProbedPacket& packet : packets)
                shown.push_back(packet.seconds);
            // Shown times need not rise in decode order, so they are sorted; equal neighbours are
            // then two packets at one time.
            std::sort(shown.begin(), shown.end());
            EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end()) << "two packets shown at once";
        }
        EXPECT_EQ(probedPackets(config.outputPath, "v:0").size(), 83u);   // 30 + 23 + 30 frames
    }
}

// A recording that stops decoding before the out point is a failed export with the
// reader's own text, on every path; the destination keeps what it had and no temporary
// file stays behind.
TEST(Exporter, ARecordingCutShortFailsWithTheReadersText)
{
    Clip cut = counterClip(0, 10, {});
    cut.sourceVideoPath = "media/cut.mov";
    // Makes the file; the clip above just names it.
    cutRecording();
    Clip cutAndRamped = cut;
    // Borrows the track alone. 2x asks for the whole 10 s of the recording in 5 s, so the cut is
    // met here too.
    cutAndRamped.speedRamp = counterClip(0, 10, {{0, 2}, {10, 2}}).speedRamp;
    Clip mixed = cut;
    mixed.audio = AudioConfig{0.5, 1.0, false, false};
    struct Case {
        const char* name;
        std::vector<Clip> clips;
        Config::Container container;
    };
    const Case cases[] = {
        {"movie", {cut}, Config::Container::mp4},
        {"movie with a ramp", {cutAndRamped}, Config::Container::mov},
        {"movie with an audio mix", {mixed}, Config::Container::mp4},
        {"GIF", {cut}, Config::Container::gif},
        {"second segment of a multi-clip export", {recordingClip(), [&] {
                                                        // The intact recording covers 0 to 1 s and this one
                                                        // follows, so the first segment is good and the
                                                        // second must fail the whole export.
                                                        Clip later = cut;
                                                        later.timelineStart = ProjectTime{1};
                                                        return later;
                                                    }()},
         Config::Container::mp4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        const auto destination = out / "keep.out";
        std::ofstream(destination, std::ios::binary) << "an earlier export";
        Config config = movieConfig(destination, c.container, Config::Codec::h264);
        if (c.container == Config::Container::gif)
            config.preset = Config::Preset::custom(320, 180, 10, 0);
        Exporter exporter;
        const auto result = exporter.exportProject(sourceWith(c.clips), config, [](double) {});
        ASSERT_FALSE(result);
        // The code, the prefix and the file's name together show that the error came from reading
        // this recording and was passed on, not replaced by a writer's error.
        EXPECT_EQ(result.error().code, ExporterError::Code::readerFailed);
        EXPECT_EQ(result.error().message().rfind("Reader failed: ", 0), 0u) << result.error().message();
        EXPECT_NE(result.error().message().find("cut.mov"), std::string::npos) << result.error().message();
        EXPECT_EQ(fileBytes(destination), "an earlier export");
        EXPECT_EQ(fileNamesIn(out.path()), std::vector<std::string>{"keep.out"});
        EXPECT_TRUE(fileNamesIn(*privateTempFolder()).empty());
    }
}

// Cancelled at random frames of the render (audio mixed alongside) and at random checks
// of a multi-clip join: the destination never changes and no temporary file remains.
TEST(Exporter, CancelAtRandomMomentsLeavesTheDestinationAlone)
{
    Clip withMix = counterClip(0, 3, {{1, 2}, {2, 2}});
    withMix.audio = AudioConfig{0.5, 1.0, false, false};
    // A fixed seed, so a run that fails can be repeated with the same moments.
    std::mt19937 random(18);
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        TempDir out;
        const auto destination = out / "keep.mp4";
        std::ofstream(destination, std::ios::binary) << "an earlier export";
        const int cancelAt = std::uniform_int_distribution<int>(1, 60)(random);
        Exporter exporter;
        int reports = 0;
        const auto result = exporter.exportProject(
            sourceWith({withMix}), movieConfig(destination, Config::Container::mp4, Config::Codec::h264), [&](double) {
                if (++reports == cancelAt)
                    exporter.cancel();
            });
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), ExporterError::cancelled());
        EXPECT_EQ(fileBytes(destination), "an earlier export");
        EXPECT_EQ(fileNamesIn(out.path()), std::vector<std::string>{"keep.mp4"});
        EXPECT_TRUE(fileNamesIn(*privateTempFolder()).empty());
    }

    // The join: the checks that come once every segment is rendered.
    const ExportSource source = sourceWith({});
    // Here the multi-clip function is called directly, so that the test can count its cancel
    // checks and say yes at a chosen one.
    const std::vector<Clip> clips{recordingClip(), recordingClip()};
    const auto resolve = [&](const std::optional<std::string>& relative) { return source.mediaPath(relative); };
    const ClipHeard everyClipHeard = [](const Clip&) { return true; };
    const auto render = [&](const Clip& clip, const ExportConfiguration& segment,
                            const std::function<void(double)>& progress) {
        // A new Exporter for each segment, on which cancel is not called, so a cancel can come
        // through isCancelled alone.
        return Exporter().exportSingleClip(clip, source, segment, progress);
    };
    TempDir out;
    const auto destination = out / "keep.mov";
    std::ofstream(destination, std::ios::binary) << "an earlier export";
    const Config config = movieConfig(destination, Config::Container::mov, Config::Codec::h264);
    int checks = 0;
    int joinStartsAfter = 0;
    double lastProgress = 0;
    // A first run to the end, to count. checks is the number of questions asked in all, and
    // joinStartsAfter the number of the last one asked while progress was still below
    // joinProgress(0), where rendering is over.
    ASSERT_TRUE(exportMultiClip({.clips = clips,
                                 .clipSounds = clips,
                                 .resolveMedia = resolve,
                                 .heard = everyClipHeard,
                                 .config = config,
                                 .render = render,
                                 .isCancelled =
                                     [&] {
                                         ++checks;
                                         if (lastProgress < joinProgress(0))
                                             joinStartsAfter = checks;
                                         return false;
                                     },
                                 .progress = [&](double p) { lastProgress = p; }}));
    // Without a check in the join the range drawn from below would be empty, which
    // uniform_int_distribution does not allow.
    ASSERT_GT(checks, joinStartsAfter);
    // The counting run has replaced the file with a movie, so the earlier bytes are put back.
    std::ofstream(destination, std::ios::binary) << "an earlier export";
    for (int run = 0; run < 4; ++run) {
        // If 12 of 20 checks came before the join, this picks one from 13 to 20.
        const int moment = std::uniform_int_distribution<int>(joinStartsAfter + 1, checks)(random);
        SCOPED_TRACE(moment);
        // Counts like the first run. From the chosen check on the answer stays yes, as with a real
        // cancel.
        int seen = 0;
        const auto result = exportMultiClip({.clips = clips,
                                             .clipSounds = clips,
                                             .resolveMedia = resolve,
                                             .heard = everyClipHeard,
                                             .config = config,
                                             .render = render,
                                             .isCancelled = [&] { return ++seen >= moment; }});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), ExporterError::cancelled());
        EXPECT_EQ(fileBytes(destination), "an earlier export");
        EXPECT_EQ(fileNamesIn(out.path()), std::vector<std::string>{"keep.mov"});
        EXPECT_TRUE(fileNamesIn(*privateTempFolder()).empty());
    }
}

// Volumes no door should let through, in a project file and held in memory: the file is
// read, the export succeeds, no sample passes the ceiling or is not a number, and the other
// clips sound as they were recorded.
TEST(Exporter, NoStoredVolumePoisonsTheMix)
{
    TempDir bundle;
    std::filesystem::create_directories(bundle / "media");
    // Each take: a system-audio tone and a 1000 Hz microphone, both at 0.25; beside them
    // music at 700 Hz.
    for (const int hz : {300, 500}) {
        const std::string tone = "aevalsrc=0.25*sin(2*PI*" + std::to_string(hz) + "*t):s=48000:d=1";
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=black:s=64x36:r=30:d=1", "-f", "lavfi", "-i", tone, "-f",
                               "lavfi", "-i", "aevalsrc=0.25*sin(2*PI*1000*t):s=48000:d=1", "-map", "0", "-map", "1",
                               "-map", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                               "pcm_f32le", "-metadata:s:a:0", "handler_name=System Audio", "-metadata:s:a:1",
                               "handler_name=Microphone", (bundle / "media" / ("rec" + std::to_string(hz) + ".mov")).string()}));
    }
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "aevalsrc=0.25*sin(2*PI*700*t):s=48000:d=1", "-c:a", "pcm_f32le",
                           (bundle / "media" / "music.wav").string()}));
    const auto take = [](int hz, double at, double system, double microphone) {
        Clip clip;
        clip.sourceVideoPath = "media/rec" + std::to_string(hz) + ".mov";
        clip.sourceOut = ProjectTime{1};
        clip.timelineStart = ProjectTime{at};
        clip.sourceSize = Size{64, 36};
        clip.audio = AudioConfig{system, microphone, false, false};
        return clip;
    };
    // Marked volumes, each replaced in the file by a hostile one.
    Project project;
    project.timeline.tracks = Timeline::defaultTracks();
    Clip music;
    music.sourceAudioPath = "media/music.wav";
    music.sourceOut = ProjectTime{1};
    music.timelineStart = ProjectTime{2};
    music.trackIndex = *project.timeline.firstTrackIndex(Timeline::TrackKind::music);
    music.audio = AudioConfig{1, 1, false, false};
    // One take per second, and the place in the list counts: 0 is the plain take at 0 s, 1 the
    // loud one at 1 s, 2 the silenced one at 2 s with the music, 3, beside it, 4 another loud one
    // at 3 s and 5 the last at 4 s. The code below goes by these indexes.
    project.timeline.clips = {take(500, 0, 1, 1), take(300, 1, 0.111, 0.222), take(300, 2, 0.333, 1), music,
                              take(300, 3, 0.444, 0.444), take(300, 4, 1, 1)};
    ASSERT_TRUE(ProjectBundle(bundle.path(), project).ensureOnDisk());
    {
        const auto file = bundle / "project.json";
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& [mark, hostile] : {std::pair{"0.111", "1e39"}, std::pair{"0.222", "1e30"}, std::pair{"0.333", "-1"},
                                            std::pair{"0.444", "1e30"}}) {
            // Searches from the start again after each replacement. This ends because no
            // replacement contains a mark; a mark must also be a number that the file does not use
            // elsewhere.
            for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
                text.replace(at, std::strlen(mark), hostile);
        }
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    // The changed file must still open; from here on the test works with what the reader made of
    // it.
    Result<Project, ProjectBundleError> read = ProjectBundle::readFolder(bundle.path());
    ASSERT_TRUE(read) << read.error().description();
    // The same values as a door that let them through would hold them, past what the reader
    // keeps, and values no file can hold (its reader refuses them): the mix itself copes.
    read->timeline.clips[1].audio = AudioConfig{1e39, 1e30, false, false};
    read->timeline.clips[2].audio.systemAudioVolume = -1;
    read->timeline.clips[2].audio.micVolume = std::numeric_limits<double>::quiet_NaN();
    read->timeline.clips[4].audio = AudioConfig{1e30, 1e30, false, false};
    read->timeline.clips[5].audio.systemAudioVolume = std::numeric_limits<double>::infinity();

    // Once with float sound, where the level of a tone can be measured closely, and once with AAC,
    // where just length, finite samples and ceiling are checked.
    for (const bool floatSound : {true, false}) {
        SCOPED_TRACE(floatSound ? "ProRes, float sound" : "H.264, AAC");
        TempDir out;
        const auto movie = out / (floatSound ? "hostile.mov" : "hostile.mp4");
        const Config config{movie, floatSound ? Config::Container::mov : Config::Container::mp4,
                            floatSound ? Config::Codec::prores : Config::Codec::h264, true, Config::Preset::custom(64, 36, 30, 0)};
        Exporter exporter;
        const auto result = exporter.exportProject(ExportSource{bundle.path(), *read}, config, [](double) {});
        ASSERT_TRUE(result) << result.error().message();
        const std::vector<float> sound = decodedAudio(movie, 0);
        // Five takes of 1 s are 240,000 samples. Float sound must match to the sample; AAC may be
        // off by one of its frames of 1024.
        ASSERT_NEAR(static_cast<double>(sound.size()), 5.0 * 48000, floatSound ? 0 : 1024);
        // Has to come before the peak: a comparison with a value that is not a number is false, so
        // std::max would pass over it.
        ASSERT_TRUE(std::all_of(sound.begin(), sound.end(), [](float sample) { return std::isfinite(sample); }));
        float peak = 0;
        for (float sample : sound)
            peak = std::max(peak, std::abs(sample));
        EXPECT_LE(peak, PeakLimiter::ceiling());
        if (!floatSound)
            continue;
        // A mono tone at 0.25 is 0.25 × √½ on each channel.
        const double asRecorded = 0.25 * std::sqrt(0.5);
        // About 0.177 is expected. The times are seconds in the movie, and toneLevel picks one
        // pitch, so the takes and the music can be measured side by side.
        EXPECT_NEAR(toneLevel(sound, 48000, 500, 0.05, 0.9), asRecorded, 0.005) << "the first take, before the loud one";
        EXPECT_NEAR(toneLevel(sound, 48000, 1000, 0.05, 0.9), asRecorded, 0.005);
        // Starts half a second after the loud take ends at 2 s, so that what its limiting may
        // leave behind is not measured.
        EXPECT_NEAR(toneLevel(sound, 48000, 700, 2.5, 2.95), asRecorded, 0.005) << "the music beside a silenced take";
        EXPECT_NEAR(toneLevel(sound, 48000, 1000, 2.5, 2.95), asRecorded, 0.005) << "a microphone volume not a number";
        // A volume below zero counts as silence, while one that is infinite or not a number leaves
        // the sound as it was recorded, as the lines around this one ask.
        EXPECT_LT(toneLevel(sound, 48000, 300, 2.5, 2.95), 0.002) << "a negative volume";
        EXPECT_NEAR(toneLevel(sound, 48000, 300, 4.5, 4.95), asRecorded, 0.005) << "an infinite volume";
        EXPECT_GT(toneLevel(sound, 48000, 300, 1.3, 1.9), asRecorded) << "a huge volume is loud, held at the ceiling";
    }
}
