#pragma once

#include "Document/Uuid.h"
#include "Thumbnails/ClipMedia.h"
#include "Thumbnails/SourceMediaStore.h"

#include <atomic>
#include <QColor>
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
struct Clip;

// The filmstrip frames and waveform pictures of the clip bars, made from the clips' media
// and kept in the bundle's "thumbnails" folder (SourceMediaStore), so that the next opening
// reads them instead of decoding; all of it off the main thread, on the background pool.
//
// The pictures are made once per source: the clips of one recording share one filmstrip and
// one waveform of the whole movie, and each bar draws its own range of them. Where nothing is
// stored, the frames of the part of the source the timeline shows come first (published as
// soon as they are made), then the waveform of that part, then the other frames and the whole
// waveform on the low-priority pool; each is stored once it is whole. The whole waveform of a
// sound longer than wholeWaveformLimit is not made ahead: decoding an hour of sound keeps a
// core busy for seconds. Its parts are made as they come on screen (a scroll or zoom asks for
// them) and put together, and it is stored once every part has been on screen.
//
// Each source has at most one run at a time, so two runs never write one store together.
// The newest request wins: it cancels the run under way (which then publishes nothing more
// and makes no more frames) and starts when that run has ended. A request following an
// earlier one for the clip waits for the requests to settle first, so a zoom or a trim
// drag makes one run at its end rather than one per step. Pictures are only ever replaced
// by new ones: a failed or cancelled run leaves the earlier ones in place.
class ClipMediaCache : public QObject {
    Q_OBJECT
public:
    // What one run makes pictures of: a whole source, at the width it would take on the timeline.
    struct Request {
        std::filesystem::path bundle;
        std::string videoPath;   // relative to the bundle; empty: no filmstrip
        std::string audioPath;   // the clip's sound file, else its movie; empty: no waveform
        double barWidth = 0;
        friend bool operator==(const Request&, const Request&) = default;
    };

    // The part of a source the timeline shows, in seconds of the source.
    struct SourceRange {
        double from = 0;
        double to = 0;
    };
    enum class Picture { filmstrip, waveform };
    Q_ENUM(Picture)

    // A waveform picture has one pixel per bucket; this keeps a long clip at high zoom from
    // asking for hundreds of megapixels (the bar stretches the picture anyway).
    static constexpr int maxWaveformBuckets = 8192;
    // Frames for a bar of this width: one per 80 points, 3 to 24.
    static int frameCount(double barWidth);
    // Waveform buckets for a bar of this width: about two per point, 64 to maxWaveformBuckets.
    static int waveformBuckets(double barWidth);
    static Request requestFor(const std::filesystem::path& bundle, const Clip& clip, double barWidth);
    // What the clips sharing pictures have in common: the bundle, the movie and the sound file.
    static std::string sourceKey(const std::filesystem::path& bundle, const Clip& clip);
    // The width of the whole source (its start to the clip's out point) at this bar's scale.
    static double sourceWidth(const Clip& clip, double barWidth);
    // The frames of a strip of `frameCount` across a source of `duration` seconds whose
    // slices meet `shown`, in order (each frame stands for the slice around its time).
    static std::vector<int> framesShown(int frameCount, double duration, SourceRange shown);

    // `waveformTint`: the colour the waveforms are drawn in (and stored in).
    explicit ClipMediaCache(QColor waveformTint, std::chrono::milliseconds settleDelay = std::chrono::milliseconds(150),
                            QObject* parent = nullptr);
    // Waits for the generators still writing into a bundle; results not yet handed over are dropped.
    ~ClipMediaCache() override;

    // Asks for the pictures of the clip's source at this width (see sourceWidth) in this
    // bundle. Asking again for exactly what was asked last for the source does nothing, unless
    // `shown` holds a part of a long sound's waveform not made yet.
    // `shown`: the part of the source the timeline shows, made first when nothing is stored
    // (an empty range: none of it); without one, the whole source is.
    void request(const std::filesystem::path& bundle, const Clip& clip, double sourceBarWidth,
                 std::optional<SourceRange> shownRange = std::nullopt);
    // The clip's bar is gone: when no other shown clip shares its source, that source's run
    // and what waits stop. Its pictures stay.
    void cancel(const Uuid& clipId);
    // Cancels the clips not in the list (their bars are gone).
    void keepOnly(const std::vector<Uuid>& shown);
    // Forgets every clip (another project): runs under way publish nothing.
    void clear();

    // Sounds up to this long have their whole waveform made ahead, longer ones part by part.
    static constexpr std::chrono::seconds kWholeWaveformLimit{600};
    void setWholeWaveformLimit(std::chrono::seconds limit) { wholeWaveformSeconds_ = limit; }

    // The pictures of the clip's source so far; nullptr before any.
    const ClipMedia* media(const Uuid& clipId) const;
    bool isBusy(const Uuid& clipId) const;

signals:
    // A run began working for a source; once per run, with the clip that owns it.
    void runStarted(const Uuid& ownerClipId);
    // The run found no stored picture of this kind for its source and decodes the source.
    void decoding(const Uuid& ownerClipId, ClipMediaCache::Picture picture);
    // The clip has new pictures (each clip of the source is told).
    void mediaChanged(const Uuid& clipId);
    // The last run of the clip's source has ended and nothing waits (each clip is told).
    void settled(const Uuid& clipId);

private:
    struct Entry;
    struct Shown {
        std::string source;
        double timelineStart = 0;
        bool active = false;   // asked for and not cancelled since
    };
    Entry& entry(const std::string& source);
    const Entry* entryOf(const Uuid& clipId) const;
    std::vector<Uuid> clipsOf(const std::string& source) const;
    std::optional<Uuid> ownerOf(const std::string& source) const;
    void cancelSource(const std::string& source);
    void startRun(const std::string& source);
    void makeShownFrames(const std::string& source, const Uuid& owner, std::uint64_t run, const Request& request,
                         const SourceMediaStore::SourceStamp& stamp);
    // The movie's length as this run's filmstrip found it, else as last published; 0 unknown.
    double movieLength(const std::string& source) const;
    void makeWaveform(const std::string& source, const Uuid& owner, std::uint64_t run, const Request& request);
    void makeOtherFrames(const std::string& source, std::uint64_t run, const Request& request);
    void publish(const std::string& source);
    void endRun(const std::string& source);
    bool isCurrent(const std::string& source, std::uint64_t run) const;
    template <class T, class Done>
    void whenDone(QFuture<T> work, Done done);

    QColor waveformTint_;
    std::chrono::milliseconds settleDelay_;
    std::chrono::seconds wholeWaveformSeconds_ = kWholeWaveformLimit;
    std::map<std::string, std::unique_ptr<Entry>> entries_;
    std::map<Uuid, Shown> clips_;
    std::vector<QFuture<void>> working_;
};
