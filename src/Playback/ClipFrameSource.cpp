#include "Playback/ClipFrameSource.h"

#include "Compositor/Compositor.h"
#include "Compositor/LookScale.h"
#include "Compositor/TransitionFrames.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Media/YuvToBgra.h"
#include "Support/ResourceFolder.h"
#include "Support/UsableProcessors.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>

namespace {

// Decoding starts this far before the in point to find the frame on screen there.
constexpr double kInPointLookBackSeconds = 1.0;
// Frame times and sampling times closer than this are the same moment.
constexpr double kSameMoment = 1e-6;
// The threads each drawing step spreads a kernel over. The steps overlap one another and the
// encoder, which between them keep the cores busy; spreading wider only adds the cost of
// waking helpers and of their taking the encoder's cores and caches (an every-layer export
// took a few per cent longer with every core per kernel). With one, a heavy look's drawing
// held the encoder up about half the time; two keep it ahead.
constexpr int kThreadsPerStep = 2;
// The recording's decoder threads. Two keep the decoded frames well ahead of the composing
// and the encoder (a 1080p recording decodes at a few hundred frames a second on one core);
// a decoder left to pick one per core holds frames and state for each, some 8 MB a thread
// at 1080p that only raise the export's peak memory.
constexpr int kDecoderThreads = 2;
// A video that ends more than this before the end its track promises was cut short. A
// recording killed mid-way loses at most its last fragment (a second) and still exports.
constexpr double kTruncationTolerance = 1.0;

// The part of the recording the timeline shows: the clip's in and out points, limited to
// the recording. A range that is empty or not a number falls back to the whole recording.
std::pair<double, double> sourceRange(const Clip& clip, std::optional<MediaTimestamp> duration)
{
    const double length = duration ? duration->seconds() : std::numeric_limits<double>::infinity();
    const double whole = std::isfinite(length) && length > 0 ? length : std::numeric_limits<double>::infinity();
    double start = std::isfinite(clip.sourceIn.seconds) ? std::max(clip.sourceIn.seconds, 0.0) : 0.0;
    double end = std::isnan(clip.sourceOut.seconds) ? whole : std::min(clip.sourceOut.seconds, whole);
    if (!(end > start)) {
        start = 0;
        end = whole;
    }
    return {start, end};
}

// The recording's converted pictures come from the pool the composed frames' bitmaps come
// from, so that neither keeps pictures idle that the other could use; the converter's spill
// past the last row lands in rows of the pool's bitmap beyond the picture.
QImage pooledRecordingPicture(QSize size, QImage::Format format, std::size_t spill)
{
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    if (size.isEmpty())
        return {};
    const auto spillRows = static_cast<int>((static_cast<qsizetype>(spill) + bytesPerLine - 1) / bytesPerLine);
    auto held = std::make_unique<Image>(Image::uninitialized(QSize(size.width(), size.height() + spillRows)));
    if (held->isNull())
        return {};
    uchar* pixels = held->qimage().bits();
    return QImage(pixels, size.width(), size.height(), bytesPerLine, format,
                  [](void* bitmap) { delete static_cast<Image*>(bitmap); }, held.release());
}

} // namespace

ClipFrameSource::ClipFrameSource(ClipFrameRequest request, FrameTiming timing, std::unique_ptr<MediaReader> reader)
    : request_(std::move(request)), timing_(timing), reader_(std::move(reader)),
      framesInFlight_(framesInFlight(usableProcessors())), converter_(request_.recording, pooledRecordingPicture)
{
    // The look is drawn as the preview draws it: the frame at the scale the recording takes
    // on this canvas, the texts and the cursor at the scale of the canvas to the project's.
    const LookScales scales =
        lookScalesFor(QSizeF(request_.canvas), QSizeF(request_.projectCanvas),
                      QSizeF(request_.clip.sourceSize.width, request_.clip.sourceSize.height));
    request_.clip = scaledLook(std::move(request_.clip), scales);
    compositor_ = std::make_unique<Compositor>(QSizeF(request_.canvas), resourceFolder(),
                                               ModelPersonSegmenter::Schedule::everyFrame, scales);
    for (QThreadPool* step : {&converting_, &placer_, &finisher_}) {
        step->setMaxThreadCount(1);
        step->setExpiryTimeout(-1);
    }
}

