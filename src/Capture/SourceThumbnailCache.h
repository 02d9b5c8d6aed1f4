#pragma once

#include "Capture/CaptureSource.h"

#include <QImage>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

// The small live pictures of the capture sources in the source picker: one image per
// source id, at most 640 x 360 and aspect-fit inside the source's own size capped at that
// box, taken once between two clear() calls. Every change is announced by willChange()
// after it was made.
//
// Threads: everything here is on the main thread; the screenshots are taken on workers
// and stored back on the main thread.
class SourceThumbnailCache : public QObject {
    Q_OBJECT
public:
    // A picture of the source, or none (gone, or the grab failed; a failure is logged).
    using Snapshotter = std::function<std::optional<QImage>(const CaptureSource& source)>;

    static SourceThumbnailCache& shared();
    explicit SourceThumbnailCache(Snapshotter snapshot = snapshotOf, QObject* parent = nullptr);

    // Starts a screenshot unless the source's image is stored or one is being taken.
    void fetchIfNeeded(const CaptureSource& source);
    // Forgets every image and every screenshot under way, and announces it.
    void clear();
    // The stored image; never starts a screenshot.
    std::optional<QImage> image(const std::string& sourceID) const;

    // The screenshot of one source on this desktop, through the recording grabbers.
    static std::optional<QImage> snapshotOf(const CaptureSource& source);

signals:
    void willChange();

private:
    Snapshotter snapshot_;
    std::map<std::string, QImage> cache_;
    std::set<std::string> inflight_;
    // A screenshot that ends after a clear() belongs to an older list: it is dropped.
    std::int64_t generation_ = 0;
};
