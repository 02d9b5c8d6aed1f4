#include "Playback/PreviewRenderer.h"

#include "Compositor/Compositor.h"
#include "Compositor/LookScale.h"
#include "Document/CameraSwitch.h"
#include "Document/Project.h"
#include "Playback/ClipFrameSource.h"
#include "Playback/ClipInputs.h"
#include "Playback/ClipOnTimeline.h"
#include "Platform/Media/MediaPlayer.h"
#include "Support/ResourceFolder.h"
#include "Playback/ClipTime.h"

#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <numeric>

namespace {

constexpr QSize kFallbackCanvas{1920, 1080};

QSize canvasOf(QSize project, const Clip* clip, QSize drawable)
{
    if (!project.isEmpty())
        return project;
    if (clip && clip->sourceSize.width > 0 && clip->sourceSize.height > 0)
        return QSize(static_cast<int>(std::lround(clip->sourceSize.width)),
                     static_cast<int>(std::lround(clip->sourceSize.height)));
    if (drawable.width() > 0 && drawable.height() > 0)
        return drawable;
    return kFallbackCanvas;
}

class CompositorComposer : public PreviewComposer {
public:
    // The preview does not wait for the camera's person mask: it runs beside the frames.
    CompositorComposer(QSize canvas, LookScales scales)
        : compositor_(QSizeF(canvas), resourceFolder(), ModelPersonSegmenter::Schedule::background, scales)
    {
    }
    Image composeFrame(const Image& source, const Clip& clip, ProjectTime sourceTime, const CursorTrack& cursor,
                       const EventTrack& events, const std::optional<Image>& cameraFrame) override
    {
        return compositor_.composeFrame(source, clip, sourceTime, cursor, events, cameraFrame);
    }
    std::optional<QSize> recordingSize(const Clip& clip) const override
    {
        FrameLook look = Compositor::lookOf(clip, ProjectTime{0}, CursorTrack{});
        look.zoom = QRectF(0, 0, 1, 1);
        const QRectF content = compositor_.geometryOf(look).content;
        // Whole pixels as the pipeline places the recording: each edge rounded.
        if (!std::isfinite(content.left()) || !std::isfinite(content.top()) || !std::isfinite(content.right())
            || !std::isfinite(content.bottom()) || std::abs(content.width()) > 1e5 || std::abs(content.height()) > 1e5)
            return std::nullopt;
        const QSize size(static_cast<int>(std::lround(content.right()) - std::lround(content.left())),
                         static_cast<int>(std::lround(content.bottom()) - std::lround(content.top())));
        return size.isEmpty() ? std::nullopt : std::optional<QSize>(size);
    }

private:
    Compositor compositor_;
};

// The recording's own size, which the look's sizes are given in; the canvas without one.
QSizeF recordingSizeOf(const Clip* clip, QSize canvas)
{
    if (clip && clip->sourceSize.width > 0 && clip->sourceSize.height > 0)
        return QSizeF(clip->sourceSize.width, clip->sourceSize.height);
    return QSizeF(canvas);
}

}   // namespace

QSize projectCanvas(const Project& project)
{
    const QSize stated = statedCanvas(project);
    return stated.isEmpty() ? kFallbackCanvas : stated;
}

PreviewClipContext previewClipContext(const Project& project, const std::optional<Clip>& clip, double seconds)
{
    PreviewClipContext context;
    context.canvas = projectCanvas(project);
    if (!clip)
        return context;
    context.onTimeline = clipOnTimeline(project.timeline, *clip, seconds);
    if (project.frameRate > 0)
        context.framesPerSecond = static_cast<int>(std::min<std::int64_t>(project.frameRate, 1000));
    return context;
}

PreviewComposers compositorComposers()
{
    return [](QSize canvas, LookScales scales) { return std::make_unique<CompositorComposer>(canvas, scales); };
}

PreviewRenderer::PreviewRenderer(PreviewComposers composers, QObject* parent)
    : QObject(parent), composers_(std::move(composers))
{
}

PreviewRenderer::~PreviewRenderer() = default;

