#include "Thumbnails/ClipMediaCache.h"

#include "Document/Clip.h"
#include "Platform/Media/MediaReader.h"
#include "Support/BackgroundPool.h"
#include "Support/DeferredWork.h"
#include "Support/RegularFile.h"
#include "Thumbnails/ClipThumbnailStripGenerator.h"
#include "Thumbnails/SourceMediaStore.h"
#include "Thumbnails/WaveformGenerator.h"

#include <QFutureWatcher>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace {

using SourceMediaStore::SourceStamp;
using ClipThumbnailStripGenerator::StripMaker;

// What the run found of the filmstrip before decoding anything.
struct StoredStrip {
    std::optional<SourceStamp> stamp;   // none: the movie is missing
    std::optional<SourceMediaStore::Filmstrip> strip;
};

// The frames made so far and the reader that makes the others.
struct MadeStrip {
    SourceStamp stamp;   // of the movie when the run began
    std::shared_ptr<StripMaker> maker;
    std::vector<QImage> frames;
    double duration = 0;
    bool more = false;   // frames were made after the first were published
};

// The peaks of a long sound made so far, as magnitudes, bucket by bucket as its parts came
// on screen; its picture is drawn scaled to the loudest of them.
struct PartialPeaks {
    SourceStamp stamp;
    double duration = 0;
    std::vector<float> peaks;
    std::vector<bool> made;
};

struct MadeWaveform {
    std::optional<QImage> picture;
    double duration = 0;
    bool decoded = false;
    bool whole = true;   // else the picture shows only the parts on screen so far
    std::optional<PartialPeaks> partial;   // of a picture that is not whole
};

// The buckets of `part` of a sound `duration` long laid out in `count` buckets, first and last.
std::pair<int, int> bucketsOf(ClipMediaCache::SourceRange part, double duration, int count)
{
    const auto at = [&](double seconds) {
        return std::clamp(static_cast<int>(std::floor(seconds / duration * count)), 0, count - 1);
    };
    const int first = at(part.from);
    return {first, std::max(first, at(std::nextafter(part.to, part.from)))};
}

// The buckets of `part` that `partial` has not made yet, from the first to the last of them;
// none when it has them all.
std::optional<std::pair<int, int>> missingIn(const PartialPeaks& partial, ClipMediaCache::SourceRange part)
{
    if (!(part.to > part.from) || partial.peaks.empty() || !(partial.duration > 0))
        return std::nullopt;
    const auto [first, last] = bucketsOf(part, partial.duration, static_cast<int>(partial.peaks.size()));
    std::optional<std::pair<int, int>> missing;
    for (int i = first; i <= last; ++i)
        if (!partial.made[std::size_t(i)])
            missing = std::pair{missing ? missing->first : i, i};
    return missing;
}

std::optional<QImage> pictureOf(const std::vector<float>& peaks, const QColor& tint)
{
    return WaveformGenerator::renderWaveform(WaveformGenerator::scaledToLoudest(peaks),
                                             QSizeF(double(peaks.size()), WaveformGenerator::renderHeight), tint);
}

// What the run makes last, on the low-priority pool.
struct MadeRest {
    std::optional<MadeStrip> strip;
    std::optional<MadeWaveform> waveform;
};

// The source's length, for the bars to find their range in its pictures; 0 when unknown.
double durationOf(const fs::path& file)
{
    auto reader = MediaReader::open(file);
    if (!reader)
        return 0;
    const auto duration = (*reader)->duration();
    return duration && std::isfinite(duration->seconds()) && duration->seconds() > 0 ? duration->seconds() : 0;
}

