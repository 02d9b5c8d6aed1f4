/*
 * Checks that sound becomes timed captions, from the grouping of single words to whole runs on
 * synthesised speech. buildCaptionsTrack and captionsOfVoices get hand-made segments, so their
 * rules are tested without audio. The other tests write sound files to a temporary folder, call
 * transcribe and wait for its result, judging the words by error rate and time because recognition
 * is not exact. Callbacks passed to transcribe are called while it runs, and tests use them to
 * stop it, hold it up or record progress. Several tests use LocalWhisper::shared(), so a cancelled
 * run must leave it fit for the next one.
 */
#include "Analysis/LocalWhisper.h"

#include "TestSupport/AudioFixtures.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>

namespace {

// Takes the time first so that the tables read in time order; the struct itself starts with the
// text.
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

// The size check comes first because the loop indexes both lists. A failed ASSERT leaves this
// helper but not the calling test, so a table goes on with its next row.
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
    // The same second of silence is used three times, before, between and after the sentences. -D
    // turns off sox's dithering, which keeps the silence at exact zeros and the file the same on
    // each run. If a step fails the path comes back empty, which callers must check before they
    // transcribe.
    if (!writeSpokenWav("please open the file and start recording now", dir / "one.wav")
        || !writeSpokenWav("the meeting starts at nine tomorrow morning", dir / "two.wav")
        || !runTool({"sox", "-D", "-r", "16000", "-c", "1", "-n", "-b", "16", silence, "trim", "0", "1"})
        || !runTool({"sox", "-D", silence, (dir / "one.wav").string(), silence, (dir / "two.wav").string(), silence,
                     path.string()}))
        return {};
    return path;
}

// The recognised words of `track` that start inside `stretch` (give or take `slack`), joined.
std::string wordsIn(const CaptionsTrack& track, const SpokenStretch& stretch, double slack)
{
    // A word counts by its start alone, with both ends included, so one that begins inside the
    // stretch and runs past its end is still taken. Captions without words add nothing.
    std::string text;
    for (const Caption& caption : track.captions)
        for (const CaptionWord& word : caption.words.value_or(std::vector<CaptionWord>{}))
            if (word.start.seconds >= stretch.start - slack && word.start.seconds <= stretch.end + slack)
                text += (text.empty() ? "" : " ") + word.text;
    return text;
}

std::string allWords(const CaptionsTrack& track)
{
    // The upper bound of 1e9 s lies far beyond the fixtures' length, so no word is filtered out at
    // the end.
    return wordsIn(track, SpokenStretch{{}, 0, 1e9}, 0);
}

}  // namespace

// Times are seconds from the start of the sound. In the second row "two" ends 3 s after the
// caption began and "three" ends at 6.1, which is 5.1 s after it, so the cut falls behind "three"
// and "four" stands alone. In the blank row the empty word ends at 5.1, past the 5 s limit, which
// closes a caption with no visible text; that one is dropped and "Next" begins its own caption at
// 6.0 instead of at 0.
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
    // expectCaptions compares the captions' durations but not the words', so the 0.05 s minimum of
    // a word is checked here.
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
    // By the usual measure, errors divided by the words of the reference, these 15 words allow
    // three mistakes: 3/15 is 0.2, while 4/15 is about 0.27.
    EXPECT_LE(wordErrorRate("please open the file and start recording now the meeting starts at nine tomorrow morning",
                            recognised),
              0.25)
        << recognised;
    ASSERT_FALSE(words.empty());
    // Spoken between 1 s and the last second of silence.
    const double total = static_cast<double>(readSamples16kMono(file).size()) / 16000;
    EXPECT_GE(words.front().start.seconds, 1.0);
    // The file ends in one second of silence; subtracting 0.9 leaves 0.1 s of room for a last word
    // whose end is placed slightly late.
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
    // An instance of its own, because the shared one may already have heard other tests' files and
    // the first run has to start from a fresh recogniser.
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
        // Compares the words themselves, times included and without tolerance, so a small drift
        // left over from the tone would show even where the text is the same.
        EXPECT_EQ(again->captions[i].words, first->captions[i].words);
    }
}

