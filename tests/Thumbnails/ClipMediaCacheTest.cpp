/*
 * Drives the cache against a real 2 s movie in a temporary bundle and checks what it shows, what
 * it stores and how often it decodes. A test sends requests, spins the event loop through a
 * settled spy until the clip is no longer busy, then compares the media in memory, the signals and
 * the files in the thumbnails folder. Making a fresh cache on the same bundle separates what was
 * stored from what was remembered. The first tests need no movie and pin the arithmetic of frames,
 * buckets and ranges; the later ones cover stale or damaged stores, cancelling, and clips that
 * share a source.
 */
#include "Thumbnails/ClipMediaCache.h"

#include "TestSupport/ProjectSamples.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/HeldPool.h"
#include "TestSupport/TempDir.h"
#include "Thumbnails/SourceMediaStore.h"
#include "TestSupport/GuiApplication.h"

#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

using FileTimes = std::map<std::string, fs::file_time_type>;

// Every file of a folder (not below it) with its modification time.
FileTimes filesIn(const fs::path& folder)
{
    FileTimes times;
    // A folder that cannot be opened gives an empty map instead of an exception, so a test can
    // compare a store that was never made.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file())
            times[entry.path().filename().string()] = entry.last_write_time();
    return times;
}

// The map keeps its keys sorted, so the names come in alphabetical order and can be compared with
// a fixed list.
std::vector<std::string> namesOf(const FileTimes& files)
{
    std::vector<std::string> names;
    for (const auto& [name, time] : files)
        names.push_back(name);
    return names;
}

// The non-null frames of a filmstrip, by index.
std::vector<int> madeFrames(const std::vector<QImage>& frames)
{
    // A null image holds the place of a frame not made yet, so the index stays its position in the
    // strip: null, picture, null gives {1}.
    std::vector<int> made;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (!frames[i].isNull())
            made.push_back(static_cast<int>(i));
    return made;
}