ClipFrameSource::~ClipFrameSource()
{
    converting_.waitForDone();
    placer_.waitForDone();
    finisher_.waitForDone();
}

Result<std::unique_ptr<ClipFrameSource>, ExporterError> ClipFrameSource::open(ClipFrameRequest request,
                                                                            FrameTiming timing)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(request.recording, error))
        return fail(ExporterError::noSource());
    Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(request.recording);
    if (!reader)
        return fail(ExporterError::readerFailed(reader.error().description()));
    if (!(*reader)->videoTrack())
        return fail(ExporterError::noSource());
    if (auto output = (*reader)->setVideoOutput({std::nullopt, FrameOrientation::upright, kDecoderThreads}); !output)
        return fail(ExporterError::readerFailed(output.error().description()));
    RecordingFacts facts = recordingFacts(**reader);
    const std::optional<MediaTimestamp> duration = facts.duration;
    const auto [start, end] = sourceRange(request.clip, duration);

    std::unique_ptr<ClipFrameSource> source(new ClipFrameSource(std::move(request), timing, std::move(*reader)));
    source->recordingSeconds_ = duration && std::isfinite(duration->seconds()) ? duration->seconds() : 0;
    source->facts_ = std::move(facts);
    if (const std::optional<MediaTimestamp> promised = source->reader_->videoTrack()->duration)
        source->promisedVideoEnd_ = promised->seconds();
    source->plan_ = timing.followClipSpeed ? clipTimeMap(source->request_.clip, start, end) : constantSpeedPlan(start, end);
    return source;
}

SpeedRampPlan clipTimeMap(const Clip& clip, double start, double end)
{
    SpeedRampPlan plan;
    if (std::isfinite(end))
        plan = planSpeedRamp(clip.speedRamp, start, end);
    if (plan.spans.empty()) {
        const double speed = clip.effectiveSpeed();
        plan = constantSpeedPlan(start, end, std::isfinite(speed) ? speed : 1.0);
    }
    return plan;
}

SpeedRampPlan clipTimeMap(const Clip& clip, std::optional<MediaTimestamp> duration)
{
    const auto [start, end] = sourceRange(clip, duration);
    return clipTimeMap(clip, start, end);
}

Result<std::optional<DecodedVideoFrame>*, ExporterError> ClipFrameSource::peek()
{
    if (!aheadRead_) {
        Result<std::optional<DecodedVideoFrame>, MediaError> next =
            started_ ? reader_->decodeVideoFrame()
                     : reader_->decodedVideoFrameAt(MediaTimestamp::fromSeconds(
                           std::max(plan_.spans.front().sourceStart - kInPointLookBackSeconds, 0.0)));
        started_ = true;
        if (!next)
            return fail(ExporterError::readerFailed(next.error().description()));
        if (*next) {
            lastFrameSeconds_ = (*next)->time.seconds();
        } else {
            // The demuxer ends a file cut short as if it were complete; its index still knows better.
            const double needed = std::min(plan_.spans.back().sourceEnd, promisedVideoEnd_);
            if (std::isfinite(needed) && lastFrameSeconds_ + kTruncationTolerance < needed)
                return fail(ExporterError::readerFailed(
                    MediaError{request_.recording.string(),
                               fmt::format("The recording ends at {:.2f} s, before the {:.2f} s its index holds",
                                           std::max(lastFrameSeconds_, 0.0), promisedVideoEnd_)}
                        .description()));
        }
        ahead_ = std::move(*next);
        aheadRead_ = true;
    }
    return &ahead_;
}

std::optional<DecodedVideoFrame> ClipFrameSource::take()
{
    aheadRead_ = false;
    return std::move(ahead_);
}

