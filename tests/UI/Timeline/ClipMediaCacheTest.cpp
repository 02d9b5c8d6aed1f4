/*
 * Exercises a cache that turns a clip's movie and sound into a strip of frame pictures and one
 * waveform picture, held in memory and as files in the bundle. The fixture makes a real movie,
 * asks for pictures at a bar width and runs the event loop until the clip is no longer busy. The
 * tests then compare the pictures held, the files with their modification times, and the signals
 * counted. An untouched file keeps its time, so equal maps of names and times mean that nothing
 * was written again. A new cache object stands for a reopened bundle: only the files carry over.
 */
#include "UI/Timeline/ClipMediaCache.h"

#include "Document/BundleThumbnails.h"
#include "Document/ProjectSamples.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"
#include "UI/WidgetApplication.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    // The map keeps the names sorted, so folder listings can be compared whole, whatever order the
    // directory gives. A missing folder sets the error and yields an empty map. FIFOs and
    // subfolders are left out by the regular-file test.
    FileTimes times;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file())
            times[entry.path().filename().string()] = entry.last_write_time();
    return times;
}

std::vector<std::string> namesOf(const FileTimes& files)
{
    std::vector<std::string> names;
    for (const auto& [name, time] : files)
        names.push_back(name);
    return names;
}

// The strip's file names in sorted order, padded to two digits so that "frame-02" comes before
// "frame-10" and the list matches namesOf for counts up to 100.
std::vector<std::string> frameNames(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back((i < 10 ? "frame-0" : "frame-") + std::to_string(i) + ".jpg");
    return names;
}

// A bundle folder holding a real 2 s movie with sound, and a clip of it; the cache under test
// is made fresh for each "opening" of the bundle.
class ClipMediaCacheTest : public ::testing::Test {
protected:
    // The audio path is cleared so that the waveform has to come from the movie's own sound track.
    // Tests that need another source set up their own clip.
    ClipMediaCacheTest()
    {
        ensureWidgetApplication();
        fs::create_directories(bundle / "media");
        fs::create_directories(bundle / "thumbnails");
        clip = sampleClip("movie", 0, 0, 2);
        clip.sourceVideoPath = "media/movie.mp4";
        clip.sourceAudioPath.reset();
    }
    // The movie is made here and not in the constructor because a fatal assertion needs a function
    // returning void. When it fails, the test body is not run.
    void SetUp() override { ASSERT_TRUE(makeFrameIndexMovie(bundle / "media/movie.mp4")); }

    fs::path strip() const { return filmstripFolder(bundle / "thumbnails", clip.id); }
    fs::path wave() const { return ClipMediaCache::waveformFile(bundle, clip.id); }

    // Asks for the clip's pictures at this width and waits until its runs are over.
    void runAt(double width, const Clip& which)
    {
        // The spy exists before the request, so a signal sent during the request is not lost. The
        // loop trusts isBusy rather than one signal: a request served without a run skips the wait
        // altogether. A timeout of 60 s fails the test but only leaves this helper, so the
        // caller's own checks still run.
        QSignalSpy settled(cache.get(), &ClipMediaCache::settled);
        cache->request(bundle, which, width);
        while (cache->isBusy(which.id))
            ASSERT_TRUE(settled.wait(60000));
    }
    void runAt(double width) { runAt(width, clip); }
    // Drops everything held in memory. Pointers from media() and spies on the old cache must not
    // be relied on afterwards.
    void reopen() { cache = std::make_unique<ClipMediaCache>(); }

    // The order of these members matters: bundle is built from dir, and the cache, declared last,
    // is destroyed first, while the folder it works in still exists.
    TempDir dir;
    fs::path bundle = dir.path() / "Cache.velnorscreen";
    Clip clip;
    std::unique_ptr<ClipMediaCache> cache = std::make_unique<ClipMediaCache>();
};

// One frame for each started 80 points, held between 3 and 24, and two buckets a point, rounded up
// and held between 64 and 8192. So 240 gives exactly 3 frames and 240.5 starts a fourth; 20 would
// give 1 frame and 40 buckets, and both are raised to their minimum.
TEST(ClipMediaCacheSizes, FramesAndBucketsFollowTheBarWidth)
{
    struct Case {
        double width;
        int frames;
        int buckets;
    };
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
    EXPECT_EQ(ClipMediaCache::requestFor("/b", clip, 90).audioPath, "media/a.mp4");
    // With neither path set both stay empty: an empty movie path is not an error here, just
    // nothing to read.
    clip.sourceVideoPath.clear();
    EXPECT_EQ(ClipMediaCache::requestFor("/b", clip, 90), (ClipMediaCache::Request{"/b", "", "", 90}));
    // The clip's id is in the file name, so two clips of one recording do not share a waveform
    // file.
    EXPECT_EQ(ClipMediaCache::waveformFile("/b", clip.id), fs::path("/b/thumbnails/clip-" + clip.id.uuidString() + "-wave.png"));
}

