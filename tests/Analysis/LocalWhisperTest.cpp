#include "Analysis/LocalWhisper.h"

#include "TestSupport/AudioFixtures.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

namespace {

RecognizedSegment segment(double timestamp, double duration, std::string text)
{
    return {std::move(text), timestamp, duration};
}

struct ExpectedCaption {
    std::string text;
    double time;
    double duration;
    std::size_t words;
};

void expectCaptions(const CaptionsTrack& track, const std::vector<ExpectedCaption>& expected)
{
    ASSERT_EQ(track.captions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        const Caption& caption = track.captions[i];
        EXPECT_EQ(caption.text, expected[i].text);
        EXPECT_NEAR(caption.time.seconds, expected[i].time, 1e-9);
        EXPECT_NEAR(caption.duration.seconds, expected[i].duration, 1e-9);
        ASSERT_TRUE(caption.words);
        EXPECT_EQ(caption.words->size(), expected[i].words);
    }
}

// Speech of two sentences with a second of silence before, between and after them.
std::filesystem::path spokenFile(const TempDir& dir)
{
    const auto path = dir / "spoken.wav";
    const auto silence = (dir / "silence.wav").string();
    if (!writeSpokenWav("please open the file and start recording now", dir / "one.wav")
        || !writeSpokenWav("the meeting starts at nine tomorrow morning", dir / "two.wav")
        || !runTool({"sox", "-D", "-r", "16000", "-c", "1", "-n", "-b", "16", silence, "trim", "0", "1"})
        || !runTool({"sox", "-D", silence, (dir / "one.wav").string(), silence, (dir / "two.wav").string(), silence,
                     path.string()}))
        return {};
    return path;
}

}  // namespace