// Rewrites the file with other bytes of the same size and gives it back its modification
// time: to the store it is the same movie, and nothing can decode it any more.
void spoilKeepingStamp(const fs::path& file)
{
    const auto time = fs::last_write_time(file);
    const auto size = fs::file_size(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
    // Has to follow the write, which sets a new time; the unnamed stream is closed by the end of
    // its own statement.
    fs::last_write_time(file, time);
}

const QColor kWaveformTint(166, 107, 242);

// Whether the waveform of the 2 s movie draws anything in the column at `seconds`.
bool drawnAt(const QImage& waveform, double seconds)
{
    // Time maps linearly onto columns: 1.5 s in a waveform 800 wide is column 600. The time must
    // stay below 2, which would be one past the last column.
    const int x = static_cast<int>(seconds / 2 * waveform.width());
    for (int y = 0; y < waveform.height(); ++y)
        if (qAlpha(waveform.pixel(x, y)) > 0)
            return true;
    return false;
}

// A bundle folder holding a real 2 s movie with sound, and a clip of it; the cache under test
// is made fresh for each "opening" of the bundle.
class ClipMediaCacheTest : public ::testing::Test {
protected:
    ClipMediaCacheTest()
    {
        ensureGuiApplication();
        fs::create_directories(bundle / "media");
        fs::create_directories(bundle / "thumbnails");
        clip = sampleClip("movie", 0, 0, 2);
        clip.sourceVideoPath = "media/movie.mp4";
        clip.sourceAudioPath.reset();
    }
    // Makes the movie here and not in the constructor, where an ASSERT cannot be used; a failure
    // here also skips the test body.
    void SetUp() override { ASSERT_TRUE(makeFrameIndexMovie(bundle / "media/movie.mp4")); }

    // Taken from the file as it is now, so strip() and wave() name other files once the movie has
    // been replaced. A test that needs the earlier path must keep it beforehand.
    SourceMediaStore::SourceStamp movieStamp(const std::string& path = "media/movie.mp4") const
    {
        return SourceMediaStore::stampOf(bundle, path).value();
    }
    fs::path strip() const { return SourceMediaStore::fileFor(bundle, movieStamp(), SourceMediaStore::Kind::filmstrip); }
    fs::path wave() const { return SourceMediaStore::fileFor(bundle, movieStamp(), SourceMediaStore::Kind::waveform); }
    // The stored filmstrip's frame count; 0 when none is stored.
    int storedFrames() const
    {
        // A stored strip is asked for by the count it should hold, so the counts are tried in
        // turn; 32 lies above the 24 frames that the widest bar gets.
        for (int count = 1; count <= 32; ++count)
            if (SourceMediaStore::readFilmstrip(bundle, movieStamp(), count))
                return count;
        return 0;
    }

    // Asks for the clip's pictures at this width and waits until its runs are over.
    void runAt(double width, const Clip& which)
    {
        // The spy exists before the request, so a settled signal cannot slip by. The loop is
        // needed because the signal may be for another clip, and isBusy() decides for this one.
        // Each wait is limited to 60 s, and a failed ASSERT leaves just this helper, not the test.
        QSignalSpy settled(cache.get(), &ClipMediaCache::settled);
        cache->request(bundle, which, width);
        while (cache->isBusy(which.id))
            ASSERT_TRUE(settled.wait(60000));
    }
    void runAt(double width) { runAt(width, clip); }
    // Stands for opening the bundle again: memory is lost, the stored files stay. Spies and
    // connections on the old cache end with it, so tests set them up after this call.
    void reopen() { cache = std::make_unique<ClipMediaCache>(kWaveformTint); }

    // Declared first because bundle is built from its path, and destroyed last, after the cache
    // that works in the folder.
    TempDir dir;
    fs::path bundle = dir.path() / "Cache.velnorscreen";
    Clip clip;
    std::unique_ptr<ClipMediaCache> cache = std::make_unique<ClipMediaCache>(kWaveformTint);
};

TEST(ClipMediaCacheSizes, FramesAndBucketsFollowTheBarWidth)
{
    struct Case {
        double width;
        int frames;
        int buckets;
    };
    // The rows fit one frame per 80 points, rounded up and held between 3 and 24, and two buckets
    // per point, held between 64 and 8192. So 240.5 points give 4 frames and 481 buckets, and 20
    // points, which would give 1 frame and 40 buckets, are raised to 3 and 64.
    const Case cases[] = {{60, 3, 120},    {240, 3, 480},     {240.5, 4, 481},    {1920, 24, 3840},
                          {4096, 24, 8192}, {4096.5, 24, 8192}, {5000, 24, 8192},  {20, 3, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(ClipMediaCache::frameCount(c.width), c.frames);
        EXPECT_EQ(ClipMediaCache::waveformBuckets(c.width), c.buckets);
    }
}

TEST(ClipMediaCacheSizes, TheWaveformComesFromTheSoundFileElseTheMovie)
{
    Clip clip = sampleClip("one", 0, 0, 2);
    clip.sourceVideoPath = "media/a.mp4";
    clip.sourceAudioPath = "media/a.m4a";
    EXPECT_EQ(ClipMediaCache::requestFor("/b", clip, 90), (ClipMediaCache::Request{"/b", "media/a.mp4", "media/a.m4a", 90}));
    clip.sourceAudioPath.reset();
    // No sound path falls back to the movie; with the movie path empty too, both stay empty and
    // there is nothing to decode.
    EXPECT_EQ(ClipMediaCache::requestFor("/b", clip, 90).audioPath, "media/a.mp4");
    clip.sourceVideoPath.clear();
    EXPECT_EQ(ClipMediaCache::requestFor("/b", clip, 90), (ClipMediaCache::Request{"/b", "", "", 90}));
}

TEST(ClipMediaCacheSizes, TheFramesShownAreThoseWhoseSliceMeetsTheRange)
{
    // 10 s in 4 frames: slices of 2.4875 s around 1.24, 3.73, 6.22, 8.71 s.
    struct Case {
        const char* name;
        ClipMediaCache::SourceRange shown;
        std::vector<int> frames;
    };
    // The slices meet at about 2.49, 4.98 and 7.46 s, so 2 to 3 s touches the first two and 4 to 6
    // s the second and third. The empty range lies inside a slice and still shows nothing.
    const Case cases[] = {
        {"the start", {0, 1}, {0}},
        {"across a slice edge", {2, 3}, {0, 1}},
        {"the middle", {4, 6}, {1, 2}},
        {"all of it", {0, 10}, {0, 1, 2, 3}},
        {"past the end", {11, 12}, {}},
        {"an empty range", {3, 3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClipMediaCache::framesShown(4, 10, c.shown), c.frames);
    }
    EXPECT_TRUE(ClipMediaCache::framesShown(4, 0, {0, 10}).empty()) << "an unknown length";
}

TEST_F(ClipMediaCacheTest, TheFirstRunStoresTheFramesAndTheWaveformAndTheNextOpenDecodesNothing)
{
    QSignalSpy changes(cache.get(), &ClipMediaCache::mediaChanged);
    QSignalSpy decoding(cache.get(), &ClipMediaCache::decoding);
    runAt(240);
    EXPECT_EQ(decoding.count(), 2) << "the filmstrip and the waveform";
    EXPECT_EQ(storedFrames(), 3);
    EXPECT_TRUE(SourceMediaStore::readWaveform(bundle, movieStamp()));
    const ClipMedia* media = cache->media(clip.id);
    ASSERT_NE(media, nullptr);
    ASSERT_EQ(media->thumbnails.size(), 3u);
    // Frames across the whole movie, in order: 0.325 s, 0.975 s, 1.625 s at 30 frames a
    // second, each within 0.4 s (12 frames) of its time, at a key frame where one is that near.
    std::vector<int> shown;
    for (const QImage& frame : media->thumbnails)
        shown.push_back(frameIndexOf(frame));
    // At 30 frames a second the three times fall on frames 9.75, 29.25 and 48.75. Bands of 12
    // around them overlap, so the order is checked separately below.
    EXPECT_NEAR(shown[0], 10, 12);
    EXPECT_NEAR(shown[1], 29, 12);
    EXPECT_NEAR(shown[2], 49, 12);
    EXPECT_LT(shown[0], shown[1]);
    EXPECT_LT(shown[1], shown[2]);
    ASSERT_TRUE(media->waveform);
    EXPECT_EQ(media->waveform->size(), QSize(480, 96)) << "one pixel a bucket, from the movie's sound";
    EXPECT_NEAR(media->sourceDuration, 2, 0.1);
    EXPECT_EQ(changes.count(), 2) << "the filmstrip, then the waveform";

    // The next opening finds everything stored: the movie can no longer be decoded, yet the
    // pictures come, and no store is written again.
    const FileTimes stored = filesIn(bundle / "thumbnails");
    // Spoiled before the new cache exists, so a decode would fail and leave a picture missing
    // instead of passing unseen.
    spoilKeepingStamp(bundle / "media/movie.mp4");
    reopen();
    QSignalSpy again(cache.get(), &ClipMediaCache::decoding);
    runAt(240);
    EXPECT_EQ(again.count(), 0);
    EXPECT_EQ(filesIn(bundle / "thumbnails"), stored);
    media = cache->media(clip.id);
    ASSERT_NE(media, nullptr);
    ASSERT_EQ(media->thumbnails.size(), 3u);
    EXPECT_NEAR(frameIndexOf(media->thumbnails[1]), 29, 2) << "the stored frame";
    ASSERT_TRUE(media->waveform);
    EXPECT_EQ(media->waveform->size(), QSize(480, 96));
    EXPECT_NEAR(media->sourceDuration, 2, 0.1) << "stored with the pictures";
}

TEST_F(ClipMediaCacheTest, TheFirstOpenMakesTheShownFramesFirstThenTheWaveformThenTheOthers)
{
    // 400 points: 5 frames, each standing for 0.39 s of the movie, and 800 waveform columns.
    struct Published {
        std::vector<int> frames;
        std::optional<QImage> waveform;
    };
    struct Case {
        const char* name;
        ClipMediaCache::SourceRange shown;
        std::vector<int> first;
        double inside;    // seconds: drawn by the first waveform
        double outside;   // not drawn by it
    };
    // At 0.39 s a slice, frame 0 covers 0 to 0.39 s and frame 2 covers 0.78 to 1.17 s, which holds
    // the range 0.9 to 1.1. With nothing on screen the first waveform is not limited to a part, so
    // -1 leaves out the outside check.
    const Case cases[] = {
        {"the start on screen", {0, 0.3}, {0}, 0.15, 1.5},
        {"the middle on screen", {0.9, 1.1}, {2}, 1.0, 0.3},
        {"nothing on screen", {0, 0}, {}, 0.15, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no store, as otherwise the pictures of the case before would be
        // read and nothing made in stages.
        fs::remove_all(bundle / "thumbnails");
        reopen();
        std::vector<Published> published;
        // The cache is the context object too, so replacing it in the next round drops this
        // connection along with its references to this round's locals.
        QObject::connect(cache.get(), &ClipMediaCache::mediaChanged, cache.get(), [&](const Uuid& id) {
            const ClipMedia* media = cache->media(id);
            published.push_back({madeFrames(media->thumbnails), media->waveform});
        });
        QSignalSpy settled(cache.get(), &ClipMediaCache::settled);
        cache->request(bundle, clip, 400, c.shown);
        while (cache->isBusy(clip.id))
            ASSERT_TRUE(settled.wait(60000));

        // The frames on screen, then the waveform (of the part on screen), then the rest.
        const std::vector<std::vector<int>> frames =
            c.first.empty() ? std::vector<std::vector<int>>{{}, {0, 1, 2, 3, 4}}
                            : std::vector<std::vector<int>>{c.first, c.first, {0, 1, 2, 3, 4}};
        // With frames on screen there are three stages: those frames, the same with a waveform,
        // then the full strip. With none there are two, and the first carries the waveform without
        // frames. The ASSERT guards the index from the end below.
        ASSERT_EQ(published.size(), frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(published[i].frames, frames[i]) << i;
            // The waveform arrives with the last but one stage: index 1 of 3, or index 0 of 2.
            EXPECT_EQ(published[i].waveform.has_value(), i + 2 >= frames.size()) << i;
        }
        const QImage& first = *published[frames.size() - 2].waveform;
        const QImage& whole = *published.back().waveform;
        EXPECT_EQ(first.size(), QSize(800, 96));
        EXPECT_TRUE(drawnAt(first, c.inside));
        EXPECT_TRUE(drawnAt(whole, c.inside));
        if (c.outside >= 0) {
            EXPECT_FALSE(drawnAt(first, c.outside)) << "only the part on screen decoded first";
            EXPECT_TRUE(drawnAt(whole, c.outside));
        }
        EXPECT_TRUE(SourceMediaStore::readWaveform(bundle, movieStamp())) << "the whole one is stored";
        EXPECT_EQ(storedFrames(), 5) << "stored once whole";
        EXPECT_NEAR(frameIndexOf(cache->media(clip.id)->thumbnails[2]), 29, 2);
    }
}

TEST_F(ClipMediaCacheTest, ALongSoundsWaveformIsMadeAsItsPartsComeOnScreenAndStoredOnceWhole)
{
    // Sounds over a second count as long here: the 2 s movie's waveform is made part by part.
    cache->setWholeWaveformLimit(std::chrono::seconds(1));
    // One cache runs through the steps in order, and what a step expects builds on the parts made
    // by those before it.
    struct Step {
        const char* name;
        ClipMediaCache::SourceRange shown;
        bool decodes;               // the sound is decoded for this step
        std::vector<double> drawn;  // seconds the waveform shows afterwards
        std::vector<double> blank;  // seconds it does not
        bool stored;
    };
    // The parts add up: 0 to 0.5 and 1.2 to 2.0 leave a gap holding 0.9, and 0.4 to 1.3 closes it,
    // which completes the 2 s and lets the waveform be stored.
    const Step steps[] = {
        {"nothing on screen: none of it", {0, 0}, false, {}, {0.25, 1.5}, false},
        {"the start on screen", {0, 0.5}, true, {0.25}, {1.0, 1.5}, false},
        {"scrolled to the end: the start stays", {1.2, 2.0}, true, {0.25, 1.5}, {0.9}, false},
        {"the same part again: nothing to make", {1.2, 2.0}, false, {0.25, 1.5}, {0.9}, false},
        {"the middle too: whole, and stored", {0.4, 1.3}, true, {0.25, 0.9, 1.5}, {}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QSignalSpy decoding(cache.get(), &ClipMediaCache::decoding);
        QSignalSpy settled(cache.get(), &ClipMediaCache::settled);
        cache->request(bundle, clip, 400, step.shown);
        while (cache->isBusy(clip.id))
            ASSERT_TRUE(settled.wait(60000));
        // A request may also decode the filmstrip, so the signal's second argument is checked and
        // just waveform decodes count.
        const bool decoded = std::any_of(decoding.begin(), decoding.end(), [](const QList<QVariant>& signal) {
            return signal.at(1).value<ClipMediaCache::Picture>() == ClipMediaCache::Picture::waveform;
        });
        EXPECT_EQ(decoded, step.decodes);
        const ClipMedia* media = cache->media(clip.id);
        ASSERT_NE(media, nullptr);
        EXPECT_EQ(media->waveform.has_value(), !step.drawn.empty());
        for (const double at : step.drawn)
            EXPECT_TRUE(drawnAt(*media->waveform, at)) << at;
        for (const double at : step.blank)
            EXPECT_TRUE(!media->waveform || !drawnAt(*media->waveform, at)) << at;
        EXPECT_EQ(SourceMediaStore::readWaveform(bundle, movieStamp()).has_value(), step.stored);
    }
    EXPECT_EQ(storedFrames(), 5) << "the filmstrip is made whole all the same";

    // The next opening reads the stored waveform whole and decodes nothing.
    reopen();
    // The limit is held by the cache object and has to be set again after reopening, so that the
    // sound still counts as long.
    cache->setWholeWaveformLimit(std::chrono::seconds(1));
    QSignalSpy again(cache.get(), &ClipMediaCache::decoding);
    QSignalSpy settled(cache.get(), &ClipMediaCache::settled);
    cache->request(bundle, clip, 400, ClipMediaCache::SourceRange{0, 0.5});
    while (cache->isBusy(clip.id))
        ASSERT_TRUE(settled.wait(60000));
    EXPECT_EQ(again.count(), 0);
    ASSERT_TRUE(cache->media(clip.id) && cache->media(clip.id)->waveform);
    // 1.5 s lies outside the range asked for, so seeing it drawn shows that the stored waveform
    // came in whole.
    EXPECT_TRUE(drawnAt(*cache->media(clip.id)->waveform, 1.5));
}

TEST_F(ClipMediaCacheTest, AWidthThatChangesTheCountRebuildsTheStripAndOneThatKeepsItReusesEverything)
{
    runAt(240);
    const auto threeWritten = fs::last_write_time(strip());
    const auto waveWritten = fs::last_write_time(wave());
    QSignalSpy decoding(cache.get(), &ClipMediaCache::decoding);

    // 200 points are 2.5 frames, rounded up to the 3 already there; the waveform keeps its 480
    // columns although this width alone would ask for 400.
    runAt(200);   // still 3 frames, 400 buckets
    EXPECT_EQ(decoding.count(), 0);
    EXPECT_EQ(fs::last_write_time(strip()), threeWritten);
    EXPECT_EQ(fs::last_write_time(wave()), waveWritten) << "a stored waveform serves every width";
    EXPECT_EQ(cache->media(clip.id)->waveform->width(), 480);

    runAt(400);   // 5 frames
    ASSERT_EQ(decoding.count(), 1);
    EXPECT_EQ(decoding.front().at(1).value<ClipMediaCache::Picture>(), ClipMediaCache::Picture::filmstrip);
    EXPECT_EQ(storedFrames(), 5);
    EXPECT_EQ(cache->media(clip.id)->thumbnails.size(), 5u);
    EXPECT_EQ(fs::last_write_time(wave()), waveWritten);
}

TEST_F(ClipMediaCacheTest, AChangedMovieMakesTheStoreStaleAndItIsMadeAgain)
{
    runAt(240);
    const fs::path oldStrip = strip();
    // This file and the folder below are not the cache's current stores, and dropping the stale
    // filmstrip must leave them in place.
    std::ofstream(bundle / "thumbnails" / "recent.jpg") << "recent";
    const fs::path earlierFolder = bundle / "thumbnails" / "clip-1D4C5B0A-0000-4000-8000-000000000000-strip";
    fs::create_directories(earlierFolder);

    // Another recording in the movie's place: the same name, other content.
    ASSERT_TRUE(makeColorMovie((bundle / "media/movie.mp4").string(), {"blue", "blue"}, "64x36"));
    // Setting the time 5 s past the old store's makes the movie clearly newer, however quickly the
    // test gets here.
    fs::last_write_time(bundle / "media/movie.mp4", fs::last_write_time(oldStrip) + std::chrono::seconds(5));
    ASSERT_NE(strip(), oldStrip) << "the store's names follow the movie's content";

    reopen();
    QSignalSpy decoding(cache.get(), &ClipMediaCache::decoding);
    runAt(240);
    EXPECT_EQ(decoding.count(), 2) << "both pictures made from the new movie";
    const ClipMedia* media = cache->media(clip.id);
    ASSERT_NE(media, nullptr);
    ASSERT_EQ(media->thumbnails.size(), 3u);
    const QImage& first = media->thumbnails[0];
    EXPECT_GT(qBlue(first.pixel(first.width() / 2, first.height() / 2)), 200) << "blue, not a frame of the old movie";
    EXPECT_FALSE(media->waveform) << "the new movie has no sound, and the old one's waveform is not read";
    EXPECT_EQ(storedFrames(), 3);
    EXPECT_FALSE(fs::exists(oldStrip)) << "the stale filmstrip is dropped when the new one is stored";
    EXPECT_TRUE(fs::exists(bundle / "thumbnails" / "recent.jpg"));
    EXPECT_TRUE(fs::exists(earlierFolder));
}

TEST_F(ClipMediaCacheTest, ADamagedOrForeignStoreIsNotTrustedAndIsMadeAgain)
{
    const auto contentOf = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    runAt(240);
    const std::string whole = contentOf(strip());
    ASSERT_GT(whole.size(), 200u);
    std::string flipped = whole;
    flipped[whole.size() / 2] = static_cast<char>(flipped[whole.size() / 2] ^ 0x20);
    // A whole store of another movie under this movie's name.
    ASSERT_TRUE(makeFrameIndexMovie(bundle / "media/other.mp4"));
    Clip other = clip;
    other.id = Uuid::random();
    other.sourceVideoPath = "media/other.mp4";
    runAt(240, other);
    const std::string foreign =
        contentOf(SourceMediaStore::fileFor(bundle, movieStamp("media/other.mp4"), SourceMediaStore::Kind::filmstrip));
    ASSERT_FALSE(foreign.empty());
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"a byte changed", flipped},
        {"empty", ""},
        {"a picture, not a store", std::string("\xff\xd8\xff\xe0", 4) + std::string(100, '\0')},
        {"the store of another movie", foreign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the filmstrip's file is replaced. The waveform's store stays good, which is why a
        // single decode is expected.
        std::ofstream(strip(), std::ios::binary | std::ios::trunc) << c.content;
        reopen();
        QSignalSpy decoding(cache.get(), &ClipMediaCache::decoding);
        runAt(240);
        ASSERT_EQ(decoding.count(), 1);
        ASSERT_NE(cache->media(clip.id), nullptr);
        EXPECT_EQ(madeFrames(cache->media(clip.id)->thumbnails), (std::vector<int>{0, 1, 2}));
        EXPECT_NEAR(frameIndexOf(cache->media(clip.id)->thumbnails[1]), 29, 2);
        EXPECT_EQ(storedFrames(), 3) << "written anew";
    }
}

TEST_F(ClipMediaCacheTest, WhatEachKindOfSourceMakes)
{
    ASSERT_TRUE(makeFrameIndexMovie(bundle / "media/silent.mp4", false));
    // No one writes it: a reader that opened it would wait for ever.
    ASSERT_EQ(::mkfifo((bundle / "media/fifo.mp4").c_str(), 0600), 0);
    // An absent audio path means the movie's own sound, while a path that leads nowhere gives no
    // waveform: the movie is not used in its place.
    struct Case {
        const char* name;
        std::string video;
        std::optional<std::string> audio;
        bool filmstrip;
        bool waveform;
    };
    const Case cases[] = {
        {"a movie without a sound file: the movie's sound", "media/movie.mp4", std::nullopt, true, true},
        {"a sound file alone", "", "media/movie.mp4", false, true},
        {"a sound file that is missing", "media/movie.mp4", "media/gone.m4a", true, false},
        {"a movie without sound", "media/silent.mp4", std::nullopt, true, false},
        {"a missing movie", "media/gone.mp4", std::nullopt, false, false},
        {"a movie that is a FIFO", "media/fifo.mp4", std::nullopt, false, false},
        {"a sound file that is a FIFO", "media/movie.mp4", "media/fifo.mp4", true, false},
        {"neither", "", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip each = sampleClip(c.name, 0, 0, 2);
        each.sourceVideoPath = c.video;
        each.sourceAudioPath = c.audio;
        runAt(240, each);
        const ClipMedia* media = cache->media(each.id);
        EXPECT_EQ(media != nullptr && !media->thumbnails.empty(), c.filmstrip);
        EXPECT_EQ(media != nullptr && media->waveform.has_value(), c.waveform);
        const auto video = SourceMediaStore::stampOf(bundle, c.video);
        // Follows the same choice as requestFor(): the sound file if one is named, else the movie.
        const auto sound = SourceMediaStore::stampOf(bundle, c.audio.value_or(c.video));
        EXPECT_EQ(video && SourceMediaStore::readFilmstrip(bundle, *video, 3), c.filmstrip);
        EXPECT_EQ(sound && SourceMediaStore::readWaveform(bundle, *sound), c.waveform);
    }
}

// Stores that are not regular files (FIFOs no one writes) are never read: the run makes the
// pictures anew over them.
TEST_F(ClipMediaCacheTest, StoresThatAreNoRegularFilesAreMadeAnew)
{
    runAt(240);
    for (const fs::path& odd : {strip(), wave()}) {
        fs::remove(odd);
        ASSERT_EQ(::mkfifo(odd.c_str(), 0600), 0);
    }
    reopen();
    runAt(240);
    const ClipMedia* media = cache->media(clip.id);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->thumbnails.size(), 3u);
    EXPECT_TRUE(media->waveform);
    EXPECT_TRUE(fs::is_regular_file(strip()));
    EXPECT_EQ(storedFrames(), 3);
    EXPECT_TRUE(fs::is_regular_file(wave()));
}

TEST_F(ClipMediaCacheTest, AFailedRunKeepsTheEarlierPictures)
{
    runAt(240);
    ASSERT_NE(cache->media(clip.id), nullptr);
    const QImage firstFrame = cache->media(clip.id)->thumbnails.front();
    // With the movie gone the next run cannot decode. It asks for 400 points, since the same 240
    // would be taken for a repeat and start no run.
    fs::remove(bundle / "media/movie.mp4");
    QSignalSpy changes(cache.get(), &ClipMediaCache::mediaChanged);
    runAt(400);
    EXPECT_EQ(changes.count(), 0);
    ASSERT_NE(cache->media(clip.id), nullptr);
    EXPECT_EQ(cache->media(clip.id)->thumbnails.size(), 3u);
    EXPECT_EQ(cache->media(clip.id)->thumbnails.front(), firstFrame);
    EXPECT_TRUE(cache->media(clip.id)->waveform);
}

TEST_F(ClipMediaCacheTest, ARunCancelledDuringTheFilmstripPublishesNothing)
{
    runAt(240);
    const QImage earlierWaveform = *cache->media(clip.id)->waveform;
    // The bar goes away as the next run begins.
    auto once = std::make_shared<bool>(false);
    // The slot cancels from within the run's own start signal. The flag limits this to the first
    // run, as the request at the end must go through; it is shared by value because the cache, a
    // fixture member, outlives the locals of the test.
    QObject::connect(cache.get(), &ClipMediaCache::runStarted, cache.get(), [this, once](const Uuid& id) {
        if (!*once) {
            *once = true;
            cache->cancel(id);
        }
    });
    // Removed so that a waveform made after the cancel would show up as a new file.
    fs::remove(wave());
    QSignalSpy changes(cache.get(), &ClipMediaCache::mediaChanged);
    runAt(400);
    EXPECT_TRUE(*once);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(cache->media(clip.id)->thumbnails.size(), 3u);
    EXPECT_EQ(*cache->media(clip.id)->waveform, earlierWaveform);
    EXPECT_EQ(storedFrames(), 3) << "nothing stored of the cancelled run";
    EXPECT_FALSE(fs::exists(wave())) << "no waveform is made after a cancel";

    // A cancelled request is not remembered as served, so the same width runs again and reaches 5
    // frames.
    runAt(400);   // asked again: reused
    EXPECT_EQ(cache->media(clip.id)->thumbnails.size(), 5u);
    EXPECT_TRUE(fs::exists(wave()));
}

TEST_F(ClipMediaCacheTest, TwentyQuickWidthChangesEndWithTheLastCountAndNoTornFolder)
{
    QSignalSpy runs(cache.get(), &ClipMediaCache::runStarted);
    QSignalSpy settled(cache.get(), &ClipMediaCache::settled);
    // The requests come without returning to the event loop, from 100 up to 100 + 40 * 19 = 860
    // points; 860 / 80 is 10.75, rounded up to 11 frames.
    for (int step = 0; step < 20; ++step)
        cache->request(bundle, clip, 100 + 40 * step);   // the last: 860 points, 11 frames
    while (cache->isBusy(clip.id))
        ASSERT_TRUE(settled.wait(60000));
    EXPECT_EQ(runs.count(), 2) << "the first request, then the last once they settled";
    EXPECT_EQ(storedFrames(), 11);
    EXPECT_EQ(cache->media(clip.id)->thumbnails.size(), 11u);
    // Settled fires once, after the second run and not between the two, so a waiting caller does
    // not see the clip as done too early.
    EXPECT_EQ(settled.count(), 1);
}

TEST_F(ClipMediaCacheTest, ARepeatedRequestStartsNothingAndCancelLetsItRunAgain)
{
    runAt(240);
    QSignalSpy runs(cache.get(), &ClipMediaCache::runStarted);
    cache->request(bundle, clip, 240);
    EXPECT_FALSE(cache->isBusy(clip.id));
    cache->cancel(clip.id);
    runAt(240);
    // The spy was set after the first run, so the one start counted here is the run that the
    // cancel made possible.
    EXPECT_EQ(runs.count(), 1);
    EXPECT_EQ(cache->media(clip.id)->thumbnails.size(), 3u);
}

TEST_F(ClipMediaCacheTest, AClipNoLongerShownHasItsRunCancelled)
{
    Clip other = clip;
    other.id = Uuid::random();
    auto once = std::make_shared<bool>(false);
    QObject::connect(cache.get(), &ClipMediaCache::runStarted, cache.get(), [this, once, other](const Uuid& id) {
        // Reacts to the first run of this clip and keeps just the other one, which has asked for
        // nothing yet, so the source is left without a clip and its run stops.
        if (!*once && id == clip.id) {
            *once = true;
            cache->keepOnly({other.id});
        }
    });
    runAt(240);
    EXPECT_TRUE(*once);
    EXPECT_EQ(cache->media(clip.id), nullptr);
    EXPECT_FALSE(fs::exists(wave()));
    runAt(240, other);
    ASSERT_NE(cache->media(other.id), nullptr);
    EXPECT_EQ(cache->media(other.id)->thumbnails.size(), 3u);
}

TEST_F(ClipMediaCacheTest, FiftyClipsOfOneRecordingShareOneRunOnTheBackgroundPool)
{
    // The 2 s movie cut into 50 clips of 40 ms, each asking as the timeline does.
    std::vector<Clip> clips;
    for (int i = 0; i < 50; ++i) {
        Clip piece = sampleClip("piece", 0.04 * i, 0.04 * i, 0.04 * (i + 1));
        piece.sourceVideoPath = "media/movie.mp4";
        piece.sourceAudioPath.reset();
        clips.push_back(piece);
    }
    // One width serves all fifty requests, so they differ in nothing but the clip and can share a
    // run.
    const double width = ClipMediaCache::sourceWidth(clips.back(), 60);
    QSignalSpy runs(cache.get(), &ClipMediaCache::runStarted);
    QSignalSpy changes(cache.get(), &ClipMediaCache::mediaChanged);
    QSignalSpy settled(cache.get(), &ClipMediaCache::settled);
    {
        // The run cannot do its work while the pool is held, so all fifty requests are in before
        // any picture is made; leaving the block lets it go.
        HeldPool held;   // the run waits behind it
        ASSERT_TRUE(held.held());
        for (const Clip& piece : clips)
            cache->request(bundle, piece, width);
        EXPECT_TRUE(cache->isBusy(clips.back().id));
        EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0) << "nothing of ours on the global pool";
    }
    while (cache->isBusy(clips.front().id))
        ASSERT_TRUE(settled.wait(60000));

    ASSERT_EQ(runs.count(), 1);
    EXPECT_EQ(runs.front().front().value<Uuid>(), clips.front().id) << "the earliest clip owns the files";
    EXPECT_EQ(settled.count(), 50);
    const ClipMedia* shared = cache->media(clips.front().id);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->thumbnails.size(), std::size_t(ClipMediaCache::frameCount(width)));
    EXPECT_NEAR(shared->sourceDuration, 2, 0.1);
    // The pointers are compared, not the pictures: the clips must share one object in memory.
    for (const Clip& piece : clips)
        EXPECT_EQ(cache->media(piece.id), shared);
    // One filmstrip and one waveform in the bundle, not fifty.
    EXPECT_EQ(namesOf(filesIn(bundle / "thumbnails")), (std::vector<std::string>{strip().filename().string(), wave().filename().string()}));

    // Every clip of the source hears of the new pictures; a repeat starts nothing.
    EXPECT_EQ(changes.count() % 50, 0);
    for (const Clip& piece : clips)
        cache->request(bundle, piece, width);
    EXPECT_FALSE(cache->isBusy(clips.back().id));
    EXPECT_EQ(runs.count(), 1);
}

TEST_F(ClipMediaCacheTest, ASourceRunStopsOnlyWhenNoneOfItsClipsIsShown)
{
    Clip other = clip;
    other.id = Uuid::random();
    other.timelineStart = ProjectTime{5};
    QSignalSpy runs(cache.get(), &ClipMediaCache::runStarted);
    // Both clips ask for the same source, then the one that asked first is dropped. The run has to
    // go on for the other, and the single start counted below shows that it was neither stopped
    // nor begun again.
    cache->request(bundle, clip, 240);
    cache->request(bundle, other, 240);
    cache->keepOnly({other.id});
    EXPECT_TRUE(cache->isBusy(other.id)) << "the other clip still shows the source";
    runAt(240, other);
    EXPECT_EQ(runs.count(), 1);
    ASSERT_NE(cache->media(other.id), nullptr);
    EXPECT_EQ(cache->media(other.id)->thumbnails.size(), 3u);
}

} // namespace
