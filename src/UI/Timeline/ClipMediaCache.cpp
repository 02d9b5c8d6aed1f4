/*
 * Makes and loads filmstrips and waveforms in the background and keeps them per source, so clips
 * cut from one source share an entry. A request starts a run at once when its source is idle and
 * has no earlier request, otherwise after a settle delay. startRun makes the frames, makeWaveform
 * follows, and endRun starts what is waiting or reports settled. Each new request or effective
 * cancel moves the entry's generation, and results of a run with an older number are dropped. The
 * maps have no lock: background steps work on copies and hand results back through whenDone.
 */
#include "UI/Timeline/ClipMediaCache.h"

#include "Document/BundleThumbnails.h"
#include "Document/Clip.h"
#include "Platform/Media/MediaReader.h"
#include "Support/BackgroundPool.h"
#include "Support/DeferredWork.h"
#include "Support/RegularFile.h"
#include "Thumbnails/ClipThumbnailStripGenerator.h"
#include "Thumbnails/WaveformGenerator.h"
#include "UI/Design/Brand.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace {

// A filmstrip frame or a waveform picture is a few hundred kilobytes.
constexpr std::uintmax_t kMaxPictureBytes = std::uintmax_t{32} << 20;

// Read as a regular file only: a FIFO put in the cache's place would hold the reader, and
// this cache waits for its readers when it goes.
QImage loadPicture(const fs::path& file)
{
    const Result<std::string, RegularFileError> bytes = readRegularFile(file, kMaxPictureBytes);
    if (!bytes)
        return {};
    // fromRawData does not copy, so the bytes must outlive the reader; here both last until the
    // image has been decoded.
    QByteArray data = QByteArray::fromRawData(bytes->data(), static_cast<qsizetype>(bytes->size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    return reader.read();
}

// The frames that load, in order; those that do not are left out.
std::vector<QImage> loadFrames(const std::vector<fs::path>& files)
{
    std::vector<QImage> frames;
    for (const fs::path& file : files) {
        QImage frame = loadPicture(file);
        if (!frame.isNull())
            frames.push_back(std::move(frame));
    }
    return frames;
}

// A missing file and one that does not decode look the same to the caller: no picture.
std::optional<QImage> loadWaveform(const std::optional<fs::path>& file)
{
    if (!file)
        return std::nullopt;
    QImage picture = loadPicture(*file);
    if (picture.isNull())
        return std::nullopt;
    return picture;
}

// The source's length, for the bars to find their range in its pictures; 0 when unknown.
double durationOf(const fs::path& file)
{
    auto reader = MediaReader::open(file);
    if (!reader)
        return 0;
    const auto duration = (*reader)->duration();
    // Zero, negative, infinite and NaN lengths all become 0, for which the bars show the pictures
    // whole.
    return duration && std::isfinite(duration->seconds()) && duration->seconds() > 0 ? duration->seconds() : 0;
}

// What the background step hands over. A default-made one, with no frames, stands for a failed
// run.
struct LoadedFrames {
    std::vector<QImage> frames;
    double duration = 0;
};

// The length is read only when the picture has loaded, and stays 0 otherwise.
struct LoadedWaveform {
    std::optional<QImage> picture;
    double duration = 0;
};

} // namespace

// The state of one source, shared by the clips that show it. It is idle when running is 0 and
// nothing is waiting. The newest request is kept after its run, so asking for the same again
// starts no work. Entries sit behind pointers, so references to them survive growth of the map.
struct ClipMediaCache::Entry {
    ClipMedia media;
    bool hasMedia = false;
    std::optional<Request> newest;    // the last request, to drop repeats
    std::optional<Request> waiting;   // to run next
    std::uint64_t generation = 0;     // moves with every request and cancel
    std::uint64_t running = 0;        // the generation of the run under way; 0: none
    QTimer* settle = nullptr;
};

int ClipMediaCache::frameCount(double barWidth) { return ClipThumbnailStripGenerator::recommendedFrameCount(barWidth); }

int ClipMediaCache::waveformBuckets(double barWidth)
{
    // Two buckets for each pixel, at least 64: a bar of 300.4 pixels gives 600. The limit is
    // compared as a double before the cast, because a huge width would not fit an int.
    const double buckets = std::max(std::floor(2 * barWidth), 64.0);
    return buckets >= maxWaveformBuckets ? maxWaveformBuckets : static_cast<int>(buckets);
}

ClipMediaCache::Request ClipMediaCache::requestFor(const fs::path& bundle, const Clip& clip, double barWidth)
{
    // A clip without its own sound file takes the sound from the movie.
    return {bundle, clip.sourceVideoPath, clip.sourceAudioPath.value_or(clip.sourceVideoPath), barWidth};
}

std::string ClipMediaCache::sourceKey(const fs::path& bundle, const Clip& clip)
{
    // The width is left at 0 because it is not part of the source's identity. The line breaks in
    // the key keep the paths apart, so that "a" with "bc" differs from "ab" with "c".
    const Request asked = requestFor(bundle, clip, 0);
    return asked.bundle.string() + '\n' + asked.videoPath + '\n' + asked.audioPath;
}

double ClipMediaCache::sourceWidth(const Clip& clip, double barWidth)
{
    const double length = clip.sourceOut.seconds - clip.sourceIn.seconds;
    if (!(length > 0) || !(clip.sourceOut.seconds > 0) || !std::isfinite(clip.sourceOut.seconds))
        return barWidth;
    // The width that the source, from its beginning to the out point, would take at the clip's
    // scale: a 200-pixel bar showing 5 s to 15 s gives 200 × 15 / 10 = 300.
    return barWidth * clip.sourceOut.seconds / length;
}

fs::path ClipMediaCache::waveformFile(const fs::path& bundle, const Uuid& clipId)
{
    return bundle / "thumbnails" / ("clip-" + clipId.uuidString() + "-wave.png");
}

ClipMediaCache::ClipMediaCache(std::chrono::milliseconds settleDelay, QObject* parent)
    : QObject(parent), settleDelay_(settleDelay)
{
}

ClipMediaCache::~ClipMediaCache()
{
    // The continuations die with this object; the generators' file writes are waited for.
    for (QFuture<void>& work : working_)
        work.waitForFinished();
}

// Finds the source's entry or makes it together with its timer. The timer's slot holds a copy of
// the key, since the caller's string may be gone when it fires.
ClipMediaCache::Entry& ClipMediaCache::entry(const std::string& source)
{
    std::unique_ptr<Entry>& found = entries_[source];
    if (!found) {
        found = std::make_unique<Entry>();
        found->settle = new QTimer(this);
        found->settle->setSingleShot(true);
        found->settle->setInterval(settleDelay_);
        connect(found->settle, &QTimer::timeout, this, [this, source] {
            // During a run the timeout does nothing; the request stays in waiting and endRun picks
            // it up.
            if (entries_.at(source)->running == 0)
                startRun(source);
        });
    }
    return *found;
}

const ClipMediaCache::Entry* ClipMediaCache::entryOf(const Uuid& clipId) const
{
    auto shown = clips_.find(clipId);
    if (shown == clips_.end())
        return nullptr;
    auto found = entries_.find(shown->second.source);
    return found != entries_.end() ? found->second.get() : nullptr;
}

// Includes clips that are no longer active, since media() still serves them the source's pictures.
std::vector<Uuid> ClipMediaCache::clipsOf(const std::string& source) const
{
    std::vector<Uuid> clips;
    for (const auto& [clipId, shown] : clips_)
        if (shown.source == source)
            clips.push_back(clipId);
    return clips;
}

// Picks the active clip that starts earliest, going by the starts given in the latest requests. A
// run names its files after this clip. No owner means that no clip wants the source any more,
// which is when callers cancel it.
std::optional<Uuid> ClipMediaCache::ownerOf(const std::string& source) const
{
    std::optional<Uuid> owner;
    double earliest = 0;
    for (const auto& [clipId, shown] : clips_) {
        if (shown.source != source || !shown.active)
            continue;
        if (!owner || shown.timelineStart < earliest) {
            owner = clipId;
            earliest = shown.timelineStart;
        }
    }
    return owner;
}

void ClipMediaCache::request(const fs::path& bundle, const Clip& clip, double sourceBarWidth)
{
    const std::string source = sourceKey(bundle, clip);
    Shown& shown = clips_[clip.id];
    if (!shown.source.empty() && shown.source != source) {
        // The clip now shows another source: the old one goes on for its other clips.
        const std::string old = shown.source;
        // Has to come before ownerOf, or the clip would still count as an owner of the source it
        // is leaving.
        shown.active = false;
        if (!ownerOf(old))
            cancelSource(old);
    }
    shown.source = source;
    shown.timelineStart = clip.timelineStart.seconds;
    shown.active = true;

    Entry& found = entry(source);
    Request asked = requestFor(bundle, clip, sourceBarWidth);
    // A repeat makes no new run, but the clip's source and start are already updated above, since
    // they can change the owner.
    if (found.newest == asked)
        return;
    // Read before newest is set. A cancel clears newest, so a clip that comes back starts at once
    // unless the old run is still under way.
    const bool first = !found.newest && found.running == 0;
    found.newest = asked;
    found.waiting = std::move(asked);
    // From here on a run under way is out of date, and its results are dropped when they arrive.
    ++found.generation;
    // Starting the timer again restarts its delay, so a series of width changes leads to one run
    // with the last width.
    if (first)
        startRun(source);
    else
        found.settle->start();
}

// Withdraws the requests but does not interrupt a generator at work; its result is dropped later
// through the generation. Pictures already published stay.
void ClipMediaCache::cancelSource(const std::string& source)
{
    auto found = entries_.find(source);
    if (found == entries_.end())
        return;
    Entry& cancelled = *found->second;
    // Without this, cancelling an idle source a second time would emit settled again.
    if (cancelled.running == 0 && !cancelled.waiting && !cancelled.newest)
        return;
    cancelled.settle->stop();
    cancelled.waiting.reset();
    // Once newest is forgotten, the same request counts as new and can run again.
    cancelled.newest.reset();
    ++cancelled.generation;
    // While a run is under way, endRun sends the signal instead, once that run has finished.
    if (cancelled.running == 0)
        for (const Uuid& clipId : clipsOf(source))
            emit settled(clipId);
}

void ClipMediaCache::cancel(const Uuid& clipId)
{
    auto shown = clips_.find(clipId);
    if (shown == clips_.end())
        return;
    shown->second.active = false;
    if (!ownerOf(shown->second.source))
        cancelSource(shown->second.source);
}

void ClipMediaCache::keepOnly(const std::vector<Uuid>& shown)
{
    // The ids are collected first because cancel() can emit settled, and a slot that calls
    // request() may change the map during the loop.
    std::vector<Uuid> gone;
    for (const auto& [clipId, each] : clips_) {
        if (std::find(shown.begin(), shown.end(), clipId) == shown.end())
            gone.push_back(clipId);
    }
    for (const Uuid& clipId : gone)
        cancel(clipId);
}

void ClipMediaCache::clear()
{
    // All clips go inactive and all pictures are emptied, but the entries and their timers remain.
    // A run still under way publishes nothing, because its generation has passed.
    for (auto& [clipId, shown] : clips_)
        shown.active = false;
    for (auto& [source, each] : entries_) {
        cancelSource(source);
        each->media = {};
        each->hasMedia = false;
    }
}

const ClipMedia* ClipMediaCache::media(const Uuid& clipId) const
{
    // The pointer leads into the shared entry, so what it shows changes with the next publish or
    // clear().
    const Entry* found = entryOf(clipId);
    return found != nullptr && found->hasMedia ? &found->media : nullptr;
}

bool ClipMediaCache::isBusy(const Uuid& clipId) const
{
    const Entry* found = entryOf(clipId);
    return found != nullptr && (found->running != 0 || found->waiting);
}

bool ClipMediaCache::isCurrent(const std::string& source, std::uint64_t run) const
{
    return entries_.at(source)->generation == run;
}

template <class T, class Done>
void ClipMediaCache::whenDone(QFuture<T> work, Done done)
{
    // Drops finished work, so the list does not grow with every run and the destructor waits only
    // for what may still be writing.
    std::erase_if(working_, [](const QFuture<void>& each) { return each.isFinished(); });
    working_.push_back(QFuture<void>(work));
    // A watcher of ours hands the result over on the main thread and goes with this cache.
    auto* watcher = new QFutureWatcher<T>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        // A future that ends without a result passes on an empty value, so the callback still runs
        // and can end the run.
        done(watcher->future().resultCount() > 0 ? watcher->result() : T{});
    });
    watcher->setFuture(work);
}