TEST_F(ClipMediaCacheTest, TheFirstRunWritesTheFramesAndTheWaveformAndTheNextReusesThem)
{
    // Attached to the first cache only, so it counts the two changes of the first run and nothing
    // after reopen.
    QSignalSpy changes(cache.get(), &ClipMediaCache::mediaChanged);
    runAt(240);
    EXPECT_EQ(namesOf(filesIn(strip())), frameNames(3));
    EXPECT_TRUE(fs::exists(wave()));
    const ClipMedia* media = cache->media(clip.id);
    ASSERT_NE(media, nullptr);
    ASSERT_EQ(media->thumbnails.size(), 3u);
    // Frames across the whole movie, in order: 0.325 s, 0.975 s, 1.625 s at 30 frames a second.
    std::vector<int> shown;
    for (const QImage& frame : media->thumbnails)
        shown.push_back(frameIndexOf(frame));
    // The movie's pictures carry their own frame number: 0.325 s times 30 is 9.75, so about 10,
    // and likewise 29.25 and 48.75. The 2 frames of slack allow for a seek that lands on a
    // neighbour.
    EXPECT_NEAR(shown[0], 10, 2);
    EXPECT_NEAR(shown[1], 29, 2);
    EXPECT_NEAR(shown[2], 49, 2);
    ASSERT_TRUE(media->waveform);
    EXPECT_EQ(media->waveform->size(), QSize(480, 96)) << "one pixel a bucket, from the movie's sound";
    EXPECT_EQ(changes.count(), 2) << "the filmstrip, then the waveform";

    const FileTimes frames = filesIn(strip());
    // The strip lies in a folder of its own, so this listing covers the files directly in the
    // thumbnails folder, the waveform among them.
    const FileTimes thumbnails = filesIn(bundle / "thumbnails");
    reopen();
    runAt(240);
    EXPECT_EQ(filesIn(strip()), frames) << "no frame written again";
    EXPECT_EQ(filesIn(bundle / "thumbnails"), thumbnails) << "the waveform not written again";
    // Asked of the new cache, since the pointer above came from the one that reopen destroyed. The
    // pictures now have to come from the files.
    ASSERT_NE(cache->media(clip.id), nullptr);
    EXPECT_EQ(cache->media(clip.id)->thumbnails.size(), 3u);
    EXPECT_TRUE(cache->media(clip.id)->waveform);
}

TEST_F(ClipMediaCacheTest, AWidthThatChangesTheCountRebuildsTheStripAndOneThatKeepsItReusesEverything)
{
    runAt(240);
    const FileTimes three = filesIn(strip());
    const FileTimes waveform = filesIn(bundle / "thumbnails");

    // 200 / 80 is 2.5, rounded up to 3, so the strip still fits. The 400 buckets differ from the
    // 480 on disk, yet the waveform keeps its 480 pixels because its width plays no part in
    // whether it is fresh.
    runAt(200);   // still 3 frames, 400 buckets
    EXPECT_EQ(filesIn(strip()), three);
    EXPECT_EQ(filesIn(bundle / "thumbnails"), waveform) << "a fresh waveform serves every width";
    EXPECT_EQ(cache->media(clip.id)->waveform->width(), 480);

    runAt(400);   // 5 frames
    const FileTimes five = filesIn(strip());
    EXPECT_EQ(namesOf(five), frameNames(5));
    // Five frames divide the movie at other moments than three, so the old frame-00 cannot stay as
    // the first of the new strip. Its changed time shows that the rebuild did not just add two
    // files.
    EXPECT_NE(five.at("frame-00.jpg"), three.at("frame-00.jpg")) << "made again";
    EXPECT_EQ(cache->media(clip.id)->thumbnails.size(), 5u);
    EXPECT_EQ(filesIn(bundle / "thumbnails"), waveform);
}

