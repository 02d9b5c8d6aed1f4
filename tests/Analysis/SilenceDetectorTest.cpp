/*
 * Checks how silent stretches and spoken filler words in audio become timed regions. Most tests
 * feed the pure steps directly, with window levels, captions, track volumes or region lists, and
 * compare the outcome with literal values through spans(). The others run the detector on files
 * made by sox, ffmpeg and a speech synthesiser, covering the path from file to regions and its
 * errors. Levels come in windows of 0.05 s, which is why nearly all expected silence edges are
 * multiples of that. The tests share no state but the recognizer returned by
 * LocalWhisper::shared().
 */
#include "Analysis/SilenceDetector.h"

#include "Analysis/LocalWhisper.h"
#include "Document/CaptionsTrack.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using Region = SilenceDetector::SilentRegion;
using Silence = SilenceDetector::Silence;
using FillerWord = SilenceDetector::FillerWord;

// A region reduced to what a test can predict. The defaulted equality compares the doubles
// exactly, so values should come through spans(), which rounds them, or be compared field by field
// with a tolerance.
struct Span {
    double start;
    double end;
    SilenceDetector::RegionType type;
    friend bool operator==(const Span&, const Span&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Span. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Span& span, std::ostream* out)
{
    *out << "[" << span.start << ", " << span.end << "] " << SilenceDetector::label(span.type);
}

// Times rounded to 0.1 ms so that k × 0.05 compares exactly.
std::vector<Span> spans(const std::vector<Region>& regions)
{
    // The region ids are dropped, as they differ between regions and cannot be written as expected
    // values. For the rounding, 3 × 0.05 is slightly more than 0.15 in binary; scaled, rounded to
    // 1500 and divided again it equals the literal 0.15.
    std::vector<Span> result;
    for (const Region& region : regions)
        result.push_back({std::round(region.start.seconds * 1e4) / 1e4, std::round(region.end.seconds * 1e4) / 1e4,
                          region.type});
    return result;
}

CaptionWord word(double start, double duration, std::string text)
{
    return {ProjectTime{start}, ProjectTime{duration}, std::move(text)};
}

// Absent words and an empty word list are different inputs here: with std::nullopt the caption's
// own text is examined, with an empty list nothing is. Word times are on the same timeline as the
// caption, not relative to its start.
Caption caption(double time, double duration, std::string text, std::optional<std::vector<CaptionWord>> words)
{
    return {Uuid::random(), ProjectTime{time}, ProjectTime{duration}, std::move(text), std::move(words)};
}

}  // namespace

TEST(SilenceDetector, FindsTheGapBetweenTwoTones)
{
    const TempDir dir;
    ASSERT_TRUE(writeToneGapTone(dir / "tones.wav", 1.0, 1.5));
    // The same audio at another rate, in stereo and compressed: edges within a window.
    ASSERT_TRUE(runFfmpeg({"-i", (dir / "tones.wav").string(), "-ar", "48000", "-ac", "2", "-c:a", "aac",
                           (dir / "tones.m4a").string()}));
    SilenceDetector detector(LocalWhisper::shared());
    struct Case { const char* file; double threshold; double minDuration; std::vector<Span> expected; double tolerance; };
    // The gap is 1.5 s long, so a minimum of 1.5 still keeps it, and 1.55, one window more, drops
    // it. With the threshold at 0.5 the tones count as silent too, and one region covers the whole
    // 3.5 s. The compressed copy may be off by one window of 0.05 s, with 0.001 to spare for
    // rounding.
    const Case cases[] = {
        {"tones.wav", 0.01, 0.3, {{1.0, 2.5, Silence{}}}, 0.0},
        {"tones.wav", 0.01, 1.5, {{1.0, 2.5, Silence{}}}, 0.0},
        {"tones.wav", 0.01, 1.55, {}, 0.0},
        {"tones.wav", 0.0, 0.0, {}, 0.0},          // no level is below 0
        {"tones.wav", 0.5, 0.3, {{0.0, 3.5, Silence{}}}, 0.0},   // the tones' level is about 0.35
        {"tones.m4a", 0.01, 0.3, {{1.0, 2.5, Silence{}}}, 0.051},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.file << " threshold " << c.threshold << " min " << c.minDuration);
        const auto found = detector.detectSilence(dir / c.file, c.threshold, c.minDuration).result();
        ASSERT_TRUE(found) << found.error().message();
        const std::vector<Span> got = spans(*found);
        // The sizes must match before the loop, since it indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].start, c.expected[i].start, c.tolerance);
            EXPECT_NEAR(got[i].end, c.expected[i].end, c.tolerance);
            EXPECT_EQ(got[i].type, c.expected[i].type);
            EXPECT_EQ(SilenceDetector::label(got[i].type), "Silence");
        }
    }
}