void ClipMediaCache::publish(const std::string& source)
{
    entries_.at(source)->hasMedia = true;
    for (const Uuid& clipId : clipsOf(source))
        emit mediaChanged(clipId);
}

// Needs a waiting request and takes it. The run's number is the generation at its start, which is
// at least 1 because request() has raised it, so it cannot be mistaken for the 0 that means no
// run.
void ClipMediaCache::startRun(const std::string& source)
{
    Entry& found = *entries_.at(source);
    const Request asked = *found.waiting;
    found.waiting.reset();
    const std::uint64_t run = found.generation;
    found.running = run;
    // A source is only asked for through a shown clip, so it has an owner here.
    const Uuid owner = ownerOf(source).value_or(clipsOf(source).front());
    emit runStarted(owner);

    // Without a video there is no filmstrip to make, and the run goes straight to the waveform.
    if (asked.videoPath.empty()) {
        makeWaveform(source, owner, run, asked);
        return;
    }
    const fs::path folder = filmstripFolder(asked.bundle / "thumbnails", owner);
    const fs::path movie = asked.bundle / asked.videoPath;
    // Decoding and reading the length happen on the background pool. The movie's path is captured
    // by value because this function has returned by then.
    QFuture<LoadedFrames> frames =
        ClipThumbnailStripGenerator::generate(movie, folder, frameCount(asked.barWidth))
            .then(&backgroundPool(), [movie](const std::vector<fs::path>& files) {
                DeferredWork::pauseWhileHeld();
                return LoadedFrames{loadFrames(files), durationOf(movie)};
            });
    whenDone(frames, [this, source, owner, run, asked](LoadedFrames loaded) {
        // An outdated run skips the waveform but must still reach endRun; otherwise running would
        // stay set and no later request for this source could start.
        if (!isCurrent(source, run)) {
            endRun(source);
            return;
        }
        // When no frame loads, earlier thumbnails are kept and the waveform is still tried.
        if (!loaded.frames.empty()) {
            Entry& published = *entries_.at(source);
            published.media.thumbnails = std::move(loaded.frames);
            published.media.sourceDuration = loaded.duration;
            publish(source);
        }
        makeWaveform(source, owner, run, asked);
    });
}