ClipFrameSource::Placing ClipFrameSource::convert(Composing composing)
{
    if (request_.hidden || composing.asIs || composing.still)
        return composing;   // nothing of it is drawn, or its planes are kept
    // A frame shrunk into its place a row at a time is converted as those rows are read: the
    // whole converted frame would be written to memory only to be read back once.
    if (std::optional<I420Planes> planes = composing.chosen.frame.i420();
        planes && YuvToBgra::fasterThanScaler() && compositor_->placesFromRows(composing.look, planes->size)) {
        composing.inRows = std::move(planes);
        composing.chosen.frame = {};   // the planes hold the decoder's picture until placed
        return composing;
    }
    Result<VideoFrame, MediaError> picture = converter_.convert(composing.chosen.frame);
    if (!picture)
        return fail(ExporterError::readerFailed(picture.error().description()));
    composing.chosen.frame = {};   // the decoder's picture goes back to it at once
    // Known opaque, a frame of a movie without alpha is not scanned for transparent pixels.
    composing.recording = picture->opaque ? Image::knownOpaque(std::move(picture->image))
                                          : Image(std::move(picture->image));
    return composing;
}

ClipFrameSource::Placing ClipFrameSource::place(Placing converting)
{
    if (!converting || request_.hidden || converting->asIs)
        return converting;
    Composing& composing = *converting;
    if (composing.still) {
        const Compositor::LaidStill still = compositor_->laidStill(composing.look, composing.still->size);
        composing.laid = laidPlanes_.lay(still, *composing.still);
        if (composing.laid) {
            composing.still.reset();
            return converting;
        }
        composing.inRows = std::move(composing.still);   // no shrink of its size: composed whole
        composing.still.reset();
    }
    if (composing.inRows) {
        const I420Planes& planes = *composing.inRows;
        const Compositor::RecordingRows rows{
            planes.size, [&planes](int y, std::uint32_t* pixels) { planes.rowsToBgra(y, 2, pixels); }};
        composing.placed = compositor_->placeRecording(rows, composing.look);
        composing.inRows.reset();
        return converting;
    }
    composing.placed = compositor_->placeRecording(composing.recording, composing.look);
    composing.recording = {};
    return converting;
}

Result<ClipFrame, ExporterError> ClipFrameSource::finish(Placing placing)
{
    if (!placing)
        return fail(placing.error());
    Composing& composing = *placing;
    if (composing.asIs)
        return finishInPlanes(std::move(*composing.asIs), composing);
    if (composing.laid)
        return finishInPlanes(std::move(*composing.laid), composing);
    Image composed = request_.hidden ? Image::filled(request_.canvas, PremultipliedColor{0, 0, 0, 1})
                                     : compositor_->finishFrame(std::move(composing.placed), request_.clip,
                                                                composing.look, request_.cursor, request_.events,
                                                                composing.camera);
    const QRect canvas(QPoint(0, 0), request_.canvas);
    if (composed.size() != canvas.size())
        composed = composed.cropped(canvas);
    if (request_.entry)
        composed = mixedEntryFrame(*request_.entry, std::move(composed), composing.chosen.outputSeconds, request_.canvas);
    return ClipFrame{std::move(composed), composing.chosen.outputSeconds};
}

ClipFrame ClipFrameSource::finishInPlanes(I420Planes planes, const Composing& composing)
{
    const std::vector<QRect> drawn =
        compositor_->drawnOverRecording(request_.clip, composing.look, request_.cursor, request_.events);
    // One canvas for the whole render: only the pieces drawn over are made in it each frame.
    if (drawnOver_.isNull())
        drawnOver_ = Image::filled(request_.canvas, PremultipliedColor{0, 0, 0, 1});
    I420Picture picture{std::move(planes), {}};
    for (const QRect& rect : drawn)
        picture.planes.toBgra(rect, drawnOver_.qimage());
    compositor_->drawOverRecording(drawnOver_, request_.clip, composing.look, request_.cursor, request_.events);
    for (const QRect& rect : drawn)
        picture.patches.push_back(I420Picture::Patch{rect.topLeft(), drawnOver_.qimage().copy(rect)});
    return ClipFrame{Image(), composing.chosen.outputSeconds, std::move(picture)};
}