// The part's buckets that `known` lacks read into it (a fresh set when it is of another
// sound or layout), and its picture; whole and stored once every bucket is made.
MadeWaveform partOfWaveform(const fs::path& bundle, const SourceStamp& stamp, const std::string& audioPath, int buckets,
                            const QColor& tint, double length, ClipMediaCache::SourceRange part,
                            std::optional<PartialPeaks> known)
{
    if (!known || known->stamp != stamp || known->duration != length || known->peaks.size() != std::size_t(buckets))
        known = PartialPeaks{stamp, length, std::vector<float>(std::size_t(buckets), 0.0f),
                             std::vector<bool>(std::size_t(buckets), false)};
    MadeWaveform made{std::nullopt, length, false, false, std::nullopt};
    if (const auto missing = missingIn(*known, part)) {
        made.decoded = true;
        // From the first missing bucket's start to the last one's end, so each is read whole.
        const double from = missing->first * length / buckets;
        const double to = (missing->second + 1) * length / buckets;
        auto peaks = WaveformGenerator::readUnscaledPeaksBetween(bundle / audioPath, buckets, from, to);
        if (!peaks || peaks->size() != std::size_t(buckets))
            return made;
        for (std::size_t i = 0; i < peaks->size(); ++i)
            known->peaks[i] = std::max(known->peaks[i], (*peaks)[i]);
        std::fill(known->made.begin() + missing->first, known->made.begin() + missing->second + 1, true);
    }
    if (std::any_of(known->made.begin(), known->made.end(), [](bool each) { return each; }))
        made.picture = pictureOf(known->peaks, tint);
    made.whole = std::all_of(known->made.begin(), known->made.end(), [](bool each) { return each; });
    if (!made.whole) {
        made.partial = std::move(known);
    } else if (made.picture && SourceMediaStore::stampOf(bundle, audioPath) == stamp) {
        SourceMediaStore::writeWaveform(bundle, stamp, {*made.picture, length});
    }
    return made;
}

// The stored waveform; else, for a sound longer than `wholeUpTo` seconds, the parts on screen
// so far, read into `known` (nothing for a sound wholly off screen); else the part on screen
// alone when that is not all of it; else the whole sound, made and stored.
MadeWaveform waveformOf(const fs::path& bundle, const std::string& audioPath, int buckets, const QColor& tint,
                        std::optional<ClipMediaCache::SourceRange> part, double wholeUpTo,
                        std::optional<PartialPeaks> known, double knownLength = 0)
{
    const std::optional<SourceStamp> stamp = SourceMediaStore::stampOf(bundle, audioPath);
    if (!stamp)
        return {};
    if (auto stored = SourceMediaStore::readWaveform(bundle, *stamp))
        return {std::move(stored->picture), stored->duration, false, true, std::nullopt};
    MadeWaveform made{std::nullopt, 0, true, true, std::nullopt};
    const fs::path sound = bundle / audioPath;
    // Opening an hour-long movie reads its whole index: a length already known is taken.
    if (known && known->stamp == *stamp)
        knownLength = known->duration;
    const double length = !part ? 0 : knownLength > 0 ? knownLength : durationOf(sound);
    const bool partOnly = part && length > 0 && (part->from > 0 || part->to < length);
    if (partOnly && length > wholeUpTo) {
        return partOfWaveform(bundle, *stamp, audioPath, std::max(buckets, 8), tint, length, *part, std::move(known));
    }
    if (partOnly && part->to > part->from) {
        MadeWaveform first = partOfWaveform(bundle, *stamp, audioPath, std::max(buckets, 8), tint, length, *part, std::nullopt);
        if (first.picture) {
            first.decoded = true;
            first.partial.reset();   // the rest follows whole
            return first;
        }
    }
    auto peaks = WaveformGenerator::readPeaks(sound, std::max(buckets, 8));
    if (!peaks || peaks->empty())
        return made;
    made.picture = WaveformGenerator::renderWaveform(
        *peaks, QSizeF(double(peaks->size()), WaveformGenerator::renderHeight), tint);
    if (!made.picture)
        return made;
    made.duration = durationOf(sound);
    // Stored only when the sound is still what was read.
    if (SourceMediaStore::stampOf(bundle, audioPath) == stamp)
        SourceMediaStore::writeWaveform(bundle, *stamp, {*made.picture, made.duration});
    return made;
}

} // namespace

struct ClipMediaCache::Entry {
    ClipMedia media;
    bool hasMedia = false;
    std::optional<Request> newest;    // the last request, to drop repeats
    std::optional<Request> waiting;   // to run next
    std::uint64_t generation = 0;     // moves with every request and cancel
    std::uint64_t running = 0;        // the generation of the run under way; 0: none
    std::optional<SourceRange> shown; // what the timeline shows of the source, as last told
    std::optional<MadeStrip> strip;   // the run's frames so far, while it makes the others
    bool wholeWaveform = false;       // only the part of the waveform on screen is made so far
    std::optional<PartialPeaks> partialWaveform;   // a long sound's parts made so far

    // Whether `shown` holds a part of a long sound's waveform not made yet.
    bool waveformMisses(const std::optional<SourceRange>& range) const
    {
        return partialWaveform && range && range->to > range->from && missingIn(*partialWaveform, *range);
    }
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);   // of the run under way
    QTimer* settle = nullptr;
};