TEST_F(ClipMediaCacheTest, ANewerSourceOrAMissingFrameMakesTheEntriesAgain)
{
    runAt(240);
    // The entries are moved an hour back instead of the movie forward. Pictures made now are then
    // at least as new as the movie, which the checks after the run depend on.
    const auto movieTime = fs::last_write_time(bundle / "media/movie.mp4");
    // Cache entries older than the movie, as after the movie was replaced.
    for (const auto& [name, time] : filesIn(strip()))
        fs::last_write_time(strip() / name, movieTime - std::chrono::hours(1));
    fs::last_write_time(wave(), movieTime - std::chrono::hours(1));

    reopen();
    runAt(240);
    for (const auto& [name, time] : filesIn(strip()))
        EXPECT_GE(time, movieTime) << name;
    EXPECT_GE(fs::last_write_time(wave()), movieTime);
    EXPECT_EQ(namesOf(filesIn(strip())), frameNames(3));

    // Second half: all entries are fresh again and just the middle frame is removed. The strip and
    // the waveform are judged separately, so the gap costs a new strip but leaves the waveform's
    // time alone.
    const FileTimes before = filesIn(strip());
    const auto waveTime = fs::last_write_time(wave());
    fs::remove(strip() / "frame-01.jpg");
    reopen();
    runAt(240);
    const FileTimes after = filesIn(strip());
    EXPECT_EQ(namesOf(after), frameNames(3));
    EXPECT_NE(after.at("frame-00.jpg"), before.at("frame-00.jpg")) << "the whole strip is made again";
    EXPECT_EQ(fs::last_write_time(wave()), waveTime) << "the waveform is still fresh";
}

TEST_F(ClipMediaCacheTest, WhatEachKindOfSourceMakes)
{
    ASSERT_TRUE(makeFrameIndexMovie(bundle / "media/silent.mp4", false));
    // No one writes it: a reader that opened it would wait for ever.
    ASSERT_EQ(::mkfifo((bundle / "media/fifo.mp4").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string video;
        std::optional<std::string> audio;
        bool filmstrip;
        bool waveform;
    };
    // A sound file that is named is the only source of the waveform: when it is missing or no
    // regular file, the movie's sound is not used in its place. A failing waveform does not cost
    // the filmstrip, nor the other way round.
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
        // A clip with nothing to show may have no entry at all or an empty one; both count as no
        // pictures. The files checked below must agree with what is held in memory.
        EXPECT_EQ(media != nullptr && !media->thumbnails.empty(), c.filmstrip);
        EXPECT_EQ(media != nullptr && media->waveform.has_value(), c.waveform);
        EXPECT_EQ(fs::exists(filmstripFolder(bundle / "thumbnails", each.id) / "frame-00.jpg"), c.filmstrip);
        EXPECT_EQ(fs::exists(ClipMediaCache::waveformFile(bundle, each.id)), c.waveform);
    }
}

// Pictures in the cache's place that are not regular files (FIFOs no one writes, newer
// than the movie) are never read: the run makes the pictures anew over them.
TEST_F(ClipMediaCacheTest, CachedPicturesThatAreNoRegularFilesAreMadeAnew)
{
    runAt(240);
    for (const fs::path& odd : {strip() / "frame-01.jpg", wave()}) {
        // mkfifo fails on a path that exists, so the picture has to go first. The new FIFO is
        // younger than the movie, so its time alone would make it look fresh.
        fs::remove(odd);
        ASSERT_EQ(::mkfifo(odd.c_str(), 0600), 0);
    }
    reopen();
    runAt(240);
    const ClipMedia* media = cache->media(clip.id);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->thumbnails.size(), 3u);
    EXPECT_TRUE(media->waveform);
    // filesIn skips FIFOs, so finding frame-01 in this list proves that a regular file has taken
    // the FIFO's place.
    EXPECT_EQ(namesOf(filesIn(strip())), frameNames(3));
    EXPECT_TRUE(fs::is_regular_file(wave()));
}

TEST_F(ClipMediaCacheTest, AFailedRunKeepsTheEarlierPictures)
{
    runAt(240);
    ASSERT_NE(cache->media(clip.id), nullptr);
    // A copy of the image, so the comparison at the end does not depend on the cache still holding
    // the same entry.
    const QImage firstFrame = cache->media(clip.id)->thumbnails.front();
    fs::remove(bundle / "media/movie.mp4");
    QSignalSpy changes(cache.get(), &ClipMediaCache::mediaChanged);
    // A width with another frame count is needed: asking for 240 again would start no run, and
    // nothing could fail.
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
    // The flag is shared with the lambda and lets only the first run be cancelled; without it the
    // repeated request at the end would be cancelled too.
    QObject::connect(cache.get(), &ClipMediaCache::runStarted, cache.get(), [this, once](const Uuid& id) {
        if (!*once) {
            *once = true;
            cache->cancel(id);
        }
    });
    // With its file gone the waveform would have to be made by the next run, so its absence
    // afterwards shows that the cancel stopped the run before that step.
    fs::remove(wave());
    QSignalSpy changes(cache.get(), &ClipMediaCache::mediaChanged);
    runAt(400);
    EXPECT_TRUE(*once);
    EXPECT_EQ(changes.count(), 0);
    // Memory and disk differ on purpose here: the cache still shows the 3 earlier frames while the
    // folder already holds 5.
    EXPECT_EQ(cache->media(clip.id)->thumbnails.size(), 3u);
    EXPECT_EQ(*cache->media(clip.id)->waveform, earlierWaveform);
    EXPECT_EQ(namesOf(filesIn(strip())), frameNames(5)) << "the frames written stay for the next run";
    EXPECT_FALSE(fs::exists(wave())) << "no waveform is made after a cancel";

    runAt(400);   // asked again: reused
    EXPECT_EQ(cache->media(clip.id)->thumbnails.size(), 5u);
    EXPECT_TRUE(fs::exists(wave()));
}