TEST(SilenceDetector, AFileItCannotReadIsAnErrorNotSilence)
{
    const TempDir dir;
    {
        // The inner block closes the stream, so the text is on disk before the detector reads it.
        std::ofstream text(dir / "notes.wav");
        text << "these are not samples";
    }
    // This movie gets a video stream only, which makes it readable but without sound, so the error
    // differs from the one for a file that is no media at all.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x64:rate=10", "-t", "0.5", "-c:v", "libx264",
                           (dir / "silent.mov").string()}));
    struct Case { const char* name; std::filesystem::path file; AudioAnalysisError::Code code; };
    const Case cases[] = {
        {"missing", dir / "nothing.wav", AudioAnalysisError::Code::missingFile},
        {"not audio", dir / "notes.wav", AudioAnalysisError::Code::unreadable},
        {"no audio track", dir / "silent.mov", AudioAnalysisError::Code::noAudioTrack},
    };
    SilenceDetector detector(LocalWhisper::shared());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = detector.detectSilence(c.file, 0.01, 0.3).result();
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error().code, c.code);
        // The message must contain the path, so that a user can tell which file failed.
        EXPECT_NE(found.error().message().find(c.file.string()), std::string::npos) << found.error().message();
    }
}

TEST(SilenceDetector, AudioShorterThanAWindowHasNoRegions)
{
    const TempDir dir;
    // At 44100 Hz a 0.05 s window takes 2205 samples, so 2204 is one short of a single window. The
    // -D option turns off sox's dither, which could otherwise add faint noise to the silence.
    ASSERT_TRUE(runTool({"sox", "-D", "-r", "44100", "-c", "1", "-n", "-b", "16", (dir / "short.wav").string(), "trim",
                         "0", "2204s"}));
    SilenceDetector detector(LocalWhisper::shared());
    // With a minimum of 0 the duration filter can drop nothing, so the empty result comes from
    // there being no full window.
    const auto found = detector.detectSilence(dir / "short.wav", 0.01, 0.0).result();
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_TRUE(found->empty());
}

TEST(SilenceDetector, SilentRunsOfWindowLevels)
{
    struct Case { const char* name; std::vector<double> levels; double threshold; double minDuration; std::vector<Span> expected; };
    // Window i covers i × 0.05 to (i + 1) × 0.05 s, and it is silent only if its level is strictly
    // below the threshold. A run is kept when it lasts at least the minimum: four windows make 0.2
    // s and pass, three make 0.15 s and do not. A run that reaches the end of the list is closed
    // there, without a sound after it.
    const Case cases[] = {
        {"silent throughout", {0, 0, 0, 0}, 0.1, 0.2, {{0.0, 0.2, Silence{}}}},
        {"too short throughout", {0, 0, 0}, 0.1, 0.2, {}},
        {"a level equal to the threshold is sound", {0, 0.1, 0, 0.1}, 0.1, 0.0, {{0.0, 0.05, Silence{}}, {0.1, 0.15, Silence{}}}},
        {"min duration 0 keeps one window", {1, 0, 1}, 0.1, 0.0, {{0.05, 0.1, Silence{}}}},
        {"k windows between sounds last k x 0.05 s", {1, 0, 0, 0, 0, 0, 1}, 0.1, 0.25, {{0.05, 0.3, Silence{}}}},
        {"threshold 0 finds nothing", {0, 0, 0}, 0.0, 0.0, {}},
        {"no windows", {}, 0.1, 0.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spans(SilenceDetector::silentRegions(c.levels, c.threshold, c.minDuration)), c.expected);
    }
    // Sound in window 2 splits the levels into runs of two windows each, 0 to 0.1 s and 0.15 to
    // 0.25 s. Each region needs its own id, or two of them could not be told apart.
    const auto regions = SilenceDetector::silentRegions({0, 0, 1, 0, 0}, 0.1, 0.0);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_NE(regions[0].id, regions[1].id);
    EXPECT_NEAR(regions[0].duration(), 0.1, 1e-12);
}

