/*
 * Puts two unusual paths through one table of entry points: a named pipe, and a symbolic link to a
 * short movie that ffmpeg makes at the start. Each row's lambda turns its own result type into an
 * Outcome, empty when the file was taken and a text when it was refused, so a single loop can
 * judge them alike. The folder that holds both paths also serves as the project bundle of the
 * export row. The loop tries the pipe first, then the link, for one row after another.
 */
#include "Analysis/AudioLevels.h"
#include "Analysis/VideoAnalysis.h"
#include "App/MediaImport.h"
#include "TestSupport/ProjectSamples.h"
#include "Export/Exporter.h"
#include "Playback/ExportSource.h"
#include "Platform/Media/AudioTrackMixer.h"
#include "Platform/Media/MediaReader.h"
#include "Thumbnails/ClipThumbnailStripGenerator.h"
#include "Thumbnails/ThumbnailGenerator.h"
#include "Thumbnails/WaveformGenerator.h"
#include "Tracks/RecordingTrackBound.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <QColor>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

namespace {

// Why an entry point did not take the file, or nothing when it did.
using Outcome = std::optional<std::string>;

// The text function runs only on a failed result. Callers spell out T and E because a lambda
// cannot be matched to the std::function parameter by deduction; with both types given, it
// converts as usual.
template <class T, class E>
Outcome outcomeOf(const Result<T, E>& result, const std::function<std::string(const E&)>& text)
{
    return result ? Outcome() : Outcome(text(result.error()));
}

// Every way a movie or sound file is opened, each given a FIFO that no one writes (an open
// that waited for a writer would hold the test until its time limit), and a link to a real
// movie. The FIFO is refused by each at once with the media layer's reason, where the entry
// point passes a reason on; the link opens as the movie.
TEST(OddMediaFiles, EveryOpenerRefusesAFifoAtOnceAndFollowsALink)
{
    TempDir dir;
    const std::filesystem::path movie = dir / "movie.mov";
    // One second of picture and a stereo tone. The sound is needed because the mixer, the waveform
    // and the sound analysis read the same file as the video rows.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=1", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2", "-c:v", "libx264", "-preset",
                           "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", movie.string()}));
    std::filesystem::create_directories(dir / "bundle" / "media");
    const std::filesystem::path fifo = dir / "bundle" / "media" / "fifo.mov";
    // The owner may read and write it, so a refusal cannot come from missing permission.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link lies inside the bundle and its target outside, so opening it really leads out of
    // the media folder.
    const std::filesystem::path link = dir / "bundle" / "media" / "link.mov";
    std::filesystem::create_symlink(movie, link);

    const auto mediaText = [](const MediaError& error) { return error.description(); };
    // Only the file's name is used, so this works just for files directly in bundle/media, where
    // both the pipe and the link are.
    const auto clipOf = [&](const std::filesystem::path& file) {
        Clip clip = sampleClip("odd", 0, 0, 1);
        clip.sourceVideoPath = "media/" + file.filename().string();
        clip.sourceSize = Size{320, 180};
        clip.audio = AudioConfig{1.0, 1.0, false, false};
        return clip;
    };

    struct Case {
        const char* name;
        std::function<Outcome(const std::filesystem::path&)> open;
        // When false, the row is checked for a refusal but not for the text of it.
        bool givesReason;   // passes the media layer's reason on
    };
    const Case cases[] = {
        {"the reader", [&](const auto& file) { return outcomeOf<std::unique_ptr<MediaReader>, MediaError>(MediaReader::open(file), mediaText); }, true},
        {"the sound mixer",
         [&](const auto& file) {
             return outcomeOf<std::unique_ptr<AudioTrackMixer>, MediaError>(
                 AudioTrackMixer::open({AudioMixTrack{file, 0, {}}}, AudioOutput{48000, 2}, 0), mediaText);
         },
         true},
        {"the poster thumbnail",
         [&](const auto& file) {
             // Outputs are named after the input's stem, fifo-poster.jpg and link-poster.jpg, so a
             // picture made from one path cannot be taken for the other's.
             const auto poster = dir / (file.stem().string() + "-poster.jpg");
             return ThumbnailGenerator::generate(file, 0.5, QSize(160, 90), poster).result() ? Outcome()
                                                                                              : Outcome("no poster");
         },
         false},
        {"the filmstrip",
         [&](const auto& file) {
             const auto frames =
                 ClipThumbnailStripGenerator::generate(file, dir / (file.stem().string() + "-strip"), 3).result();
             // Three frames were asked for; a shorter strip counts as a refusal too.
             return frames.size() == 3 ? Outcome() : Outcome("no filmstrip");
         },
         false},
        {"the waveform's peaks",
         [&](const auto& file) {
             return outcomeOf<std::vector<float>, MediaError>(WaveformGenerator::peaks(file, 64).result(), mediaText);
         },
         true},
        {"the waveform picture",
         [&](const auto& file) {
             const auto picture = dir / (file.stem().string() + "-wave.png");
             return WaveformGenerator::generate(file, picture, 64, QColor(Qt::white)).result() ? Outcome()
                                                                                               : Outcome("no waveform");
         },
         false},
        {"the track bound",
         [&](const auto& file) {
             // The movie's length raises the bound over the out point's; one not opened leaves it.
             const TrackBound bound = recordingTrackBound(file, ProjectTime{0});
             // Both bounds use an out point of 0, so the movie's one second is what can make the
             // first larger; equal bounds mean the file was not read.
             return bound.maxBytes > TrackBound::forRecording(ProjectTime{0}).maxBytes ? Outcome()
                                                                                         : Outcome("the out point's bound");
         },
         false},
        {"the import's probe",
         [&](const auto& file) {
             const auto probed = MediaImport::probe(file, MediaKind::video, file.filename().string());
             return probed ? Outcome() : Outcome(probed.error().detail);
         },
         true},
        {"the analyses' video",
         [&](const auto& file) {
             return outcomeOf<OpenedVideo, VideoAnalysisError>(openVideoForAnalysis(file),
                                                               [](const VideoAnalysisError& e) { return e.message(); });
         },
         true},
        {"the analyses' sound",
         [&](const auto& file) {
             return outcomeOf<std::vector<double>, AudioAnalysisError>(
                 windowLevels(file, 0, 480, 480), [](const AudioAnalysisError& e) { return e.message(); });
         },
         true},
        {"the export",
         [&](const auto& file) {
             // The export gets the bundle's folder and joins the clip's relative path to it:
             // media/fifo.mov becomes the pipe made above.
             ExportSource source{dir / "bundle", Project{}};
             source.project.timeline.clips = {clipOf(file)};
             const auto out = dir / (file.stem().string() + "-export.mp4");
             Exporter exporter;
             const auto exported = exporter.exportProject(
                 source,
                 ExportConfiguration{out, ExportConfiguration::Container::mp4, ExportConfiguration::Codec::h264, true,
                                     ExportConfiguration::Preset::custom(320, 180, 30, 600'000)},
                 [](double) {});
             return exported ? Outcome() : Outcome(exported.error().message());
         },
         false},   // its own text: "Could not find the source video for export."

    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome refused = c.open(fifo);
        // Fatal, because the text is read from the outcome just below and an empty one must not be
        // dereferenced.
        ASSERT_TRUE(refused) << "a FIFO was taken";
        if (c.givesReason) {
            EXPECT_THAT(*refused, ::testing::HasSubstr("Not a regular file"));
        }
        const Outcome linked = c.open(link);
        // The streamed text is evaluated only when the expectation fails, which is when the
        // outcome holds one.
        EXPECT_FALSE(linked) << *linked;
    }
}

} // namespace
