/*
 * Checks the export's sound mix by making small recordings with ffmpeg, running muxAudioMix on
 * them and measuring the finished file. Known tones stand for the system sound and the microphone,
 * so the strength of one frequency in a time window shows how loud that source ended up. The mix
 * is decoded to low-rate mono for those measurements, while stream layout and codecs are read by
 * probing the movie. Picture packets are compared by checksum, since muxing must copy them
 * untouched. The last checks cover recordings without sound and a cancelled run.
 */
#include "Export/AudioMixer.h"

#include "Platform/Media/MediaReader.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

namespace {

// Both tones, 440 Hz and 1 kHz, lie well below the 4 kHz limit of this rate, so little data is
// enough to measure them.
constexpr int kRate = 8000;

// The mixed track as mono 8 kHz through the project's reader.
std::vector<float> mixedAudio(const std::filesystem::path& movie)
{
    std::vector<float> samples;
    auto reader = MediaReader::open(movie);
    if (!reader || !(*reader)->setAudioOutput({kRate, 1}))
        return samples;
    // A read error and the end of the track both end the loop. A failure thus gives few or no
    // samples, which the level and length checks then catch.
    while (auto chunk = (*reader)->readAudio()) {
        if (!*chunk)
            break;
        samples.insert(samples.end(), (*chunk)->samples.begin(), (*chunk)->samples.end());
    }
    return samples;
}

// Amplitude of the `frequency` component over from … to seconds (Goertzel).
double toneLevel(const std::vector<float>& samples, double frequency, double from, double to)
{
    const auto a = static_cast<std::size_t>(from * kRate);
    const auto b = std::min(samples.size(), static_cast<std::size_t>(to * kRate));
    // A window starting past the end of the samples counts as silence, which also keeps the
    // division below from being by zero.
    if (b <= a)
        return 0;
    // Summing against both cosine and sine makes the result independent of the tone's phase. A
    // sine of amplitude 0.5 over N samples adds up to about 0.5 * N / 2, and the factor 2 / N
    // turns that back into 0.5.
    double re = 0, im = 0;
    for (std::size_t i = a; i < b; ++i) {
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / kRate;
        re += samples[i] * std::cos(phase);
        im += samples[i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(b - a);
}

// Hashes the encoded video packets without decoding them, so the same picture stream gives the
// same value in an MP4 and in a QuickTime file.
std::string videoChecksum(const std::filesystem::path& movie)
{
    return toolOutput({"ffmpeg", "-v", "error", "-i", movie.string(), "-map", "0:v", "-c", "copy", "-f", "md5", "-"})
        .value_or("no checksum");
}

struct Recording {
    std::filesystem::path videoOnly;
    std::filesystem::path recording;
};

// 4 s: a 440 Hz tone on the system track throughout, a 1 kHz tone on the microphone from
// 1.5 s to 3 s.
Recording makeRecording(const TempDir& dir)
{
    Recording r{dir / "video-only.mov", dir / "recording.mov"};
    EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=30:d=4", "-c:v", "libx264", "-preset",
                           "ultrafast", r.videoOnly.string()}));
    // The map order puts the system sound before the microphone, and the mixer has only that order
    // to tell them apart by here. The commas inside between() are escaped so that ffmpeg does not
    // read them as filter separators.
    EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=30:d=4", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=48000:duration=4", "-f", "lavfi", "-i",
                           "aevalsrc=0.5*sin(2*PI*1000*t)*between(t\\,1.5\\,3):s=48000:d=4", "-map", "0:v", "-map",
                           "1:a", "-map", "2:a", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "pcm_f32le",
                           r.recording.string()}));
    return r;
}

} // namespace