// The last step of a run; each way through it leads to endRun, at once without a sound path or
// else when the picture's future finishes.
void ClipMediaCache::makeWaveform(const std::string& source, const Uuid& owner, std::uint64_t run, const Request& asked)
{
    if (asked.audioPath.empty()) {
        endRun(source);
        return;
    }
    const fs::path sound = asked.bundle / asked.audioPath;
    QFuture<LoadedWaveform> picture =
        WaveformGenerator::generate(sound, waveformFile(asked.bundle, owner), waveformBuckets(asked.barWidth),
                                    Brand::trackMusic())
            .then(&backgroundPool(), [sound](const std::optional<fs::path>& file) {
                DeferredWork::pauseWhileHeld();
                LoadedWaveform loaded{loadWaveform(file), 0};
                if (loaded.picture)
                    loaded.duration = durationOf(sound);
                return loaded;
            });
    whenDone(picture, [this, source, run](LoadedWaveform loaded) {
        if (loaded.picture && isCurrent(source, run)) {
            Entry& published = *entries_.at(source);
            published.media.waveform = std::move(*loaded.picture);
            // A length found with the filmstrip stands; the sound's length fills in when there is
            // none, as for a clip without video.
            if (published.media.sourceDuration <= 0)
                published.media.sourceDuration = loaded.duration;
            publish(source);
        }
        endRun(source);
    });
}

void ClipMediaCache::endRun(const std::string& source)
{
    Entry& found = *entries_.at(source);
    // Cleared before anything else, so that startRun can set the new number and slots of settled
    // see the source as idle.
    found.running = 0;
    if (found.waiting) {
        // An active timer means that requests came in a moment ago; its timeout will start the
        // run, now that running is 0.
        if (!found.settle->isActive())
            startRun(source);
        return;
    }
    for (const Uuid& clipId : clipsOf(source))
        emit settled(clipId);
}