std::optional<I420Planes> ClipFrameSource::planesWhere(const Composing& composing,
                                                       const std::function<bool(QSize frameSize)>& asPlanes) const
{
    if (!request_.i420WhereUndrawn || request_.hidden || composing.camera)
        return std::nullopt;
    if (request_.entry && request_.entry->transition.duration.seconds > 0
        && composing.chosen.outputSeconds < request_.entry->transition.duration.seconds)
        return std::nullopt;   // mixed with the clip before
    std::optional<I420Planes> planes = composing.chosen.frame.i420();
    if (!planes || !asPlanes(planes->size))
        return std::nullopt;
    return planes;
}

ClipFrameSource::Composing ClipFrameSource::composingOf(Chosen chosen)
{
    const ProjectTime time{chosen.sourceSeconds};
    Composing composing{std::move(chosen), Compositor::lookOf(request_.clip, time, request_.cursor), std::nullopt, {}, {}, {}, {}, {}, {}};
    if (request_.cameraFrame && !request_.hidden)
        composing.camera = request_.cameraFrame(composing.chosen.cameraTime);
    return composing;
}

void ClipFrameSource::startComposing(Chosen chosen)
{
    Composing composing = composingOf(std::move(chosen));
    composing.asIs = planesWhere(composing, [&](QSize frameSize) {
        return frameSize == request_.canvas && compositor_->showsRecordingAsIs(request_.clip, composing.look, frameSize);
    });
    if (!composing.asIs) {
        composing.still = planesWhere(composing, [&](QSize frameSize) {
            return compositor_->laysStill(request_.clip, composing.look, frameSize);
        });
        if (composing.still)
            composing.chosen.frame = {};   // the planes hold the decoder's picture until laid
    }
    // Handed on through promises, not QFutures: waiting on a QFuture may run its job on the
    // waiting thread, and each step must keep to its own thread.
    auto converted = std::make_shared<std::promise<Placing>>();
    auto placed = std::make_shared<std::promise<Placing>>();
    auto finished = std::make_shared<std::promise<Result<ClipFrame, ExporterError>>>();
    composing_.push_back(finished->get_future());
    converting_.start([this, converted, composing = std::move(composing)]() mutable {
        converted->set_value(convert(std::move(composing)));
    });
    placer_.start([this, converted, placed] {
        const ImageThreads::ThreadLimit limit(kThreadsPerStep);
        placed->set_value(place(converted->get_future().get()));
    });
    finisher_.start([this, placed, finished] {
        const ImageThreads::ThreadLimit limit(kThreadsPerStep);
        finished->set_value(finish(placed->get_future().get()));
    });
}

Result<std::optional<ClipFrame>, ExporterError> ClipFrameSource::next()
{
    while (!chosenAll_ && composing_.size() < framesInFlight_) {
        Result<std::optional<Chosen>, ExporterError> chosen = choose();
        if (!chosen)
            return fail(chosen.error());
        if (!*chosen) {
            chosenAll_ = true;
            break;
        }
        startComposing(std::move(**chosen));
    }
    if (composing_.empty())
        return std::optional<ClipFrame>{};
    Result<ClipFrame, ExporterError> done = composing_.front().get();
    composing_.pop_front();
    if (!done)
        return fail(done.error());
    return std::optional<ClipFrame>{std::move(*done)};
}

Result<std::optional<ClipFrameSource::Chosen>, ExporterError> ClipFrameSource::choose()
{
    return timing_.framesPerSecond > 0 ? chooseSampled() : chooseRecorded();
}

// Every frame of the range at its own time; the one on screen at the in point is shown from zero.
Result<std::optional<ClipFrameSource::Chosen>, ExporterError> ClipFrameSource::chooseRecorded()
{
    const double in = plan_.spans.front().sourceStart;
    const double out = plan_.spans.back().sourceEnd;
    std::optional<DecodedVideoFrame> frame;
    for (;;) {
        Result<std::optional<DecodedVideoFrame>*, ExporterError> ahead = peek();
        if (!ahead)
            return fail(ahead.error());
        if (!**ahead || (frame && (**ahead)->time.seconds() > in) || (**ahead)->time.seconds() >= out)
            break;
        frame = take();
        if (frame->time.seconds() > in)
            break;   // past the in point: each frame in turn
    }
    if (!frame)
        return std::optional<Chosen>{};
    const double seconds = frame->time.seconds();
    const MediaTimestamp time = frame->time;
    return std::optional<Chosen>{Chosen{std::move(*frame), seconds, time, std::max(seconds - in, 0.0)}};
}

