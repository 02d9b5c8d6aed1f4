#pragma once

#include "Document/Clip.h"
#include "Compositor/LookScale.h"
#include "Document/Transition.h"
#include "Platform/Image/Image.h"
#include "Playback/ClipOnTimeline.h"
#include "Tracks/ClipTracks.h"

#include <QObject>
#include <QPointF>
#include <QSize>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class MediaPlayer;
struct Project;

// Composes the finished frames the preview shows: the Compositor in the application, a
// fake in tests.
class PreviewComposer {
public:
    virtual ~PreviewComposer() = default;
    virtual Image composeFrame(const Image& source, const Clip& clip, ProjectTime sourceTime, const CursorTrack& cursor,
                               const EventTrack& events, const std::optional<Image>& cameraFrame) = 0;
    // The pixels the clip's recording covers on this canvas, unzoomed; nothing when it cannot
    // tell. Called on the main thread, also while a frame is composed elsewhere: it reads
    // nothing composing changes.
    virtual std::optional<QSize> recordingSize(const Clip&) const { return std::nullopt; }
};
// Makes the composer for a canvas size and the scales of the look on it (canvas pixels per
// pixel of the recording and of the project's canvas, below 1 when composed smaller); a new
// one whenever either changes.
using PreviewComposers = std::function<std::unique_ptr<PreviewComposer>(QSize canvas, LookScales scales)>;
PreviewComposers compositorComposers();

// The canvas a project's frames are composed on, the size its export makes by default: its
// canvas size in whole pixels, 1920 x 1080 when that is no size.
QSize projectCanvas(const Project& project);

// What the preview composes the clip shown in, beyond its own settings.
struct PreviewClipContext {
    // The project's canvas, which the preview composes on, made as small as the drawable;
    // empty: the clip's source size.
    QSize canvas;
    // Its row's visibility, its entry transition, and the clip after it, whose entry (when
    // it mixes in from this clip's last frame) has that frame read ahead.
    ClipOnTimeline onTimeline;
    int framesPerSecond = 60;  // the rate a clip not at its recorded pace is sampled at
};
// The context of the clip shown with the playhead at `seconds`, as the project's timeline
// plays it, read where the export's render reads it (see clipOnTimeline); without a clip,
// only the canvas.
PreviewClipContext previewClipContext(const Project& project, const std::optional<Clip>& clip, double seconds);

// Everything one preview frame is composed from, taken on the main thread: composing it
// reads nothing else, so it may run on any thread.
struct PreviewFrameJob {
    // A composer composes one frame at a time: its lock is held while it composes.
    struct Composer {
        std::mutex lock;
        std::unique_ptr<PreviewComposer> composer;
    };
    std::shared_ptr<Composer> composer;
    QSize canvas;
    std::shared_ptr<const Clip> clip;           // none, or no frame: black
    std::optional<Image> source;
    std::optional<Image> camera;
    double sourceTime = 0;
    std::shared_ptr<const ClipTracks> tracks;
    bool hidden = false;   // black, whatever the source
    // The clip comes in over `from`, `outputSeconds` into it.
    struct Mix {
        Transition transition;
        Image from;
        double outputSeconds = 0;
    };
    std::optional<Mix> mix;

    Image compose() const;
};

// Turns the preview's state into frames: the main player's frame at the playhead's source
// time, with the camera player's frame when the clip shows its camera, composed with the
// clip's look, cursor and events. The canvas is the project's (the context's; without one
// the clip's source size), made as small as the drawable it is shown in at the canvas's own
// proportions, with every part of the look scaled as the export scales it on that canvas
// (the clip's sizes in canvas pixels by scaledLook, the layers' own sizes by the composer's
// look scale), so the preview shows the exported frame scaled down without composing
// pixels nobody sees. The cursor and event tracks are read on a worker once per clip and bundle, and
// again when the cursor's smoothing changes (the former tracks shown until then); other
// edits of the same clip take effect at the next frame without reading them again. While the player plays, a frame
// is composed at the player's time of the moment (the playhead it writes lags by up to a
// tick). A clip on a hidden row is black. Within a clip's entry transition its frame is
// mixed over the last frame of the clip before it, composed on the same canvas as the
// export composes it (read on a worker once per clip, canvas and bundle, already while the
// clip before it is shown; until it is in, the frame shows unmixed). Main thread only; the jobs it prepares may be composed anywhere.
class PreviewRenderer : public QObject {
    Q_OBJECT
public:
    explicit PreviewRenderer(PreviewComposers composers = compositorComposers(), QObject* parent = nullptr);
    ~PreviewRenderer() override;

    // The players may be null; they must outlive their use here or be replaced first.
    void update(const MediaPlayer* player, const MediaPlayer* cameraPlayer, std::optional<Clip> clip,
                std::filesystem::path bundlePath, double playheadTime, PreviewClipContext context = {});

    // The composed canvas for a drawable of `drawable` pixels; black without a clip, a
    // player or a decoded frame. The same as prepare(drawable).compose().
    Image render(QSize drawable);
    // What render() composes, to be composed elsewhere; the composer made for a new canvas
    // size is made here.
    PreviewFrameJob prepare(QSize drawable);

