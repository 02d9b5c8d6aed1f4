#include "Document/Project.h"
#include "Export/Exporter.h"
#include "Platform/Media/AudioTrackRoles.h"
#include "Platform/Media/MediaReader.h"
#include "Playback/TimelineSound.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTimelineSoundRate = 48000;

// The bundle of the test project, made once: a 3 s recording whose system audio is a
// 440 Hz tone at 0.25 and whose microphone carries a "voice" (700 Hz at 0.5, mono, so
// 0.35 on each channel of the mix) from 1.0 to 1.6 s, both tracks named after their roles;
// and 4 s of music, a 1 kHz tone at 0.25.
const std::filesystem::path& bundleFolder()
{
    static TempDir bundle;
    static const bool made = [] {
        std::filesystem::create_directories(bundle / "media");
        return runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=30:d=3", "-f", "lavfi", "-i",
                          "aevalsrc=0.25*sin(2*PI*440*t)|0.25*sin(2*PI*440*t):s=48000:d=3", "-f", "lavfi", "-i",
                          "aevalsrc=0.5*sin(2*PI*700*t)*between(t\\,1.0\\,1.6):s=48000:d=3", "-map", "0", "-map", "1",
                          "-map", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                          "pcm_f32le", "-metadata:s:a:0", "handler_name=System Audio", "-metadata:s:a:1",
                          "handler_name=Microphone", (bundle / "media" / "rec.mov").string()})
               && runFfmpeg({"-f", "lavfi", "-i", "aevalsrc=0.25*sin(2*PI*1000*t)|0.25*sin(2*PI*1000*t):s=48000:d=4", "-c:a", "pcm_s16le",
                             (bundle / "media" / "music.wav").string()});
    }();
    EXPECT_TRUE(made);
    return bundle.path();
}

Clip recordingClip(double out, double timelineStart)
{
    Clip clip;
    clip.sourceVideoPath = "media/rec.mov";
    clip.sourceOut = ProjectTime{out};
    clip.timelineStart = ProjectTime{timelineStart};
    clip.sourceSize = Size{64, 48};
    clip.trackIndex = 0;
    clip.audio = AudioConfig{1.0, 1.0, true, false};
    return clip;
}

struct Row {
    std::string name;
    bool includeAudio = true;
    double volume = 1;
    bool musicMuted = false;
    bool videoMuted = false;
    bool musicDucks = false;
};

// Two takes of the recording, 0 … 2 s and 5 … 8 s of the timeline (3 s of gap between
// them), and the music from 0 to 4 s of its file at speed 2 placed at 5 s: it plays from
// 5 s to 7 s of the output, beside the second take as the timeline shows it.
Project project(const Row& row)
{
    Project project;
    project.timeline.tracks = Timeline::defaultTracks();
    project.timeline.tracks[0].muted = row.videoMuted;
    project.timeline.tracks[2].muted = row.musicMuted;
    Clip music;
    music.sourceAudioPath = "media/music.wav";
    music.sourceOut = ProjectTime{4};
    music.speed = 2;
    music.timelineStart = ProjectTime{5};
    music.trackIndex = 2;
    music.audio = AudioConfig{row.volume, 1.0, row.musicDucks, false};
    project.timeline.clips = {recordingClip(2, 0), music, recordingClip(3, 5)};
    return project;
}

// From the first to the last 50 ms window in which the tone is louder than `level`.
std::pair<double, double> toneStretch(const std::vector<float>& mono, double frequency, double level)
{
    std::pair<double, double> stretch{-1, -1};
    for (double at = 0; at + 0.05 <= static_cast<double>(mono.size()) / kTimelineSoundRate; at += 0.05)
        if (toneLevel(mono, kTimelineSoundRate, frequency, at, at + 0.05) > level) {
            if (stretch.first < 0)
                stretch.first = at;
            stretch.second = at + 0.05;
        }
    return stretch;
}

}   // namespace