int ClipMediaCache::frameCount(double barWidth) { return ClipThumbnailStripGenerator::recommendedFrameCount(barWidth); }

int ClipMediaCache::waveformBuckets(double barWidth)
{
    const double buckets = std::max(std::floor(2 * barWidth), 64.0);
    return buckets >= maxWaveformBuckets ? maxWaveformBuckets : static_cast<int>(buckets);
}

ClipMediaCache::Request ClipMediaCache::requestFor(const fs::path& bundle, const Clip& clip, double barWidth)
{
    return {bundle, clip.sourceVideoPath, clip.sourceAudioPath.value_or(clip.sourceVideoPath), barWidth};
}

std::string ClipMediaCache::sourceKey(const fs::path& bundle, const Clip& clip)
{
    const Request asked = requestFor(bundle, clip, 0);
    return asked.bundle.string() + '\n' + asked.videoPath + '\n' + asked.audioPath;
}

double ClipMediaCache::sourceWidth(const Clip& clip, double barWidth)
{
    const double length = clip.sourceOut.seconds - clip.sourceIn.seconds;
    if (!(length > 0) || !(clip.sourceOut.seconds > 0) || !std::isfinite(clip.sourceOut.seconds))
        return barWidth;
    return barWidth * clip.sourceOut.seconds / length;
}

std::vector<int> ClipMediaCache::framesShown(int frameCount, double duration, SourceRange shown)
{
    std::vector<int> frames;
    if (frameCount < 1 || !(duration > 0) || !(shown.to > shown.from))
        return frames;
    const std::vector<double> times = ClipThumbnailStripGenerator::sampleTimes(duration, frameCount);
    // Frame i stands for the slice around its time, as the bars draw it.
    const double slice = times.size() > 1 ? times[1] - times[0] : duration;
    for (std::size_t i = 0; i < times.size(); ++i)
        if (times[i] + slice / 2 > shown.from && times[i] - slice / 2 < shown.to)
            frames.push_back(static_cast<int>(i));
    return frames;
}

ClipMediaCache::ClipMediaCache(QColor waveformTint, std::chrono::milliseconds settleDelay, QObject* parent)
    : QObject(parent), waveformTint_(std::move(waveformTint)), settleDelay_(settleDelay)
{
}

ClipMediaCache::~ClipMediaCache()
{
    // The continuations die with this object; the generators' file writes are waited for,
    // and frames not yet begun are not made.
    for (auto& [source, each] : entries_)
        each->stop->store(true);
    for (QFuture<void>& work : working_)
        work.waitForFinished();
}

