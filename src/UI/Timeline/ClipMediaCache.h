#pragma once

#include "Document/Uuid.h"
#include "UI/Timeline/ClipBar.h"

#include <QFuture>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

// The filmstrip frames and waveform pictures of the clip bars, made from the clips' media
// into the bundle's "thumbnails" folder (reused there while fresh) and loaded off the main
// thread.
//
// Each clip has at most one run at a time, so two runs never write one strip folder or one
// waveform file together. The newest request wins: it cancels the run under way (which
// then publishes nothing more) and starts when that run has ended. A request following an
// earlier one for the clip waits for the requests to settle first, so a zoom or a trim
// drag makes one run at its end rather than one per step. Pictures are only ever replaced
// by new ones: a failed or cancelled run leaves the earlier ones in place.
class ClipMediaCache : public QObject {
    Q_OBJECT
public:
    // What one run makes pictures of.
    struct Request {
        std::filesystem::path bundle;
        std::string videoPath;   // relative to the bundle; empty: no filmstrip
        std::string audioPath;   // the clip's sound file, else its movie; empty: no waveform
        double barWidth = 0;
        friend bool operator==(const Request&, const Request&) = default;
    };

    // A waveform picture has one pixel per bucket; this keeps a long clip at high zoom from
    // asking for hundreds of megapixels (the bar stretches the picture anyway).
    static constexpr int maxWaveformBuckets = 8192;
    // Frames for a bar of this width: one per 80 points, 3 to 24.
    static int frameCount(double barWidth);
    // Waveform buckets for a bar of this width: about two per point, 64 to maxWaveformBuckets.
    static int waveformBuckets(double barWidth);
    static Request requestFor(const std::filesystem::path& bundle, const Clip& clip, double barWidth);
    // "thumbnails/clip-<UUID>-wave.png" in the bundle.
    static std::filesystem::path waveformFile(const std::filesystem::path& bundle, const Uuid& clipId);

    explicit ClipMediaCache(std::chrono::milliseconds settleDelay = std::chrono::milliseconds(150),
                            QObject* parent = nullptr);
    // Waits for the generators still writing into a bundle; results not yet handed over are dropped.
    ~ClipMediaCache() override;

    // Asks for the clip's pictures for a bar of this width in this bundle. Asking again for
    // exactly what was asked last does nothing.
    void request(const std::filesystem::path& bundle, const Clip& clip, double barWidth);
    // Stops the clip's run and what waits (its bar is gone); its pictures stay.
    void cancel(const Uuid& clipId);
    // Cancels the clips not in the list (their bars are gone).
    void keepOnly(const std::vector<Uuid>& shown);
    // Forgets every clip (another project): runs under way publish nothing.
    void clear();

    // The clip's pictures so far; nullptr before any.
    const ClipMedia* media(const Uuid& clipId) const;
    bool isBusy(const Uuid& clipId) const;

signals:
    // A run began working for the clip.
    void runStarted(const Uuid& clipId);
    // The clip has new pictures.
    void mediaChanged(const Uuid& clipId);
    // The clip's last run has ended and nothing waits.
    void settled(const Uuid& clipId);

private:
    struct Entry;
    Entry& entry(const Uuid& clipId);
    void startRun(const Uuid& clipId);
    void makeWaveform(const Uuid& clipId, std::uint64_t run, const Request& request);
    void endRun(const Uuid& clipId);
    bool isCurrent(const Uuid& clipId, std::uint64_t run) const;
    template <class T, class Done>
    void whenDone(QFuture<T> work, Done done);

    std::chrono::milliseconds settleDelay_;
    std::map<Uuid, std::unique_ptr<Entry>> entries_;
    std::vector<QFuture<void>> working_;
};