TEST_F(ClipMediaCacheTest, TwentyQuickWidthChangesEndWithTheLastCountAndNoTornFolder)
{
    // No event loop runs between the requests, so the first starts a run and each later one only
    // replaces the width that is waiting. The last width, 860 / 80 = 10.75, rounds up to 11
    // frames. One settled signal covers both runs.
    QSignalSpy runs(cache.get(), &ClipMediaCache::runStarted);
    QSignalSpy settled(cache.get(), &ClipMediaCache::settled);
    for (int step = 0; step < 20; ++step)
        cache->request(bundle, clip, 100 + 40 * step);   // the last: 860 points, 11 frames
    while (cache->isBusy(clip.id))
        ASSERT_TRUE(settled.wait(60000));
    EXPECT_EQ(runs.count(), 2) << "the first request, then the last once they settled";
    EXPECT_EQ(namesOf(filesIn(strip())), frameNames(11));
    EXPECT_EQ(cache->media(clip.id)->thumbnails.size(), 11u);
    EXPECT_EQ(settled.count(), 1);
}

TEST_F(ClipMediaCacheTest, ARebuildLeavesOtherFilesInTheStripFolderAndTheThumbnailsFolder)
{
    runAt(240);
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the rebuild starts.
    std::ofstream(strip() / "notes.txt") << "mine";
    std::ofstream(strip() / ".frame-99.jpg") << "hidden";
    std::ofstream(bundle / "thumbnails" / "recent.jpg") << "recent";
    runAt(400);
    // The whole listing is compared, so it shows that foreign files survive, even one named much
    // like a frame, and that the rebuild leaves no working files behind. The dot sorts before the
    // letters.
    const std::vector<std::string> expected{".frame-99.jpg", "frame-00.jpg", "frame-01.jpg", "frame-02.jpg",
                                            "frame-03.jpg",  "frame-04.jpg", "notes.txt"};
    EXPECT_EQ(namesOf(filesIn(strip())), expected);
    EXPECT_TRUE(fs::exists(bundle / "thumbnails" / "recent.jpg"));
}

TEST_F(ClipMediaCacheTest, ARepeatedRequestStartsNothingAndCancelLetsItRunAgain)
{
    runAt(240);
    QSignalSpy runs(cache.get(), &ClipMediaCache::runStarted);
    cache->request(bundle, clip, 240);
    EXPECT_FALSE(cache->isBusy(clip.id));
    // Cancel also forgets which width was last asked for, which is why the same 240 starts a run
    // now and did not just before. The files are still fresh, so the 3 frames are there again.
    cache->cancel(clip.id);
    runAt(240);
    EXPECT_EQ(runs.count(), 1);
    EXPECT_EQ(cache->media(clip.id)->thumbnails.size(), 3u);
}

TEST_F(ClipMediaCacheTest, AClipNoLongerShownHasItsRunCancelled)
{
    // Same recording but its own id, and so its own entry and files. It must not suffer when the
    // first clip's run is dropped.
    Clip other = clip;
    other.id = Uuid::random();
    auto once = std::make_shared<bool>(false);
    QObject::connect(cache.get(), &ClipMediaCache::runStarted, cache.get(), [this, once, other](const Uuid& id) {
        if (!*once && id == clip.id) {
            *once = true;
            cache->keepOnly({other.id});
        }
    });
    runAt(240);
    EXPECT_TRUE(*once);
    // Unlike a plain cancel, which leaves earlier pictures in place, this clip had none yet, so
    // there is no entry to find.
    EXPECT_EQ(cache->media(clip.id), nullptr);
    EXPECT_FALSE(fs::exists(wave()));
    runAt(240, other);
    ASSERT_NE(cache->media(other.id), nullptr);
    EXPECT_EQ(cache->media(other.id)->thumbnails.size(), 3u);
}

} // namespace