ClipMediaCache::Entry& ClipMediaCache::entry(const std::string& source)
{
    std::unique_ptr<Entry>& found = entries_[source];
    if (!found) {
        found = std::make_unique<Entry>();
        found->settle = new QTimer(this);
        found->settle->setSingleShot(true);
        found->settle->setInterval(settleDelay_);
        connect(found->settle, &QTimer::timeout, this, [this, source] {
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

std::vector<Uuid> ClipMediaCache::clipsOf(const std::string& source) const
{
    std::vector<Uuid> clips;
    for (const auto& [clipId, shown] : clips_)
        if (shown.source == source)
            clips.push_back(clipId);
    return clips;
}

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

void ClipMediaCache::request(const fs::path& bundle, const Clip& clip, double sourceBarWidth,
                             std::optional<SourceRange> shownRange)
{
    const std::string source = sourceKey(bundle, clip);
    Shown& shown = clips_[clip.id];
    if (!shown.source.empty() && shown.source != source) {
        // The clip now shows another source: the old one goes on for its other clips.
        const std::string old = shown.source;
        shown.active = false;
        if (!ownerOf(old))
            cancelSource(old);
    }
    shown.source = source;
    shown.timelineStart = clip.timelineStart.seconds;
    shown.active = true;

    Entry& found = entry(source);
    found.shown = shownRange;
    Request asked = requestFor(bundle, clip, sourceBarWidth);
    // The same pictures again, unless a long sound's waveform now shows a part not made yet.
    if (found.newest == asked && !found.waveformMisses(shownRange))
        return;
    const bool first = !found.newest && found.running == 0;
    found.newest = asked;
    found.waiting = std::move(asked);
    ++found.generation;
    if (first)
        startRun(source);
    else
        found.settle->start();
}

void ClipMediaCache::cancelSource(const std::string& source)
{
    auto found = entries_.find(source);
    if (found == entries_.end())
        return;
    Entry& cancelled = *found->second;
    if (cancelled.running == 0 && !cancelled.waiting && !cancelled.newest)
        return;
    cancelled.settle->stop();
    cancelled.stop->store(true);
    cancelled.waiting.reset();
    cancelled.newest.reset();
    ++cancelled.generation;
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
    for (auto& [clipId, shown] : clips_)
        shown.active = false;
    for (auto& [source, each] : entries_) {
        cancelSource(source);
        each->media = {};
        each->hasMedia = false;
        each->partialWaveform.reset();
    }
}

const ClipMedia* ClipMediaCache::media(const Uuid& clipId) const
{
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
    std::erase_if(working_, [](const QFuture<void>& each) { return each.isFinished(); });
    working_.push_back(QFuture<void>(work));
    // A watcher of ours hands the result over on the main thread and goes with this cache.
    auto* watcher = new QFutureWatcher<T>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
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

void ClipMediaCache::startRun(const std::string& source)
{
    Entry& found = *entries_.at(source);
    const Request asked = *found.waiting;
    found.waiting.reset();
    const std::uint64_t run = found.generation;
    found.running = run;
    found.stop = std::make_shared<std::atomic<bool>>(false);
    // A source is only asked for through a shown clip, so it has an owner here.
    const Uuid owner = ownerOf(source).value_or(clipsOf(source).front());
    emit runStarted(owner);

    if (asked.videoPath.empty()) {
        makeWaveform(source, owner, run, asked);
        return;
    }
    const int count = frameCount(asked.barWidth);
    QFuture<StoredStrip> stored = DeferredWork::run([asked, count] {
        StoredStrip found{SourceMediaStore::stampOf(asked.bundle, asked.videoPath), std::nullopt};
        if (found.stamp)
            found.strip = SourceMediaStore::readFilmstrip(asked.bundle, *found.stamp, count);
        return found;
    });
    whenDone(stored, [this, source, owner, run, asked](StoredStrip found) {
        if (!isCurrent(source, run)) {
            endRun(source);
            return;
        }
        if (found.strip) {
            Entry& published = *entries_.at(source);
            published.media.thumbnails = std::move(found.strip->frames);
            published.media.sourceDuration = found.strip->duration;
            publish(source);
            makeWaveform(source, owner, run, asked);
        } else if (found.stamp) {
            makeShownFrames(source, owner, run, asked, *found.stamp);
        } else {
            makeWaveform(source, owner, run, asked);
        }
    });
}

void ClipMediaCache::makeShownFrames(const std::string& source, const Uuid& owner, std::uint64_t run,
                                     const Request& asked, const SourceStamp& stamp)
{
    emit decoding(owner, Picture::filmstrip);
    Entry& found = *entries_.at(source);
    const std::optional<SourceRange> shown = found.shown;
    const std::shared_ptr<std::atomic<bool>> stop = found.stop;
    const int count = frameCount(asked.barWidth);
    QFuture<MadeStrip> made = DeferredWork::run([asked, count, shown, stop, stamp] {
        MadeStrip strip;
        strip.stamp = stamp;
        std::optional<StripMaker> maker = StripMaker::open(asked.bundle / asked.videoPath, count);
        if (!maker)
            return strip;
        strip.maker = std::make_shared<StripMaker>(std::move(*maker));
        strip.duration = strip.maker->duration();
        strip.frames.resize(std::size_t(strip.maker->frameCount()));
        std::vector<int> first;
        if (shown) {
            first = framesShown(strip.maker->frameCount(), strip.duration, *shown);
        } else {
            for (int i = 0; i < strip.maker->frameCount(); ++i)
                first.push_back(i);
        }
        strip.maker->make(first, strip.frames, stop.get());
        return strip;
    });
    whenDone(made, [this, source, owner, run, asked](MadeStrip strip) {
        if (!isCurrent(source, run)) {
            endRun(source);
            return;
        }
        Entry& found = *entries_.at(source);
        if (std::any_of(strip.frames.begin(), strip.frames.end(), [](const QImage& frame) { return !frame.isNull(); })) {
            found.media.thumbnails = strip.frames;
            found.media.sourceDuration = strip.duration;
            publish(source);
        }
        found.strip = std::move(strip);
        makeWaveform(source, owner, run, asked);
    });
}

double ClipMediaCache::movieLength(const std::string& source) const
{
    const Entry& found = *entries_.at(source);
    return found.strip && found.strip->duration > 0 ? found.strip->duration : found.media.sourceDuration;
}

void ClipMediaCache::makeWaveform(const std::string& source, const Uuid& owner, std::uint64_t run, const Request& asked)
{
    if (asked.audioPath.empty()) {
        makeOtherFrames(source, run, asked);
        return;
    }
    // On screen: the part shown first; off screen: all of it at the lowest priority.
    const std::optional<SourceRange> shown = entries_.at(source)->shown;
    const bool onScreen = !shown || shown->to > shown->from;
    const auto make = [asked, shown, buckets = waveformBuckets(asked.barWidth), tint = waveformTint_,
                       wholeUpTo = double(wholeWaveformSeconds_.count()), known = entries_.at(source)->partialWaveform,
                       knownLength = asked.audioPath == asked.videoPath ? movieLength(source) : 0.0] {
        return waveformOf(asked.bundle, asked.audioPath, buckets, tint, shown, wholeUpTo, known, knownLength);
    };
    QFuture<MadeWaveform> picture = onScreen ? DeferredWork::run(make) : DeferredWork::runAtLowPriority(make);
    whenDone(picture, [this, source, owner, run, asked](MadeWaveform made) {
        if (made.decoded && isCurrent(source, run))
            emit decoding(owner, Picture::waveform);
        if (made.picture && isCurrent(source, run)) {
            Entry& published = *entries_.at(source);
            published.media.waveform = std::move(*made.picture);
            if (published.media.sourceDuration <= 0)
                published.media.sourceDuration = made.duration;
            publish(source);
        }
        if (!isCurrent(source, run)) {
            endRun(source);
            return;
        }
        Entry& found = *entries_.at(source);
        found.wholeWaveform = made.picture && !made.whole && !made.partial;
        found.partialWaveform = std::move(made.partial);
        makeOtherFrames(source, run, asked);
    });
}

void ClipMediaCache::makeOtherFrames(const std::string& source, std::uint64_t run, const Request& asked)
{
    Entry& found = *entries_.at(source);
    std::optional<MadeStrip> strip = std::exchange(found.strip, std::nullopt);
    const bool wholeWaveform = std::exchange(found.wholeWaveform, false);
    if ((!strip || !strip->maker) && !wholeWaveform) {
        endRun(source);
        return;
    }
    const std::shared_ptr<std::atomic<bool>> stop = found.stop;
    QFuture<MadeRest> made = DeferredWork::runAtLowPriority(
        [asked, stop, strip = std::move(strip), wholeWaveform, buckets = waveformBuckets(asked.barWidth),
         tint = waveformTint_]() mutable {
            MadeRest rest;
            if (strip && strip->maker) {
                std::vector<int> others;
                for (std::size_t i = 0; i < strip->frames.size(); ++i)
                    if (strip->frames[i].isNull())
                        others.push_back(static_cast<int>(i));
                strip->maker->make(others, strip->frames, stop.get());
                strip->more = std::any_of(others.begin(), others.end(),
                                          [&](int i) { return !strip->frames[std::size_t(i)].isNull(); });
                // Stored once every frame was tried, and only while the movie is still what was read.
                if (!stop->load() && SourceMediaStore::stampOf(asked.bundle, asked.videoPath) == strip->stamp)
                    SourceMediaStore::writeFilmstrip(asked.bundle, strip->stamp, {strip->frames, strip->duration});
                strip->maker.reset();
                rest.strip = std::move(strip);
            }
            if (wholeWaveform && !stop->load())
                rest.waveform = waveformOf(asked.bundle, asked.audioPath, buckets, tint, std::nullopt, 0, std::nullopt);
            return rest;
        });
    whenDone(made, [this, source, run](MadeRest rest) {
        if (isCurrent(source, run)) {
            Entry& published = *entries_.at(source);
            bool changed = false;
            if (rest.strip && rest.strip->more) {
                published.media.thumbnails = std::move(rest.strip->frames);
                published.media.sourceDuration = rest.strip->duration;
                changed = true;
            }
            if (rest.waveform && rest.waveform->picture) {
                published.media.waveform = std::move(*rest.waveform->picture);
                changed = true;
            }
            if (changed)
                publish(source);
        }
        endRun(source);
    });
}

void ClipMediaCache::endRun(const std::string& source)
{
    Entry& found = *entries_.at(source);
    found.running = 0;
    found.strip.reset();
    found.wholeWaveform = false;
    if (found.waiting) {
        if (!found.settle->isActive())
            startRun(source);
        return;
    }
    for (const Uuid& clipId : clipsOf(source))
        emit settled(clipId);
}