TEST(LocalWhisper, GroupsWordsIntoCaptions)
{
    struct Case { const char* name; std::vector<RecognizedSegment> segments; std::vector<ExpectedCaption> expected; };
    const Case cases[] = {
        {"sentence marks end captions",
         {segment(0.0, 0.4, "Hello"), segment(0.5, 0.4, "world."), segment(1.2, 0.2, "How"), segment(1.5, 0.2, "are"),
          segment(1.8, 0.3, "you?")},
         {{"Hello world.", 0.0, 0.9, 2}, {"How are you?", 1.2, 0.9, 3}}},
        {"a run without marks is cut after the word that reaches 5 s",
         {segment(1.0, 1.0, "one"), segment(3.0, 1.0, "two"), segment(5.5, 0.6, "three"), segment(6.2, 0.5, "four")},
         {{"one two three", 1.0, 5.1, 3}, {"four", 6.2, 0.5, 1}}},
        {"a word of zero length lasts 0.05 s and its caption 0.25 s",
         {segment(2.0, 0.0, "Hi")}, {{"Hi", 2.0, 0.25, 1}}},
        {"a blank caption is dropped and its words do not carry over",
         {segment(0.0, 0.2, " "), segment(4.9, 0.2, ""), segment(6.0, 0.5, "Next")},
         {{"Next", 6.0, 0.5, 1}}},
        {"an exclamation mark ends a caption", {segment(0, 0.5, "Stop!"), segment(1, 0.5, "Go")},
         {{"Stop!", 0.0, 0.5, 1}, {"Go", 1.0, 0.5, 1}}},
        {"no words, no captions", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CaptionsTrack track = LocalWhisper::buildCaptionsTrack(c.segments);
        EXPECT_EQ(track.style, CaptionsStyle::standard());
        expectCaptions(track, c.expected);
    }
    const CaptionsTrack track = LocalWhisper::buildCaptionsTrack({segment(2.0, 0.0, "Hi")});
    ASSERT_EQ(track.captions.size(), 1u);
    EXPECT_NEAR((*track.captions[0].words)[0].duration.seconds, 0.05, 1e-12);
}

TEST(LocalWhisper, TranscribesSpokenSentencesIntoTimedCaptions)
{
    const TempDir dir;
    const auto file = spokenFile(dir);
    ASSERT_FALSE(file.empty());
    const auto track = LocalWhisper::shared().transcribe(file, "en-US").result();
    ASSERT_TRUE(track) << track.error().message();

    std::string recognised;
    double previousStart = -1;
    std::vector<CaptionWord> words;
    for (const Caption& caption : track->captions) {
        ASSERT_TRUE(caption.words);
        ASSERT_FALSE(caption.words->empty());
        EXPECT_EQ(caption.time, caption.words->front().start);
        for (const CaptionWord& word : *caption.words) {
            recognised += (recognised.empty() ? "" : " ") + word.text;
            EXPECT_GT(word.start.seconds, previousStart) << word.text;
            previousStart = word.start.seconds;
            words.push_back(word);
        }
    }
    EXPECT_LE(wordErrorRate("please open the file and start recording now the meeting starts at nine tomorrow morning",
                            recognised),
              0.25)
        << recognised;
    ASSERT_FALSE(words.empty());
    // Spoken between 1 s and the last second of silence.
    const double total = static_cast<double>(readSamples16kMono(file).size()) / 16000;
    EXPECT_GE(words.front().start.seconds, 1.0);
    EXPECT_LE(words.back().endTime().seconds, total - 0.9);
    // About 6.5 s of speech: the 5 s rule splits it, after the first word to reach 5 s.
    ASSERT_GE(track->captions.size(), 2u);
    const Caption& first = track->captions.front();
    EXPECT_GE(first.words->back().endTime().seconds - first.time.seconds, 5.0);
    EXPECT_LT((*first.words)[first.words->size() - 2].endTime().seconds - first.time.seconds, 5.0);
}

TEST(LocalWhisper, AFileIsHeardTheSameWhateverWasHeardBefore)
{
    const TempDir dir;
    const auto file = spokenFile(dir);
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(writeToneGapTone(dir / "tone.wav", 3.0, 2.0));
    LocalWhisper whisper;
    const auto first = whisper.transcribe(file, "en").result();
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_FALSE(first->captions.empty());
    // The recogniser adapts to what it hears; a tone and a silence must not carry over.
    ASSERT_TRUE(whisper.transcribe(dir / "tone.wav", "en").result());
    const auto again = whisper.transcribe(file, "en").result();
    ASSERT_TRUE(again) << again.error().message();
    ASSERT_EQ(again->captions.size(), first->captions.size());
    for (std::size_t i = 0; i < first->captions.size(); ++i) {
        EXPECT_EQ(again->captions[i].text, first->captions[i].text);
        EXPECT_EQ(again->captions[i].words, first->captions[i].words);
    }
}

TEST(LocalWhisper, FailuresTheCallerCanShow)
{
    const TempDir dir;
    {
        std::ofstream text(dir / "notes.wav");
        text << "these are not samples";
    }
    ASSERT_TRUE(writeSpokenWav("please open the file", dir / "speech.wav"));
    LocalWhisper withoutModel(SpeechModel{dir / "none", dir / "none.lm.bin", dir / "none.dict", "en"});
    LocalWhisper impatient(SpeechModel::installed(), TranscriptionTimeLimit{std::chrono::milliseconds(0), 0.0});

    struct Case { const char* name; LocalWhisper& whisper; std::filesystem::path file; std::optional<std::string> language; std::string message; };
    const Case cases[] = {
        {"model not installed", withoutModel, dir / "speech.wav", std::nullopt,
         "On-device speech recognition is not available on this system."},
        {"no model for the language", LocalWhisper::shared(), dir / "speech.wav", "de-DE",
         "On-device speech recognition is not available on this system."},
        {"missing file", LocalWhisper::shared(), dir / "none.wav", "en", "Transcription failed: " + (dir / "none.wav").string() + ": No such file"},
        {"not audio", LocalWhisper::shared(), dir / "notes.wav", "en", "Transcription failed: " + (dir / "notes.wav").string() + ": "},
        {"over the time limit", impatient, dir / "speech.wav", "en", "Transcription failed: the recognizer did not finish within "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto track = c.whisper.transcribe(c.file, c.language).result();
        ASSERT_FALSE(track);
        EXPECT_EQ(track.error().message().rfind(c.message, 0), 0u) << track.error().message();
    }
}

TEST(LocalWhisper, ATranscriptionCanBeCancelled)
{
    const TempDir dir;
    const auto file = spokenFile(dir);
    ASSERT_FALSE(file.empty());

    std::stop_source before;
    before.request_stop();
    const auto stoppedBefore = LocalWhisper::shared().transcribe(file, "en", before.get_token()).result();
    ASSERT_FALSE(stoppedBefore);
    EXPECT_EQ(stoppedBefore.error().message(), "Transcription cancelled.");

    // "During": the stop is requested once the recogniser has heard a second, from the
    // transcribing thread itself, so the run is certainly under way and not yet over.
    std::stop_source during;
    const auto stoppedDuring = LocalWhisper::shared()
                                   .transcribe(file, "en", during.get_token(),
                                               [&during](double seconds) {
                                                   if (seconds >= 1.0)
                                                       during.request_stop();
                                               })
                                   .result();
    ASSERT_FALSE(stoppedDuring);
    EXPECT_EQ(stoppedDuring.error().code, LocalWhisperError::Code::cancelled);

    // The recogniser is left ready for the next transcription.
    const auto next = LocalWhisper::shared().transcribe(file, "en").result();
    ASSERT_TRUE(next) << next.error().message();
    EXPECT_FALSE(next->captions.empty());
}
