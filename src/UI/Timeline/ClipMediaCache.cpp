#include "UI/Timeline/ClipMediaCache.h"

#include "Document/BundleThumbnails.h"
#include "Document/Clip.h"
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

std::optional<QImage> loadWaveform(const std::optional<fs::path>& file)
{
    if (!file)
        return std::nullopt;
    QImage picture = loadPicture(*file);
    if (picture.isNull())
        return std::nullopt;
    return picture;
}

} // namespace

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
    const double buckets = std::max(std::floor(2 * barWidth), 64.0);
    return buckets >= maxWaveformBuckets ? maxWaveformBuckets : static_cast<int>(buckets);
}

ClipMediaCache::Request ClipMediaCache::requestFor(const fs::path& bundle, const Clip& clip, double barWidth)
{
    return {bundle, clip.sourceVideoPath, clip.sourceAudioPath.value_or(clip.sourceVideoPath), barWidth};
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

ClipMediaCache::Entry& ClipMediaCache::entry(const Uuid& clipId)
{
    std::unique_ptr<Entry>& found = entries_[clipId];
    if (!found) {
        found = std::make_unique<Entry>();
        found->settle = new QTimer(this);
        found->settle->setSingleShot(true);
        found->settle->setInterval(settleDelay_);
        connect(found->settle, &QTimer::timeout, this, [this, clipId] {
            if (entries_.at(clipId)->running == 0)
                startRun(clipId);
        });
    }
    return *found;
}

void ClipMediaCache::request(const fs::path& bundle, const Clip& clip, double barWidth)
{
    Entry& found = entry(clip.id);
    Request asked = requestFor(bundle, clip, barWidth);
    if (found.newest == asked)
        return;
    const bool first = !found.newest && found.running == 0;
    found.newest = asked;
    found.waiting = std::move(asked);
    ++found.generation;
    if (first)
        startRun(clip.id);
    else
        found.settle->start();
}

void ClipMediaCache::cancel(const Uuid& clipId)
{
    auto found = entries_.find(clipId);
    if (found == entries_.end())
        return;
    Entry& cancelled = *found->second;
    if (cancelled.running == 0 && !cancelled.waiting && !cancelled.newest)
        return;
    cancelled.settle->stop();
    cancelled.waiting.reset();
    cancelled.newest.reset();
    ++cancelled.generation;
    if (cancelled.running == 0)
        emit settled(clipId);
}

void ClipMediaCache::keepOnly(const std::vector<Uuid>& shown)
{
    std::vector<Uuid> gone;
    for (const auto& [clipId, each] : entries_) {
        if (std::find(shown.begin(), shown.end(), clipId) == shown.end())
            gone.push_back(clipId);
    }
    for (const Uuid& clipId : gone)
        cancel(clipId);
}

void ClipMediaCache::clear()
{
    std::vector<Uuid> clips;
    for (const auto& [clipId, each] : entries_)
        clips.push_back(clipId);
    for (const Uuid& clipId : clips) {
        cancel(clipId);
        Entry& forgotten = *entries_.at(clipId);
        forgotten.media = {};
        forgotten.hasMedia = false;
    }
}

const ClipMedia* ClipMediaCache::media(const Uuid& clipId) const
{
    auto found = entries_.find(clipId);
    return found != entries_.end() && found->second->hasMedia ? &found->second->media : nullptr;
}

bool ClipMediaCache::isBusy(const Uuid& clipId) const
{
    auto found = entries_.find(clipId);
    return found != entries_.end() && (found->second->running != 0 || found->second->waiting);
}

bool ClipMediaCache::isCurrent(const Uuid& clipId, std::uint64_t run) const
{
    return entries_.at(clipId)->generation == run;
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

void ClipMediaCache::startRun(const Uuid& clipId)
{
    Entry& found = *entries_.at(clipId);
    const Request asked = *found.waiting;
    found.waiting.reset();
    const std::uint64_t run = found.generation;
    found.running = run;
    emit runStarted(clipId);

    if (asked.videoPath.empty()) {
        makeWaveform(clipId, run, asked);
        return;
    }
    const fs::path folder = filmstripFolder(asked.bundle / "thumbnails", clipId);
    QFuture<std::vector<QImage>> frames =
        ClipThumbnailStripGenerator::generate(asked.bundle / asked.videoPath, folder, frameCount(asked.barWidth))
            .then(QtFuture::Launch::Async, loadFrames);
    whenDone(frames, [this, clipId, run, asked](std::vector<QImage> loaded) {
        if (!isCurrent(clipId, run)) {
            endRun(clipId);
            return;
        }
        if (!loaded.empty()) {
            Entry& published = *entries_.at(clipId);
            published.media.thumbnails = std::move(loaded);
            published.hasMedia = true;
            emit mediaChanged(clipId);
        }
        makeWaveform(clipId, run, asked);
    });
}

void ClipMediaCache::makeWaveform(const Uuid& clipId, std::uint64_t run, const Request& asked)
{
    if (asked.audioPath.empty()) {
        endRun(clipId);
        return;
    }
    QFuture<std::optional<QImage>> picture =
        WaveformGenerator::generate(asked.bundle / asked.audioPath, waveformFile(asked.bundle, clipId),
                                    waveformBuckets(asked.barWidth), Brand::trackMusic())
            .then(QtFuture::Launch::Async, loadWaveform);
    whenDone(picture, [this, clipId, run](std::optional<QImage> loaded) {
        if (loaded && isCurrent(clipId, run)) {
            Entry& published = *entries_.at(clipId);
            published.media.waveform = std::move(*loaded);
            published.hasMedia = true;
            emit mediaChanged(clipId);
        }
        endRun(clipId);
    });
}

void ClipMediaCache::endRun(const Uuid& clipId)
{
    Entry& found = *entries_.at(clipId);
    found.running = 0;
    if (found.waiting) {
        if (!found.settle->isActive())
            startRun(clipId);
        return;
    }
    emit settled(clipId);
}