// The export of a project made here, over the audio switch, the music's volume and its
// row's mute switch, plus a muted video row and music ducked under the voice. The output
// is the timeline's 8 s: the first take 0 … 2 s, a black and silent gap, the second take
// 5 … 8 s, the music 5 … 7 s, the voice at 1.0 … 1.6 s and 6.0 … 6.6 s.
TEST(TimelineSound, TheExportMixesEveryHeardClipIntoOneTrack)
{
    std::vector<Row> rows;
    for (bool include : {true, false})
        for (double volume : {1.0, 0.5, 0.0})
            for (bool muted : {false, true})
                rows.push_back({"audio " + std::string(include ? "on" : "off") + ", volume " + std::to_string(volume)
                                    + (muted ? ", music muted" : ""),
                                include, volume, muted});
    rows.push_back({"video row muted", true, 1.0, false, true});
    rows.push_back({"music ducked under the voice", true, 1.0, false, false, true});

    TempDir out;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExportConfiguration config{out / "out.mp4", ExportConfiguration::Container::mp4,
                                   ExportConfiguration::Codec::h264, row.includeAudio,
                                   ExportConfiguration::Preset::custom(64, 48, 30, 200'000)};
        Exporter exporter;
        const auto exported = exporter.exportProject(ExportSource{bundleFolder(), project(row)}, config, [](double) {});
        ASSERT_TRUE(exported) << exported.error().message();

        const auto probed = probeMovie(config.outputPath);
        ASSERT_TRUE(probed);
        const auto audioStreams = std::count_if(probed->streams.begin(), probed->streams.end(),
                                                [](const ProbedStream& s) { return s.codecType == "audio"; });
        EXPECT_EQ(decodedVideoFrameCount(config.outputPath), 240) << "the picture stays whatever is muted";
        if (!row.includeAudio) {
            EXPECT_EQ(audioStreams, 0);
            continue;
        }
        ASSERT_EQ(audioStreams, 1);
        const std::vector<float> sound = decodedAudio(config.outputPath, 0);

        const double music = row.musicMuted ? 0 : 0.25 * row.volume;
        EXPECT_LT(toneLevel(sound, kTimelineSoundRate, 1000, 0.2, 4.8), 0.01) << "no music before its place";
        EXPECT_NEAR(toneLevel(sound, kTimelineSoundRate, 1000, 5.2, 5.8), music, 0.1 * music + 0.01) << "the music at its place";
        EXPECT_LT(toneLevel(sound, kTimelineSoundRate, 2000, 5.2, 5.8), 0.01) << "its pitch kept";
        EXPECT_LT(toneLevel(sound, kTimelineSoundRate, 1000, 7.2, 7.9), 0.01) << "no music after it";
        if (music > 0) {
            // Below the level it ducks to: the analyser holds speech for a while after it
            // ends, so ducked music stays low to its end.
            const auto [from, to] = toneStretch(sound, 1000, music / 6);
            EXPECT_NEAR(from, 5.0, 0.06);
            EXPECT_NEAR(to - from, 2.0, 0.11) << "4 s of music at speed 2";
            const double underVoice = toneLevel(sound, kTimelineSoundRate, 1000, 6.15, 6.45);
            EXPECT_NEAR(underVoice / music, row.musicDucks ? 0.25 : 1.0, 0.06);
        }

        const double system = row.videoMuted ? 0 : 0.25;
        EXPECT_NEAR(toneLevel(sound, kTimelineSoundRate, 440, 5.2, 5.8), system, 0.1 * system + 0.01) << "the second take's own sound";
        EXPECT_NEAR(toneLevel(sound, kTimelineSoundRate, 440, 0.2, 0.8), system, 0.1 * system + 0.01) << "the first take's own sound";
        for (double tone : {440.0, 700.0, 1000.0})
            EXPECT_LT(toneLevel(sound, kTimelineSoundRate, tone, 2.2, 4.8), 0.01) << "the gap is silent";
        if (system > 0) {
            EXPECT_NEAR(toneLevel(sound, kTimelineSoundRate, 440, 1.15, 1.45) / system, 0.25, 0.04) << "ducked under the first voice";
            EXPECT_NEAR(toneLevel(sound, kTimelineSoundRate, 440, 6.15, 6.45) / system, 0.25, 0.04) << "ducked under the second voice";
        }
        EXPECT_NEAR(toneLevel(sound, kTimelineSoundRate, 700, 6.15, 6.45), row.videoMuted ? 0 : 0.5 * std::sqrt(0.5), 0.04)
            << "the voice";
    }
}

// Named tracks go by their names, unnamed ones by their order.
TEST(TimelineSound, AudioTrackRolesComeFromTheNamesElseTheOrder)
{
    const auto audio = [](std::string name) {
        MediaTrackInfo track;
        track.kind = MediaTrackKind::audio;
        track.name = std::move(name);
        return track;
    };
    MediaTrackInfo video;
    video.kind = MediaTrackKind::video;
    const struct {
        std::string name;
        std::vector<MediaTrackInfo> tracks;
        AudioTrackRoles roles;
    } cases[] = {
        {"no audio", {video}, {}},
        {"an imported video's sound", {video, audio("SoundHandler")}, {0, std::nullopt, {}}},
        {"an older recording", {video, audio(""), audio(""), audio("")}, {0, 1, {2}}},
        {"the microphone alone", {video, audio("Microphone")}, {std::nullopt, 0, {}}},
        {"both, the microphone first", {video, audio("Microphone"), audio("System Audio")}, {1, 0, {}}},
        {"a track of another name beside them", {video, audio("System Audio"), audio("Commentary")}, {0, std::nullopt, {1}}},
        {"a second microphone", {audio("Microphone"), audio("Microphone")}, {std::nullopt, 0, {1}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audioTrackRoles(c.tracks), c.roles) << c.name;

    // Read back from the file the test project's recording is.
    const auto read = audioTrackRoles(bundleFolder() / "media" / "rec.mov");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (AudioTrackRoles{0, 1, {}}));
    EXPECT_EQ(audioTrackRoles(bundleFolder() / "missing.mov"), std::nullopt);
}

// Alone on the timeline, a clip of a muted row is exported as a picture without sound.
TEST(TimelineSound, AClipAloneOnAMutedRowHasNoSound)
{
    TempDir out;
    for (bool muted : {false, true}) {
        SCOPED_TRACE(muted);
        Project alone;
        alone.timeline.tracks = Timeline::defaultTracks();
        alone.timeline.tracks[0].muted = muted;
        alone.timeline.clips = {recordingClip(3, 0)};
        const ExportConfiguration config{out / "alone.mov", ExportConfiguration::Container::mov,
                                         ExportConfiguration::Codec::h264, true,
                                         ExportConfiguration::Preset::custom(64, 48, 30, 200'000)};
        Exporter exporter;
        ASSERT_TRUE(exporter.exportProject(ExportSource{bundleFolder(), alone}, config, [](double) {}));
        const auto probed = probeMovie(config.outputPath);
        ASSERT_TRUE(probed);
        ASSERT_EQ(probed->streams.size(), muted ? 1u : 2u);
        EXPECT_EQ(probed->streams[0].codecType, "video");
        EXPECT_EQ(decodedVideoFrameCount(config.outputPath), 90);
    }
}

// The facts of a clip's recording handed on, as the export of one clip hands on those its
// picture's reader read, make the sound that asking the recording makes; facts that say it
// has no audio track leave the clip silent.
TEST(TimelineSound, TakesTheFactsOfAClipsRecordingAsHandedOn)
{
    const std::filesystem::path recording = bundleFolder() / "media" / "rec.mov";
    auto reader = MediaReader::open(recording);
    ASSERT_TRUE(reader) << reader.error().description();
    const RecordingFacts facts = recordingFacts(**reader);
    const ExportSource source{bundleFolder(), Project{}};
    const auto mixed = [&](std::vector<std::optional<RecordingFacts>> handed) {
        TimelineSoundRequest request{{recordingClip(3, 0)}, {3.0}, {},
                                     [&source](const std::optional<std::string>& relative) { return source.mediaPath(relative); },
                                     {}, true, {}};
        request.videoClipFacts = std::move(handed);
        std::pair<std::vector<float>, bool> out;
        auto sound = TimelineSound::open(std::move(request), 0, [] { return false; });
        EXPECT_TRUE(sound) << sound.error().message();
        if (!sound)
            return out;
        for (;;) {
            auto block = (*sound)->read(4800);
            EXPECT_TRUE(block) << block.error().message();
            if (!block || !*block)
                break;
            out.first.insert(out.first.end(), (*block)->begin(), (*block)->end());
        }
        out.second = (*sound)->heard();
        return out;
    };
    const auto [asked, heardAsked] = mixed({});
    ASSERT_TRUE(heardAsked);
    ASSERT_EQ(asked.size(), static_cast<std::size_t>(3 * kTimelineSoundRate * 2));
    const auto [handed, heardHanded] = mixed({facts});
    EXPECT_TRUE(heardHanded);
    EXPECT_EQ(handed, asked);
    const auto [silent, heardSilent] = mixed({RecordingFacts{facts.duration, false, {}}});
    EXPECT_FALSE(heardSilent);
    EXPECT_EQ(silent.size(), asked.size()) << "as long as the picture";
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float s) { return s == 0; }));
}