TEST(AudioMixer, SystemAudioDucksWhileTheMicrophoneSpeaks)
{
    TempDir dir;
    const Recording r = makeRecording(dir);
    const struct {
        std::string name;
        AudioConfig audio;
        ExportConfiguration::Container container;
        std::string extension;
        // A ratio cancels out the system volume: with volume 2.0 and no ducking both windows are
        // twice as loud, and the ratio stays 1.0.
        double duckedRatio;   // 440 Hz level during speech ÷ before it
        // The microphone tone has amplitude 0.5, so volume 1.0 gives 0.5 and volume 0.5 gives
        // 0.25.
        double micLevel;      // 1 kHz level during speech
        double sourceStart = 0;   // the picture shows the recording from here on
    } cases[] = {
        {"ducking", {1.0, 1.0, true, false}, ExportConfiguration::Container::mp4, ".mp4", 0.25, 0.5},
        {"ducking and a cleaned microphone", {1.0, 1.0, true, true}, ExportConfiguration::Container::mov, ".mov",
         0.25, 0.5},
        {"no ducking, louder system audio, quiet microphone", {2.0, 0.5, false, false},
         ExportConfiguration::Container::mp4, ".mp4", 1.0, 0.25},
        {"trimmed at the start", {1.0, 1.0, true, false}, ExportConfiguration::Container::mp4, ".mp4", 0.25, 0.5, 0.25},
    };
    for (const auto& c : cases) {
        const auto output = dir / ("mixed" + c.extension);
        // The output path is already taken, so the mux has to replace an existing file.
        std::ofstream(output) << "an earlier export";
        ASSERT_TRUE(muxAudioMix({r.videoOnly, r.recording, c.audio, ExportConfiguration::Codec::h264, c.container,
                                 output, c.sourceStart, 4 - c.sourceStart},
                                [] { return false; }))
            << c.name;
        // Trimming moves the sound earlier in the output: with a start of 0.25, speech recorded
        // from 1.5 s is heard from 1.25 s.
        const double shift = c.sourceStart;

        const auto probed = probeMovie(output);
        ASSERT_TRUE(probed) << c.name;
        // Must stop the test on failure, because the checks below index the second stream.
        ASSERT_EQ(probed->streams.size(), 2u) << c.name;
        EXPECT_EQ(probed->streams[1].codecName, "aac") << c.name;
        EXPECT_EQ(probed->streams[1].sampleRate, 48000) << c.name;
        EXPECT_EQ(probed->streams[1].channels, 2) << c.name;
        // Holds for the trimmed case too: the start offset applies to the recording's sound, while
        // the picture file is copied whole.
        EXPECT_EQ(videoChecksum(output), videoChecksum(r.videoOnly)) << c.name << ": the picture is copied";

        const std::vector<float> mix = mixedAudio(output);
        // The windows keep clear of the speech edges at 1.5 s and 3 s, so the ducking's
        // transitions do not blur either level.
        const double before = toneLevel(mix, 440, 0.3 - shift, 1.2 - shift);
        const double during = toneLevel(mix, 440, 1.9 - shift, 2.9 - shift);
        ASSERT_GT(before, 0.05) << c.name;
        // The tolerance grows with the ratio: 0.0325 around 0.25, and 0.07 around 1.0.
        EXPECT_NEAR(during / before, c.duckedRatio, 0.05 * c.duckedRatio + 0.02) << c.name;
        EXPECT_NEAR(toneLevel(mix, 1000, 1.9 - shift, 2.9 - shift), c.micLevel, 0.35 * c.micLevel) << c.name;
        EXPECT_LT(toneLevel(mix, 1000, 0.3 - shift, 1.2 - shift), 0.01) << c.name;
        EXPECT_NEAR(static_cast<double>(mix.size()) / kRate, 4 - shift, 0.05) << c.name;
    }
}

TEST(AudioMixer, ProResKeepsPcmAndSilentRecordingsGiveThePictureAlone)
{
    TempDir dir;
    const Recording r = makeRecording(dir);
    const auto silent = dir / "silent.mov";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=30:d=1", "-c:v", "libx264", "-preset",
                           "ultrafast", silent.string()}));
    const struct {
        std::string name;
        std::filesystem::path recording;
        ExportConfiguration::Codec codec;
        std::vector<std::string> codecs;
    } cases[] = {
        {"ProRes in QuickTime", r.recording, ExportConfiguration::Codec::prores, {"h264", "pcm_f32le"}},
        {"no audio", silent, ExportConfiguration::Codec::h264, {"h264"}},
    };
    // Both cases write to the same path, so the second also replaces the first one's movie.
    for (const auto& c : cases) {
        const auto output = dir / "out.mov";
        ASSERT_TRUE(muxAudioMix({r.videoOnly, c.recording, {1.0, 1.0, false, false}, c.codec,
                                 ExportConfiguration::Container::mov, output},
                                [] { return false; }))
            << c.name;
        const auto probed = probeMovie(output);
        ASSERT_TRUE(probed) << c.name;
        // Comparing the whole list also catches an extra or misplaced stream. In the ProRes case
        // the picture stays h264 because it is copied; the codec choice shows only in the sound,
        // kept as PCM.
        std::vector<std::string> codecs;
        for (const auto& s : probed->streams)
            codecs.push_back(s.codecName);
        EXPECT_EQ(codecs, c.codecs) << c.name;
    }

    // Cancelling from the very first poll must report the cancelled error and leave the file
    // already at the output path as it was.
    const auto output = dir / "cancelled.mp4";
    std::ofstream(output) << "kept";
    const auto cancelled = muxAudioMix({r.videoOnly, r.recording, {1.0, 1.0, true, false},
                                        ExportConfiguration::Codec::h264, ExportConfiguration::Container::mp4, output},
                                       [] { return true; });
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), ExporterError::cancelled());
    std::ifstream kept(output);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "kept");
}