TEST(SilenceDetector, FillerWordsOfATranscript)
{
    using Words = std::vector<CaptionWord>;
    struct Case { const char* name; std::vector<Caption> captions; std::vector<Span> expected; };
    // Matching ignores case and outer punctuation, and the region carries the lower-case pattern.
    // A pair runs from the start of its first word to the end of its second: "You" at 1.0 and
    // "know." at 1.3 lasting 0.3 give 1.0 to 1.6. Without word timings a caption matches only if
    // its whole trimmed text is a filler, and the region then takes the caption's full time, 2.0
    // to 3.5.
    const Case cases[] = {
        {"punctuation trimmed, each word its own region",
         {caption(0, 1, "Um, so", Words{word(0.0, 0.3, "Um,"), word(0.4, 0.2, "so")})},
         {{0.0, 0.3, FillerWord{"um"}}, {0.4, 0.6, FillerWord{"so"}}}},
        {"a pair spans both words and neither matches alone",
         {caption(1, 1, "You know.", Words{word(1.0, 0.2, "You"), word(1.3, 0.3, "know.")})},
         {{1.0, 1.6, FillerWord{"you know"}}}},
        {"kind of only as a pair",
         {caption(0, 2, "a kind of kind", Words{word(0, 0.1, "a"), word(0.2, 0.3, "kind"), word(0.6, 0.1, "of"), word(0.8, 0.2, "kind")})},
         {{0.2, 0.7, FillerWord{"kind of"}}}},
        {"singles first, then pairs; they may overlap",
         {caption(0, 2, "well I mean", Words{word(0, 0.3, "Well"), word(0.4, 0.1, "I"), word(0.6, 0.3, "mean")})},
         {{0.0, 0.3, FillerWord{"well"}}, {0.4, 0.9, FillerWord{"i mean"}}}},
        {"inner punctuation stays", {caption(0, 1, "o.k.", Words{word(0, 0.5, "o.k."), word(0.5, 0.2, "Okay!")})},
         {{0.5, 0.7, FillerWord{"okay"}}}},
        {"a whole caption without word timings", {caption(2, 1.5, "  Okay.\n", std::nullopt)}, {{2.0, 3.5, FillerWord{"okay"}}}},
        {"a longer caption without word timings", {caption(2, 1.5, "Okay then", std::nullopt)}, {}},
        {"a caption with an empty word list", {caption(2, 1.5, "Okay", Words{})}, {}},
        {"captions in order", {caption(0, 1, "so", Words{word(0, 1, "so")}), caption(5, 1, "Like", Words{word(5, 0.5, "Like")})},
         {{0.0, 1.0, FillerWord{"so"}}, {5.0, 5.5, FillerWord{"like"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptionsTrack track{c.captions, CaptionsStyle::standard()};
        EXPECT_EQ(spans(SilenceDetector::fillerRegions(track)), c.expected);
    }
    EXPECT_EQ(SilenceDetector::label(FillerWord{"you know"}), "\"you know\"");
}

TEST(SilenceDetector, RegionsListedByStartSilenceFirstThenShorterFirst)
{
    std::vector<Region> regions;
    // The input is deliberately out of order. Four regions share the start 2.0, so the tie rules
    // decide: type comes before length, which puts the 1.0 s silence ahead of the 0.4 s "uh", and
    // length then orders regions of the same type.
    for (const Span& span : std::vector<Span>{{2.0, 2.6, FillerWord{"um"}},
                                              {2.0, 3.0, Silence{}},
                                              {0.5, 1.5, Silence{}},
                                              {2.0, 2.4, FillerWord{"uh"}},
                                              {2.0, 2.5, Silence{}},
                                              {1.0, 1.2, FillerWord{"so"}}})
        regions.push_back({Uuid::random(), ProjectTime{span.start}, ProjectTime{span.end}, span.type});
    SilenceDetector::sortRegions(regions);
    EXPECT_EQ(spans(regions), (std::vector<Span>{{0.5, 1.5, Silence{}},
                                                 {1.0, 1.2, FillerWord{"so"}},
                                                 {2.0, 2.5, Silence{}},
                                                 {2.0, 3.0, Silence{}},
                                                 {2.0, 2.4, FillerWord{"uh"}},
                                                 {2.0, 2.6, FillerWord{"um"}}}));
}

TEST(SilenceDetector, WordListsAreTheProductsOwn)
{
    // The 14 single words and the 4 pairs below add up to the 18 patterns. A word added to one
    // list alone therefore breaks a count or the membership check.
    EXPECT_EQ(SilenceDetector::fillerPatterns().size(), 18u);
    EXPECT_EQ(SilenceDetector::singleWordFillers().size(), 14u);
    for (const std::string& single : SilenceDetector::singleWordFillers())
        EXPECT_TRUE(SilenceDetector::fillerPatterns().contains(single)) << single;
    for (const char* pair : {"you know", "i mean", "sort of", "kind of"})
        EXPECT_TRUE(SilenceDetector::fillerPatterns().contains(pair)) << pair;
}

TEST(SilenceDetector, FindsSpokenFillersAfterTheSilenceAndFailsWithoutARecognizer)
{
    const TempDir dir;
    ASSERT_TRUE(writeSpokenWav("well please open the file okay", dir / "speech.wav"));
    // One second of pure silence goes in front of the speech. sox joins files only when their rate
    // and channel count agree, so the 16 kHz mono format has to match the spoken file.
    ASSERT_TRUE(runTool({"sox", "-D", "-r", "16000", "-c", "1", "-n", "-b", "16", (dir / "pause.wav").string(), "trim", "0", "1"}));
    ASSERT_TRUE(runTool({"sox", "-D", (dir / "pause.wav").string(), (dir / "speech.wav").string(), (dir / "both.wav").string()}));

    SilenceDetector detector(LocalWhisper::shared());
    SilenceDetector::HeardSound both;
    both.file = dir / "both.wav";
    both.soundOnly = true;
    // The final argument asks for filler words as well as silences, so this call needs the
    // recognizer.
    const auto found = detector.detect(both, 0.002, 0.5, true).result();
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_GE(found->size(), 2u);
    EXPECT_EQ(found->front().type, SilenceDetector::RegionType{Silence{}});
    EXPECT_NEAR(found->front().start.seconds, 0.0, 1e-9);
    std::vector<std::string> fillers;
    // Starts at 1 because each region is compared with the one before it; the first was already
    // checked to be the silence.
    for (std::size_t i = 1; i < found->size(); ++i) {
        EXPECT_LE((*found)[i - 1].start.seconds, (*found)[i].start.seconds);
        if (const auto* filler = std::get_if<FillerWord>(&(*found)[i].type)) {
            fillers.push_back(filler->text);
            // Speech begins after the 1 s pause, so an earlier filler would mean that its time was
            // not measured from the start of the file.
            EXPECT_GE((*found)[i].start.seconds, 1.0);
        }
    }
    // Only presence is required, as the recognizer may report further fillers or pauses between
    // the words.
    EXPECT_NE(std::find(fillers.begin(), fillers.end(), "well"), fillers.end());
    EXPECT_NE(std::find(fillers.begin(), fillers.end(), "okay"), fillers.end());

    // None of these model files exist in the fresh directory, so recognition cannot start.
    LocalWhisper withoutModel(SpeechModel{dir / "none", dir / "none.lm.bin", dir / "none.dict", "en"});
    SilenceDetector blind(withoutModel);
    const auto failed = blind.detectFillerWords(dir / "both.wav").result();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "On-device speech recognition is not available on this system.");
    // When fillers are asked for and recognition is unavailable, the whole call fails instead of
    // returning the silences alone. The same call without fillers succeeds, so finding silence
    // does not depend on a model.
    EXPECT_FALSE(blind.detect(both, 0.002, 0.5, true).result());
    EXPECT_TRUE(blind.detect(both, 0.002, 0.5, false).result());
}

// A recording's system audio plays at its volume, the microphone and any further track at
// the microphone's; a sound clip's tracks all at its one volume. A track at 0 is not heard.
TEST(SilenceDetector, HeardTracksFollowTheAudioTabVolumes)
{
    // The first number is the index of the system audio track, the second that of the microphone,
    // and the list holds further tracks. byName swaps the first two, so a result that relied on
    // position instead of role would fail.
    const AudioTrackRoles recording{0, 1, {2}};
    const AudioTrackRoles byName{1, 0, {}};   // the microphone written first
    const struct {
        const char* name;
        AudioTrackRoles roles;
        double system, microphone;
        bool soundOnly;
        std::vector<HeardTrack> heard;
    } cases[] = {
        {"both inputs", recording, 1.0, 0.5, false, {{0, 1.0}, {1, 0.5}, {2, 0.5}}},
        {"the microphone at 0", recording, 0.8, 0.0, false, {{0, 0.8}}},
        {"the system audio at 0", byName, 0.0, 1.2, false, {{0, 1.2}}},
        {"a sound clip", recording, 0.7, 0.0, true, {{0, 0.7}, {1, 0.7}, {2, 0.7}}},
        {"a sound clip at 0", recording, 0.0, 1.0, true, {}},
        {"no number", recording, std::nan(""), 1.0, false, {{1, 1.0}, {2, 1.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SilenceDetector::HeardSound sound;
        sound.systemAudioVolume = c.system;
        sound.microphoneVolume = c.microphone;
        sound.soundOnly = c.soundOnly;
        EXPECT_EQ(SilenceDetector::heardTracks(sound, c.roles), c.heard);
    }
}

// Levels read from the in point: regions start there, never end past the last window's end
// (the out point), and the minimum holds for what lies in the range.
TEST(SilenceDetector, SilencesFromTheInPointEndAtTheOutPoint)
{
    // Offset from 2.0, windows 0–2 give 2.0 to 2.15 and windows 4–7 give 2.2 to 2.4. Windows 9 and
    // 10 would reach 2.55 but are cut at 2.52, and the minimum is applied after that cut.
    const std::vector<double> levels{0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
    const auto found = SilenceDetector::silentRegionsFrom(levels, 0.5, 0.1, 2.0, 2.52);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_DOUBLE_EQ(found[0].start.seconds, 2.0);
    EXPECT_DOUBLE_EQ(found[0].end.seconds, 2.15);
    EXPECT_DOUBLE_EQ(found[1].start.seconds, 2.2);
    EXPECT_DOUBLE_EQ(found[1].end.seconds, 2.4);
    // The last run (two windows, cut at the out point to 0.07 s) is under the minimum.
    const auto all = SilenceDetector::silentRegionsFrom(levels, 0.5, 0.0, 2.0, 2.52);
    // With no minimum the shortened last run stays, which shows that it was the length that
    // removed it above.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_DOUBLE_EQ(all[2].end.seconds, 2.52);
}