TEST(LocalWhisper, FailuresTheCallerCanShow)
{
    const TempDir dir;
    {
        // The inner block closes the stream, so the text is on disk before the file is
        // transcribed.
        std::ofstream text(dir / "notes.wav");
        text << "these are not samples";
    }
    ASSERT_TRUE(writeSpokenWav("please open the file", dir / "speech.wav"));
    // The speech file is good in the rows that use this instance or ask for German, so their
    // message can come from the model alone.
    LocalWhisper withoutModel(SpeechModel{dir / "none", dir / "none.lm.bin", dir / "none.dict", "en"});

    struct Case { const char* name; LocalWhisper& whisper; std::filesystem::path file; std::optional<std::string> language; std::string message; };
    const Case cases[] = {
        {"model not installed", withoutModel, dir / "speech.wav", std::nullopt,
         "On-device speech recognition is not available on this system."},
        {"no model for the language", LocalWhisper::shared(), dir / "speech.wav", "de-DE",
         "On-device speech recognition is not available on this system."},
        {"missing file", LocalWhisper::shared(), dir / "none.wav", "en", "Transcription failed: " + (dir / "none.wav").string() + ": No such file"},
        {"not audio", LocalWhisper::shared(), dir / "notes.wav", "en", "Transcription failed: " + (dir / "notes.wav").string() + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto track = c.whisper.transcribe(c.file, c.language).result();
        ASSERT_FALSE(track);
        // rfind with position 0 looks for the message at the very start, which makes this a prefix
        // test. What follows the file name is left open for the text that is not audio, since the
        // decoder words that part.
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

// No clock ends a run: one held up mid-way (as a busy machine holds it) still finishes with
// its words, however long the hold lasts.
TEST(LocalWhisper, ARunHeldUpMidwayFinishesWithItsWords)
{
    const TempDir dir;
    const auto file = spokenFile(dir);
    ASSERT_FALSE(file.empty());
    // Two signals join the threads: heldPromise tells the test that the callback has been entered,
    // and letGo lets the callback return. A promise can be set only once and the callback is
    // called repeatedly, so `first` lets just the first call through to set_value and wait; later
    // calls return at once.
    std::promise<void> heldPromise;
    std::future<void> held = heldPromise.get_future();
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    std::atomic<bool> first{true};
    QFuture<Result<CaptionsTrack, LocalWhisperError>> running =
        LocalWhisper::shared().transcribe(file, "en", {}, [&](double) {
            if (first.exchange(false)) {
                heldPromise.set_value();
                released.wait();
            }
        });
    held.wait();
    // An EXPECT and not an ASSERT, because leaving the test here would destroy the promises and
    // the flag while the callback still refers to them. The hold has to be released and the result
    // awaited first.
    EXPECT_FALSE(running.isFinished()) << "the run is under way";
    letGo.set_value();
    const auto track = running.result();
    ASSERT_TRUE(track) << track.error().message();
    EXPECT_FALSE(track->captions.empty());
}

TEST(LocalWhisper, PiecesHeardSideBySideGiveTheWordsOfOneRecogniser)
{
    const TempDir dir;
    const auto file = spokenFile(dir);
    ASSERT_FALSE(file.empty());
    const std::string reference = "please open the file and start recording now the meeting starts at nine tomorrow morning";
    auto wordsOf = [](const CaptionsTrack& track) {
        std::vector<CaptionWord> words;
        for (const Caption& caption : track.captions)
            words.insert(words.end(), caption.words->begin(), caption.words->end());
        return words;
    };

    // The whole file by one recogniser, then in pieces of at most 3 s by one and by four.
    LocalWhisper whole(SpeechModel::installed(), TranscriptionPieces{1e9, 1});
    // The two numbers are the longest piece in seconds and how many recognisers may work at once.
    // Keeping 3.0 in both leaves the number of recognisers as the sole difference.
    LocalWhisper piecesOnOne(SpeechModel::installed(), TranscriptionPieces{3.0, 1});
    LocalWhisper piecesOnFour(SpeechModel::installed(), TranscriptionPieces{3.0, 4});
    const auto ofWhole = whole.transcribe(file, "en").result();
    const auto onOne = piecesOnOne.transcribe(file, "en").result();
    const auto onFour = piecesOnFour.transcribe(file, "en").result();
    ASSERT_TRUE(ofWhole && onOne && onFour);
    const double wholeError = wordErrorRate(reference, allWords(*ofWhole));
    EXPECT_LE(wholeError, 0.25) << allWords(*ofWhole);
    // Cutting the file may cost some accuracy at the joins, so the pieces are held to the same
    // limit as the whole file and not to its exact words.
    EXPECT_LE(wordErrorRate(reference, allWords(*onOne)), std::max(wholeError, 0.25)) << allWords(*onOne);

    // Which recogniser hears a piece changes nothing; words stay in time order.
    const std::vector<CaptionWord> one = wordsOf(*onOne);
    // Equality covers text and times. It would fail if a recogniser carried something over from
    // one piece to the next, as with four of them the pieces are shared out differently.
    EXPECT_EQ(wordsOf(*onFour), one);
    for (std::size_t i = 1; i < one.size(); ++i)
        EXPECT_GT(one[i].start.seconds, one[i - 1].start.seconds) << one[i].text;
    ASSERT_FALSE(one.empty());
    EXPECT_GE(one.front().start.seconds, 1.0);
}

TEST(LocalWhisper, ACancelStopsEveryPiece)
{
    const TempDir dir;
    const auto file = spokenFile(dir);
    ASSERT_FALSE(file.empty());
    const double seconds = static_cast<double>(readSamples16kMono(file).size()) / 16000;

    // One recogniser shows the stop within a sequence of pieces, three show it reaching
    // recognisers that work at the same time.
    for (unsigned recognizers : {1u, 3u}) {
        SCOPED_TRACE(recognizers);
        LocalWhisper whisper(SpeechModel::installed(), TranscriptionPieces{2.0, recognizers});
        // The stop is asked at the first chunk heard: after it each recogniser feeds at most
        // the chunk it was feeding, and no piece is begun.
        std::stop_source stop;
        std::atomic<int> reports{0};
        double lastHeard = 0;
        const auto result = whisper
                                .transcribe(file, "en", stop.get_token(),
                                            [&](double heard) {
                                                ++reports;
                                                lastHeard = heard;
                                                stop.request_stop();
                                            })
                                .result();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, LocalWhisperError::Code::cancelled);
        // The first report asks for the stop, and each other recogniser may still report the chunk
        // it had in hand. That makes one report at most with one recogniser and three with three.
        EXPECT_LE(reports.load(), static_cast<int>(recognizers));
        EXPECT_LT(lastHeard, seconds / 2);

        // The recognisers are left ready for the next transcription.
        const auto next = whisper.transcribe(file, "en").result();
        ASSERT_TRUE(next) << next.error().message();
        EXPECT_FALSE(next->captions.empty());
    }
}

// The stop comes from the progress report of the first piece heard whole: no other piece is
// begun after it, the pieces under way end at their next chunk, and no report follows.
TEST(LocalWhisper, AStopAfterTheFirstPieceBeginsNoOtherPiece)
{
    const TempDir dir;
    const auto file = spokenFile(dir);
    ASSERT_FALSE(file.empty());
    const double seconds = static_cast<double>(readSamples16kMono(file).size()) / 16000;
    constexpr double kMaxPiece = 2.0;
    // A chunk of 4096 samples at 16000 a second lasts 0.256 s; it is the finest step at which a
    // stop can take effect.
    constexpr double kChunkSeconds = 4096.0 / 16000;

    for (unsigned recognizers : {1u, 3u}) {
        SCOPED_TRACE(recognizers);
        LocalWhisper whisper(SpeechModel::installed(), TranscriptionPieces{kMaxPiece, recognizers});
        std::stop_source stop;
        std::vector<double> reports;
        double heard = 0;
        // Starts below zero so that it cannot be mistaken for a real amount. The size check on
        // `reports` further down ensures it has been set before it is used.
        double heardAtStop = -1;
        // Both are told under one lock, one thread at a time.
        const auto result = whisper
                                .transcribe(
                                    file, "en", stop.get_token(), [&](double fed) { heard = fed; },
                                    [&](double fraction) {
                                        reports.push_back(fraction);
                                        heardAtStop = heard;
                                        stop.request_stop();
                                    })
                                .result();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, LocalWhisperError::Code::cancelled);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_GT(reports[0], 0.0);
        EXPECT_LE(reports[0], kMaxPiece / seconds + 0.01);
        // At most the chunk each other recogniser was feeding when the stop came.
        EXPECT_LE(heard - heardAtStop, (recognizers - 1) * kChunkSeconds + 1e-9);
        // With three recognisers each may have heard one full piece, and two may add a chunk: 3 *
        // 2.0 + 2 * 0.256 = 6.512 s. With one recogniser the second term is zero, so the stop must
        // fall exactly at the end of its first piece.
        EXPECT_LE(heard, recognizers * kMaxPiece + (recognizers - 1) * kChunkSeconds + 1e-9);
        // With one recogniser nothing else is being heard, so the reported fraction times the
        // file's length must match the seconds fed so far. With three, `heard` also counts the
        // unfinished pieces and the two would differ.
        if (recognizers == 1) {
            EXPECT_NEAR(heardAtStop, reports[0] * seconds, 0.05);
        }
    }
}

// Pieces may finish out of order, yet the share must not go back, which is_sorted checks while
// allowing equal neighbours. The last value must come close to 1, so the silent parts of the file
// have to be counted as well.
TEST(LocalWhisper, ReportsTheShareOfPiecesHeardWholeUpToAll)
{
    const TempDir dir;
    const auto file = spokenFile(dir);
    ASSERT_FALSE(file.empty());
    LocalWhisper whisper(SpeechModel::installed(), TranscriptionPieces{2.0, 3});
    std::vector<double> reports;
    const auto result = whisper.transcribe(file, "en", {}, {}, [&](double fraction) { reports.push_back(fraction); }).result();
    ASSERT_TRUE(result) << result.error().message();
    ASSERT_GE(reports.size(), 3u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_GT(reports.front(), 0.0);
    EXPECT_NEAR(reports.back(), 1.0, 0.01);
}

// The first voice has priority and the second fills its gaps. In the overlap row "nine" runs from
// 1.4 to 1.7 and meets "please", which ends at 1.5, so it is dropped; "now" starts at 2.2, after
// "stop" ends at 2.1, and stays. It still gets its own caption, as a change of voice ends the one
// before. In the pause row that splits the first voice's words too: "file" at 6.0 does not rejoin
// "open the".
TEST(LocalWhisper, MergesVoicesByTimeWithoutOverlapOrMixedCaptions)
{
    using Voices = std::vector<std::vector<RecognizedSegment>>;
    struct Case { const char* name; Voices voices; std::vector<ExpectedCaption> expected; };
    const Case cases[] = {
        {"no voice", {}, {}},
        {"one voice is grouped as one track", {{segment(1.0, 0.4, "Hello"), segment(1.5, 0.4, "world.")}},
         {{"Hello world.", 1.0, 0.9, 2}}},
        {"the second voice fills the first one's pause and ends its caption",
         {{segment(1.0, 0.4, "open"), segment(1.5, 0.4, "the"), segment(6.0, 0.4, "file")},
          {segment(3.0, 0.5, "meeting"), segment(3.6, 0.5, "starts")}},
         {{"open the", 1.0, 0.9, 2}, {"meeting starts", 3.0, 1.1, 2}, {"file", 6.0, 0.4, 1}}},
        {"a word of the second voice overlapping the first voice's word is dropped",
         {{segment(1.0, 0.5, "please"), segment(1.6, 0.5, "stop")}, {segment(1.4, 0.3, "nine"), segment(2.2, 0.4, "now")}},
         {{"please stop", 1.0, 1.1, 2}, {"now", 2.2, 0.4, 1}}},
        {"only the second voice", {{}, {segment(2.0, 0.5, "tomorrow")}}, {{"tomorrow", 2.0, 0.5, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CaptionsTrack track = LocalWhisper::captionsOfVoices(c.voices);
        EXPECT_EQ(track.style, CaptionsStyle::standard());
        expectCaptions(track, c.expected);
    }
}

// The microphone and the system audio speak at once: each track is heard on its own, the
// system audio only where the microphone is silent, so neither sentence is garbled by the other.
TEST(LocalWhisper, TwoVoicesAtOnceAreHeardTrackByTrack)
{
    using S = SoundStretch;
    const TempDir dir;
    const std::string voice = "please open the file and start recording now";
    const std::string under = "hello this is a test";
    const std::string after = "the meeting starts at nine tomorrow morning";
    // The system audio's stretches come first and the microphone's second. Both begin with a
    // second of silence, so the short sentence `under` starts together with the microphone's
    // longer one and is covered by it, while three more seconds of silence move `after` clear of
    // it.
    const auto recorded = writeRecordingMovie(dir / "recording.mov",
                                              {S::silence(1.0), S::speech(under, "slt"), S::silence(3.0),
                                               S::speech(after, "slt"), S::silence(1.0)},
                                              {S::silence(1.0), S::speech(voice, "kal16"), S::silence(1.0)});
    ASSERT_TRUE(recorded);
    const SpokenStretch& microphone = recorded->microphone.at(0);
    const SpokenStretch& talkedOver = recorded->systemAudio.at(0);
    const SpokenStretch& alone = recorded->systemAudio.at(1);
    // The premise: the system audio's first sentence lies under the microphone's voice, and
    // its second one starts well after the voice has ended.
    ASSERT_LT(talkedOver.end, microphone.end);
    ASSERT_GT(alone.start, microphone.end + 1.0);

    const auto track = LocalWhisper::shared().transcribe(dir / "recording.mov", "en-US").result();
    ASSERT_TRUE(track) << track.error().message();
    const std::string all = allWords(*track);
    constexpr double kSlack = 0.3;
    const std::string fromMicrophone = wordsIn(*track, microphone, kSlack);
    const std::string fromSystemAudio = wordsIn(*track, alone, kSlack);
    EXPECT_LE(wordErrorRate(voice, fromMicrophone), 0.25) << all;
    // Seven words in this sentence allow one mistake, as 1/7 is about 0.14 and 2/7 about 0.29; the
    // microphone's eight words allow two.
    EXPECT_LE(wordErrorRate(after, fromSystemAudio), 0.25) << all;
    // Nothing else was heard: every word belongs to one of the two sentences' stretches.
    EXPECT_EQ(all, fromMicrophone + (fromMicrophone.empty() || fromSystemAudio.empty() ? "" : " ") + fromSystemAudio);
    // A caption holds one voice.
    for (const Caption& caption : track->captions) {
        SCOPED_TRACE(caption.text);
        ASSERT_TRUE(caption.words);
        // The start of the system audio's second sentence, less the slack, divides the two voices
        // in time. The caption's own start decides its side, and its words must all lie on the
        // same one.
        const bool spokenByMicrophone = caption.time.seconds < alone.start - kSlack;
        for (const CaptionWord& word : *caption.words)
            EXPECT_EQ(word.start.seconds < alone.start - kSlack, spokenByMicrophone) << word.text;
    }
}

// A recording with one voice is heard as it always was, whether its system audio track is
// missing or holds nothing.
TEST(LocalWhisper, ARecordingWithOneVoiceIsHeardAsBefore)
{
    using S = SoundStretch;
    const TempDir dir;
    const std::string voice = "please open the file and start recording now";
    const std::vector<SoundStretch> speech{S::silence(1.0), S::speech(voice, "kal16"), S::silence(1.0)};
    const auto oneTrack = writeSpeechMovie(dir / "one.mov", speech);
    // The system audio here is a real track of five silent seconds, so this run has two tracks to
    // deal with, while the first movie is written from the speech alone.
    const auto silentSystem = writeRecordingMovie(dir / "two.mov", {S::silence(5.0)}, speech);
    ASSERT_TRUE(oneTrack && silentSystem);

    const auto heard = LocalWhisper::shared().transcribe(dir / "one.mov", "en-US").result();
    ASSERT_TRUE(heard) << heard.error().message();
    EXPECT_LE(wordErrorRate(voice, allWords(*heard)), 0.25) << allWords(*heard);
    const auto withSilentSystem = LocalWhisper::shared().transcribe(dir / "two.mov", "en-US").result();
    ASSERT_TRUE(withSilentSystem) << withSilentSystem.error().message();
    EXPECT_LE(wordErrorRate(voice, allWords(*withSilentSystem)), 0.25) << allWords(*withSilentSystem);
    ASSERT_FALSE(heard->captions.empty());
    ASSERT_FALSE(withSilentSystem->captions.empty());
    // The words are judged by error rate in both runs, so this compares the timing: an empty
    // second track must not shift the captions by more than 0.1 s.
    EXPECT_NEAR(withSilentSystem->captions.front().time.seconds, heard->captions.front().time.seconds, 0.1);
}