    // While the player plays forward: seconds of the wall clock until the frame after the
    // one prepared last is due (below 0 by how long ago, when it is due already); nothing
    // otherwise, or while that frame is not decoded yet.
    std::optional<double> secondsToNextFrame() const;
    // While the player plays forward and the frame prepared last is still the newest it has
    // up to now, with the next one not decoded yet: a frame composed now would show the
    // same picture (the player's frameArrived tells when the next one is in).
    bool awaitsNextFrame() const;

    const ClipTracks& tracks() const { return *tracks_; }
    bool isLoadingTracks() const { return loadingTracks_; }
    // The picture the shown clip's entry transition mixes from, on the canvas composed last;
    // none before it is read, or without a transition.
    const std::optional<Image>& transitionFromPicture() const;
    // A clip's last frame is being read for a transition (this clip's or the next one's).
    bool isReadingTransitionPicture() const { return fromPicture_ && !fromPicture_->image; }
    // The clip's source time the last render composed at.
    double sourceTime() const;

    // The project's canvas when given, else the clip's source size, else the drawable's
    // size, else 1920 x 1080.
    static QSize canvasSize(const std::optional<Clip>& clip, QSize drawable, QSize projectCanvas = {});
    // The canvas a frame for `drawable` is composed on: canvasSize fitted into the drawable,
    // never larger, at exactly the canvas's proportions where a size near the fitted one has
    // them (so that text wraps as on the whole canvas).
    static QSize composedSize(const std::optional<Clip>& clip, QSize drawable, QSize projectCanvas = {});
    // The same for a canvas of `full` pixels.
    static QSize fittedCanvas(QSize full, QSize drawable);
    // The clip with its look sizes in canvas pixels multiplied by their scales, as an export scales them.
    static Clip scaledLook(Clip clip, LookScales scales);
    // How a canvas is scaled and placed to lie centred in a target, whole.
    struct Fit {
        double scale = 1;
        QPointF offset;
    };
    static Fit aspectFit(QSizeF canvas, QSizeF target);
    // What the player should convert the recording's pictures to for a recording drawn at
    // `drawn` pixels unzoomed: that size, enlarged by the clip's deepest zoom so a zoomed
    // frame keeps every pixel it shows; nothing (the movie's own size) when that is no
    // smaller than the movie or when an animated scale, turn or move may enlarge it.
    static std::optional<QSize> frameSize(const Clip& clip, QSize drawn);
    // Above 0.5 of the camera's keyframed switch shows it; without keyframes the camera's
    // own switch decides.
    static bool cameraShows(const Clip& clip, double sourceSeconds);

signals:
    // The tracks of the current clip have been read; always after the update() that asked.
    void tracksChanged();
    // The size the main player should convert pictures to changed (frameSize of the clip
    // and the canvas composed last).
    void frameSizeChanged(std::optional<QSize> size);
    // The picture an entry transition mixes from has been read.
    void transitionFromPictureChanged();

private:
    // keepShown: the tracks shown stay until the new ones arrive.
    void loadTracks(bool keepShown);
    // The last frame of `clip` for this canvas, when read; starts reading it otherwise.
    const std::optional<Image>* fromPicture(const Clip& clip, bool hidden, QSize canvas, QSize projectCanvas);
    void wantFrameSize(const Clip& composed);

    PreviewComposers composers_;
    std::shared_ptr<PreviewFrameJob::Composer> composer_;
    QSize composerCanvas_;
    LookScales composerScales_;
    const MediaPlayer* player_ = nullptr;
    const MediaPlayer* cameraPlayer_ = nullptr;
    std::shared_ptr<const Clip> clip_;
    // clip_ scaled for the last composed size, and the scales.
    std::shared_ptr<const Clip> scaledClip_;
    LookScales scaledBy_;
    std::optional<QSize> frameSize_;
    std::optional<double> composedFrame_;   // the time of the recorded frame prepared last
    std::filesystem::path bundlePath_;
    double playheadTime_ = 0;
    std::shared_ptr<const ClipTracks> tracks_ = std::make_shared<const ClipTracks>();
    std::optional<Uuid> tracksClip_;
    std::filesystem::path tracksBundle_;
    double tracksSmoothing_ = 0;
    bool loadingTracks_ = false;
    std::uint64_t trackLoad_ = 0;
    PreviewClipContext context_;
    // The last frame of context_.from, and what it was composed for.
    struct FromPicture {
        Clip clip;
        bool hidden = false;
        QSize canvas;
        QSize projectCanvas;   // the whole canvas the preview's is made smaller from
        int framesPerSecond = 0;
        std::filesystem::path bundle;
        std::optional<Image> image;   // none while it is read
        bool operator==(const FromPicture& other) const
        {
            return clip == other.clip && hidden == other.hidden && canvas == other.canvas && projectCanvas == other.projectCanvas
                   && framesPerSecond == other.framesPerSecond && bundle == other.bundle;
        }
    };
    std::optional<FromPicture> fromPicture_;
    std::uint64_t fromLoad_ = 0;
};