void PreviewRenderer::update(const MediaPlayer* player, const MediaPlayer* cameraPlayer, std::optional<Clip> clip,
                             std::filesystem::path bundlePath, double playheadTime, PreviewClipContext context)
{
    context_ = std::move(context);
    // A picture read for another clip before it, or another project, is of no more use
    // (judged once a clip is given: between two clips the preview gives none).
    const auto wants = [&](const std::optional<ClipOnTimeline::Entry>& entry) {
        return entry && entry->from.id == fromPicture_->clip.id && entry->fromHidden == fromPicture_->hidden;
    };
    const ClipOnTimeline& on = context_.onTimeline;
    if (fromPicture_ && clip && (!(wants(on.entry) || wants(on.nextEntry))
            || bundlePath != fromPicture_->bundle)) {
        fromPicture_.reset();
        ++fromLoad_;
    }
    if (player != player_)
        composedFrame_.reset();   // a time of the former player's movie
    player_ = player;
    cameraPlayer_ = cameraPlayer;
    clip_ = clip ? std::make_shared<const Clip>(std::move(*clip)) : nullptr;
    scaledClip_.reset();
    bundlePath_ = std::move(bundlePath);
    playheadTime_ = playheadTime;
    const std::optional<Uuid> id = clip_ ? std::optional<Uuid>(clip_->id) : std::nullopt;
    if (id != tracksClip_ || bundlePath_ != tracksBundle_)
        loadTracks(false);
    else if (clip_ && clip_->cursor.smoothing != tracksSmoothing_)
        loadTracks(true);   // the same pointer path smoothed anew: shown as it was until then
}

void PreviewRenderer::loadTracks(bool keepShown)
{
    tracksClip_ = clip_ ? std::optional<Uuid>(clip_->id) : std::nullopt;
    tracksBundle_ = bundlePath_;
    tracksSmoothing_ = clip_ ? clip_->cursor.smoothing : 0;
    if (!keepShown)
        tracks_ = std::make_shared<const ClipTracks>();
    const std::uint64_t load = ++trackLoad_;
    if (!clip_ || bundlePath_.empty()) {
        loadingTracks_ = false;
        return;
    }
    loadingTracks_ = true;
    QtConcurrent::run([clip = *clip_, bundle = bundlePath_] { return loadClipTracks(clip, bundle); })
        .then(this, [this, load](ClipTracks tracks) {
            // A read that finished before this continuation was attached runs it inside
            // update(): the tracks still arrive after update() has returned.
            QMetaObject::invokeMethod(this, [this, load, tracks = std::move(tracks)]() mutable {
                if (load != trackLoad_)
                    return;   // another clip was given meanwhile
                tracks_ = std::make_shared<const ClipTracks>(std::move(tracks));
                loadingTracks_ = false;
                emit tracksChanged();
            }, Qt::QueuedConnection);
        });
}

double PreviewRenderer::sourceTime() const { return clip_ ? clipSourceTime(*clip_, playheadTime_) : 0; }

Image PreviewRenderer::render(QSize drawable) { return prepare(drawable).compose(); }

PreviewFrameJob PreviewRenderer::prepare(QSize drawable)
{
    const QSize full = canvasOf(context_.canvas, clip_.get(), drawable);
    const QSize canvas = fittedCanvas(full, drawable);
    // The recording's scale on this canvas, as an export's frame source takes it on its own.
    const LookScales scales = lookScalesFor(QSizeF(canvas), QSizeF(full), recordingSizeOf(clip_.get(), full));
    if (!composer_ || canvas != composerCanvas_ || scales != composerScales_) {
        // A job still composing keeps the composer it was given.
        composer_ = std::make_shared<PreviewFrameJob::Composer>();
        composer_->composer = composers_(canvas, scales);
        composerCanvas_ = canvas;
        composerScales_ = scales;
    }
    PreviewFrameJob job{composer_, canvas, nullptr, std::nullopt, std::nullopt, 0, tracks_};
    if (clip_ && player_) {
        // The player keeps its time inside the clip while it plays.
        const double at = player_->isPlaying() ? player_->currentTime() : sourceTime();
        if (std::optional<VideoFrame> frame = player_->frameAt(at)) {
            job.clip = clip_;
            if (scales != LookScales{}) {
                if (!scaledClip_ || scaledBy_ != scales) {
                    scaledClip_ = std::make_shared<const Clip>(::scaledLook(*clip_, scales));
                    scaledBy_ = scales;
                }
                job.clip = scaledClip_;
            }
            wantFrameSize(*job.clip);
            composedFrame_ = frame->time.seconds();
            job.source = Image(std::move(frame->image));
            job.sourceTime = at;
            job.hidden = context_.onTimeline.hidden;
            if (cameraPlayer_ && cameraShows(*clip_, at) && !job.hidden)
                if (std::optional<VideoFrame> picture = cameraPlayer_->frameAt(at))
                    job.camera = Image(std::move(picture->image));
            // The frame's place in the clip, as the export counts it.
            const double into = std::max(clipTimelineTime(*clip_, *composedFrame_) - clip_->timelineStart.seconds, 0.0);
            const ClipOnTimeline& on = context_.onTimeline;
            if (on.entry && into < on.entry->transition.duration.seconds) {
                if (const std::optional<Image>* from = fromPicture(on.entry->from, on.entry->fromHidden, canvas, full);
                    from && *from)
                    job.mix = PreviewFrameJob::Mix{on.entry->transition, **from, into};
            } else if (on.nextEntry) {
                // Read ahead, so that the clip after this one mixes in from its first frame.
                (void)fromPicture(on.nextEntry->from, on.nextEntry->fromHidden, canvas, full);
            }
        }
    }
    return job;
}