// One frame per output tick: the recorded frame on screen at the tick's recording time.
Result<std::optional<ClipFrameSource::Chosen>, ExporterError> ClipFrameSource::chooseSampled()
{
    const double output = static_cast<double>(sampled_) / timing_.framesPerSecond;
    const bool bounded = std::isfinite(plan_.outputDuration);
    if (bounded && output >= plan_.outputDuration - kSameMoment)
        return std::optional<Chosen>{};
    const double seconds = plan_.sourceTime(output);
    for (;;) {
        Result<std::optional<DecodedVideoFrame>*, ExporterError> ahead = peek();
        if (!ahead)
            return fail(ahead.error());
        if (!**ahead || ((**ahead)->time.seconds() > seconds + kSameMoment && shown_))
            break;
        shown_ = take();
    }
    if (!shown_)
        return std::optional<Chosen>{};
    // A recording of unknown length ends with its last frame.
    if (!bounded && !ahead_ && seconds > shown_->time.seconds() + 1.0 / timing_.framesPerSecond)
        return std::optional<Chosen>{};
    ++sampled_;
    return std::optional<Chosen>{Chosen{*shown_, seconds, MediaTimestamp::fromSeconds(seconds), output}};
}

Result<void, ExporterError> ClipFrameSource::seekNear(double sourceSeconds)
{
    if (!std::isfinite(sourceSeconds))
        return {};   // the recording's end is not known: read it all
    Result<std::optional<DecodedVideoFrame>, MediaError> frame =
        reader_->decodedVideoFrameAt(MediaTimestamp::fromSeconds(std::max(sourceSeconds - kInPointLookBackSeconds, 0.0)));
    if (!frame)
        return fail(ExporterError::readerFailed(frame.error().description()));
    if (*frame)
        lastFrameSeconds_ = (*frame)->time.seconds();
    ahead_ = std::move(*frame);
    aheadRead_ = true;
    started_ = true;
    return {};
}

Result<std::optional<ClipFrame>, ExporterError> ClipFrameSource::lastFrame()
{
    std::optional<Chosen> last;
    if (timing_.framesPerSecond > 0) {
        // The last output tick before the end, as chooseSampled counts them.
        const double fps = timing_.framesPerSecond;
        const double end = plan_.outputDuration - kSameMoment;
        if (std::isfinite(end)) {
            if (!(end > 0))
                return std::optional<ClipFrame>{};
            auto tick = static_cast<std::int64_t>(std::ceil(end * fps));
            while (tick > 0 && static_cast<double>(tick) / fps >= end)
                --tick;
            sampled_ = tick;
            if (Result<void, ExporterError> sought = seekNear(plan_.sourceTime(static_cast<double>(tick) / fps)); !sought)
                return fail(sought.error());
        }
    } else if (Result<void, ExporterError> sought = seekNear(plan_.spans.back().sourceEnd); !sought) {
        return fail(sought.error());
    }
    for (;;) {
        Result<std::optional<Chosen>, ExporterError> chosen = choose();
        if (!chosen)
            return fail(chosen.error());
        if (!*chosen)
            break;
        last = std::move(**chosen);
    }
    if (!last)
        return std::optional<ClipFrame>{};
    Result<ClipFrame, ExporterError> frame = finish(place(convert(composingOf(std::move(*last)))));
    if (!frame)
        return fail(frame.error());
    return std::optional<ClipFrame>{std::move(*frame)};
}

Image mixedEntryFrame(const ClipFrameRequest::Entry& entry, Image frame, double outputSeconds, QSize canvas)
{
    const double length = entry.transition.duration.seconds;
    if (!(length > 0) || !(outputSeconds < length))
        return frame;
    const double progress = entry.transition.easedProgress(std::max(outputSeconds, 0.0) / length);
    return TransitionFrames::composeTransitionFrame(entry.from, frame, entry.transition.kind, progress, canvas);
}