const std::optional<Image>* PreviewRenderer::fromPicture(const Clip& clip, bool hidden, QSize canvas, QSize projectCanvas)
{
    // The frame source scales the look to the canvas itself, as the export's does.
    FromPicture wanted{clip, hidden, canvas, projectCanvas, context_.framesPerSecond, bundlePath_, std::nullopt};
    if (fromPicture_ && *fromPicture_ == wanted)
        return &fromPicture_->image;
    const std::uint64_t load = ++fromLoad_;
    fromPicture_ = wanted;
    if (wanted.hidden) {
        fromPicture_->image = Image::filled(canvas, PremultipliedColor{0, 0, 0, 1});
        return &fromPicture_->image;
    }
    QtConcurrent::run([wanted] {
        // The clip's own row is not hidden here: its source needs no timeline, only the
        // canvas its texts and cursor are sized on.
        Project sized;
        sized.canvasSize = Size{double(wanted.projectCanvas.width()), double(wanted.projectCanvas.height())};
        Result<std::optional<Image>, ExporterError> last = lastClipFrame(
            wanted.clip, ExportSource{wanted.bundle, std::move(sized)}, wanted.canvas, wanted.framesPerSecond);
        return last && *last ? std::move(**last) : Image::filled(wanted.canvas, PremultipliedColor{0, 0, 0, 1});
    }).then(this, [this, load](Image picture) {
        QMetaObject::invokeMethod(this, [this, load, picture = std::move(picture)]() mutable {
            if (load != fromLoad_ || !fromPicture_)
                return;   // another clip or canvas was asked for meanwhile
            fromPicture_->image = std::move(picture);
            emit transitionFromPictureChanged();
        }, Qt::QueuedConnection);
    });
    return nullptr;
}

const std::optional<Image>& PreviewRenderer::transitionFromPicture() const
{
    static const std::optional<Image> none;
    const std::optional<ClipOnTimeline::Entry>& entry = context_.onTimeline.entry;
    return fromPicture_ && entry && entry->from.id == fromPicture_->clip.id
               ? fromPicture_->image
               : none;
}

std::optional<double> PreviewRenderer::secondsToNextFrame() const
{
    if (!clip_ || !player_ || !(player_->rate() > 0))
        return std::nullopt;
    // The first frame after the one composed last (unless the time went back before it).
    const double now = player_->currentTime();
    const double shown = composedFrame_ && *composedFrame_ <= now ? *composedFrame_ : now;
    const std::optional<double> next = player_->nextFrameTime(shown);
    return next ? std::optional<double>((*next - now) / player_->rate()) : std::nullopt;
}

bool PreviewRenderer::awaitsNextFrame() const
{
    if (!clip_ || !player_ || !(player_->rate() > 0) || !composedFrame_)
        return false;
    return *composedFrame_ <= player_->currentTime() && !player_->nextFrameTime(*composedFrame_);
}

void PreviewRenderer::wantFrameSize(const Clip& composed)
{
    const std::optional<QSize> drawn = composer_->composer->recordingSize(composed);
    const std::optional<QSize> size = drawn ? frameSize(*clip_, *drawn) : std::nullopt;
    if (size != frameSize_) {
        frameSize_ = size;
        emit frameSizeChanged(size);
    }
}

Image PreviewFrameJob::compose() const
{
    if (!clip || !source || !composer || hidden)
        return Image::filled(canvas, PremultipliedColor{0, 0, 0, 1});
    Image frame = [&] {
        std::lock_guard guard(composer->lock);
        return composer->composer->composeFrame(*source, *clip, ProjectTime{sourceTime}, tracks->cursor, tracks->events,
                                                camera);
    }();
    if (!mix)
        return frame;
    return mixedEntryFrame(ClipFrameRequest::Entry{mix->transition, mix->from}, std::move(frame), mix->outputSeconds,
                           canvas);
}

QSize PreviewRenderer::canvasSize(const std::optional<Clip>& clip, QSize drawable, QSize projectCanvas)
{
    return canvasOf(projectCanvas, clip ? &*clip : nullptr, drawable);
}

QSize PreviewRenderer::composedSize(const std::optional<Clip>& clip, QSize drawable, QSize projectCanvas)
{
    return fittedCanvas(canvasSize(clip, drawable, projectCanvas), drawable);
}

QSize PreviewRenderer::fittedCanvas(QSize full, QSize drawable)
{
    const QSize fitted = fittedSize(full, drawable);
    if (full.isEmpty() || fitted == full)
        return fitted;
    // The largest whole multiple of the canvas's smallest step of its proportions (16 x 9
    // for 1920 x 1080) that fits: there the look scale and the layout width of every text are
    // the whole canvas's, divided alike. A canvas whose step is coarse keeps the fitted size.
    const int step = std::gcd(full.width(), full.height());
    const int across = full.width() / step;
    const int down = full.height() / step;
    const int times = std::min(fitted.width() / across, fitted.height() / down);
    const QSize exact(across * times, down * times);
    if (times < 1 || exact.width() < fitted.width() - 16 || exact.height() < fitted.height() - 16)
        return fitted;
    return exact;
}

Clip PreviewRenderer::scaledLook(Clip clip, LookScales scales)
{
    return ::scaledLook(std::move(clip), scales);
}

PreviewRenderer::Fit PreviewRenderer::aspectFit(QSizeF canvas, QSizeF target)
{
    if (!(canvas.width() > 0 && canvas.height() > 0 && target.width() > 0 && target.height() > 0))
        return {};
    const double scale = std::min(target.width() / canvas.width(), target.height() / canvas.height());
    return {scale, QPointF((target.width() - scale * canvas.width()) / 2, (target.height() - scale * canvas.height()) / 2)};
}

std::optional<QSize> PreviewRenderer::frameSize(const Clip& clip, QSize drawn)
{
    const QSize movie = canvasOf(QSize(), &clip, QSize());
    // Only a scale, turn or move of the recording can show more of its pixels.
    const auto moves = [&](AnimatablePropertyID id) {
        const auto track = clip.animations.tracks.find(id);
        return track != clip.animations.tracks.end() && !track->second.isEmpty();
    };
    if (moves(AnimatablePropertyID::scale) || moves(AnimatablePropertyID::rotation) || moves(AnimatablePropertyID::positionX)
        || moves(AnimatablePropertyID::positionY) || drawn.isEmpty() || !clip.sourceSize.width || !clip.sourceSize.height)
        return std::nullopt;
    double width = 1;
    double height = 1;
    for (const Keyframe<NormalizedRect>& keyframe : clip.zoomTrack.keyframes()) {
        if (keyframe.value.width > 0)
            width = std::min(width, keyframe.value.width);
        if (keyframe.value.height > 0)
            height = std::min(height, keyframe.value.height);
    }
    const QSize wanted(static_cast<int>(std::ceil(drawn.width() / width)), static_cast<int>(std::ceil(drawn.height() / height)));
    if (wanted.width() >= movie.width() || wanted.height() >= movie.height())
        return std::nullopt;
    return wanted;
}

bool PreviewRenderer::cameraShows(const Clip& clip, double sourceSeconds)
{
    return showsCamera(clip, ProjectTime{sourceSeconds});
}
