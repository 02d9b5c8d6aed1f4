#include "Capture/CaptureEngine.h"

#include "Capture/CameraCapture.h"
#include "Capture/SourceDiscovery.h"
#include "Capture/SoundRelay.h"
#include "Capture/SourceResolution.h"
#include "Capture/StreamOutput.h"
#include "Platform/Media/AudioTrackRoles.h"
#include "Platform/Media/MediaReader.h"
#include "Platform/Media/MovieWriter.h"
#include "Platform/Wayland/ScreenCastPortal.h"
#include "Platform/X11/ShareableContent.h"
#include "Support/BackgroundPool.h"
#include "Support/Log.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>

using namespace std::chrono;

namespace {

const Log captureEngineLog{"CaptureEngine"};
// Tracks are rewritten this often while recording, so a crash loses at most this much of them.
constexpr milliseconds kTrackFlushInterval{2000};
// How long a start without countdown waits for the sound of its first moment: a source
// that sends nothing by then is recorded as silence until it does.
constexpr milliseconds kFirstSoundWait{5000};

}   // namespace

// Shared by the engine, the worker that opens it and the recording that takes it: whoever
// holds it last closes it, never while it is being opened.
struct CaptureEngine::OpenedSound {
    CaptureSwitches switches;
    SoundRelay relay;
    std::unique_ptr<CaptureSound> sound;   // goes before the relay it feeds
    QFuture<Result<void, std::string>> opened;
    std::atomic<std::int64_t> openedAt{0};   // steady-clock nanoseconds, once open

    ~OpenedSound() { close(); }

    // No sample reaches the relay's output once this returns.
    void close()
    {
        if (sound)
            sound->stop();
        relay.detach();
    }
};

// Destroyed stream first (it feeds the output), then the sound, then the output, then the
// writer. A recording dropped before it was finished is cancelled, and its movie removed.
struct CaptureEngine::Recording {
    std::filesystem::path createdFolder;   // empty when the folder was there already
    std::unique_ptr<MovieWriter> writer;
    std::unique_ptr<StreamOutput> output;
    std::shared_ptr<CaptureEngine::OpenedSound> sound;   // when opened apart from the stream
    std::unique_ptr<CaptureStream> stream;
    Rect sourceFrame;
    Size frameSize;
    bool cursorInFrames = false;
    nanoseconds clockOrigin{};
    CameraCapture* camera = nullptr;   // a camera that started; its owner keeps it
    std::optional<std::filesystem::path> cameraMovie;

    ~Recording() { stopCapture(); }

    void stopCapture()
    {
        if (stream)
            stream->stopCapture();
        if (sound)
            sound->close();
    }

    // Undoes a start that failed half-way: the stream, the writer and the files it made.
    void rollBack()
    {
        stopCapture();
        if (writer)
            writer->cancelWriting();
        if (!createdFolder.empty()) {
            std::error_code ignored;
            std::filesystem::remove(createdFolder, ignored);   // only when empty
        }
    }
};

namespace {

using RecordingResult = Result<std::shared_ptr<CaptureEngine::Recording>, CaptureEngineError>;
using OpenedSound = CaptureEngine::OpenedSound;

// Starts opening the sound on a worker; its samples wait in the relay until a recording takes them.
std::shared_ptr<OpenedSound> openSound(const CaptureSoundFactory& factory, CaptureSwitches switches,
                                       std::optional<nanoseconds> zero)
{
    auto opened = std::make_shared<OpenedSound>();
    opened->switches = switches;
    opened->sound = factory();
    if (zero)
        opened->relay.startAt(*zero);
    StreamConfiguration configuration;
    configuration.capturesAudio = switches.includesSystemAudio;
    configuration.captureMicrophone = switches.includesMicrophone;
    opened->opened = QtConcurrent::run([opened, configuration]() -> Result<void, std::string> {
        Result<void, std::string> started = opened->sound->start(configuration, opened->relay);
        if (started)
            opened->openedAt = steady_clock::now().time_since_epoch().count();
        return started;
    });
    return opened;
}

// Hands the opened sound to the recording's output: the samples held since the zero first.
Result<void, CaptureEngineError> takeSound(CaptureEngine::Recording& recording, std::shared_ptr<OpenedSound> sound,
                                           std::optional<nanoseconds> zero)
{
    sound->opened.waitForFinished();
    Result<void, std::string> taken = sound->opened.result();
    if (taken)
        taken = sound->relay.attach(*recording.output);
    if (!taken)
        return fail(CaptureEngineError{CaptureEngineError::Code::streamFailedToStart, taken.error()});
    if (zero) {
        const double before = duration<double, std::milli>(*zero - nanoseconds(sound->openedAt.load())).count();
        captureEngineLog.info("Sound open {:.0f} ms {} the recording's zero", std::abs(before),
                              before >= 0 ? "before" : "after");
    }
    recording.sound = std::move(sound);
    return {};
}

// How the movie was finished on the worker.
struct Finished {
    std::optional<double> endedOnFullDisk;   // the seconds of movie kept when the disk filled
};

// The length of a movie cut short by a full disk, when it holds any picture.
std::optional<double> keptMovieSeconds(const std::filesystem::path& movie)
{
    const auto reader = MediaReader::open(movie);
    if (!reader || !(*reader)->videoTrack())
        return std::nullopt;
    // The picture's length: the sound may reach a little past it.
    const std::optional<MediaTimestamp> length =
        (*reader)->videoTrack()->duration ? (*reader)->videoTrack()->duration : (*reader)->duration();
    if (!length || length->seconds() <= 0)
        return std::nullopt;
    return length->seconds();
}

Result<ResolvedSource, CaptureEngineError> resolveOnX11(const CaptureSource& source)
{
    auto content = fetchShareableContent();
    if (!content)
        return fail(CaptureEngineError{CaptureEngineError::Code::noShareableContent, content.error().message});
    auto resolved = resolveSource(*content, source);
    if (!resolved)
        return fail(CaptureEngineError{CaptureEngineError::Code::sourceNotFound, {}});
    return std::move(*resolved);
}

RecordingResult openRecording(const CaptureSource& source, const ClipMediaPaths& paths, CaptureSwitches switches,
                              int framesPerSecond, CameraCapture* camera,
                              const CaptureStreamFactory& streams,
                              const CaptureEngine::SourceResolver& resolve,
                              const std::function<void(CaptureEngineError)>& onFailure,
                              std::optional<nanoseconds> zero, std::shared_ptr<const std::atomic<bool>> pictureAllowed,
                              std::shared_ptr<OpenedSound> sound)
{
    const auto resolved = resolve ? resolve(source) : resolveOnX11(source);
    if (!resolved)
        return fail(resolved.error());

    auto recording = std::make_shared<CaptureEngine::Recording>();
    recording->sourceFrame = resolved->sourceFrame;
    recording->frameSize = resolved->frameSize;
    recording->cursorInFrames = resolved->screenCast && resolved->screenCast->cursor() == ScreenCastCursor::embedded;
    const std::filesystem::path folder = paths.videoPath.parent_path();
    std::error_code error;
    const bool existed = std::filesystem::exists(folder, error);
    std::filesystem::create_directories(folder, error);
    if (error)
        return fail(CaptureEngineError{CaptureEngineError::Code::fileSystem, error.message()});
    if (!existed)
        recording->createdFolder = folder;

    if (camera) {
        if (auto started = camera->start("", paths.cameraPath); started)
            recording->camera = camera;
        else
            captureEngineLog.info("camera failed to start: {}", started.error().message);
    }

    int trackCount = 0;
    const std::optional<int> systemAudioTrack = switches.includesSystemAudio ? std::optional(trackCount++) : std::nullopt;
    const std::optional<int> microphoneTrack = switches.includesMicrophone ? std::optional(trackCount++) : std::nullopt;
    const int width = resolved->target.frameWidth;
    const int height = resolved->target.frameHeight;
    MovieWriterSettings settings{width, height, framesPerSecond, trackCount};
    // Each track named after what it holds: a microphone recorded alone is still the microphone.
    settings.audioTrackNames.resize(static_cast<std::size_t>(trackCount));
    if (systemAudioTrack)
        settings.audioTrackNames[static_cast<std::size_t>(*systemAudioTrack)] = audioTrackName(AudioTrackRole::systemAudio);
    if (microphoneTrack)
        settings.audioTrackNames[static_cast<std::size_t>(*microphoneTrack)] = audioTrackName(AudioTrackRole::microphone);
    auto writer = MovieWriter::create(paths.videoPath, settings);
    if (!writer) {
        recording->rollBack();
        return fail(CaptureEngineError{CaptureEngineError::Code::writerFailed, writer.error().message});
    }
    recording->writer = std::move(*writer);
    recording->writer->setFailureHandler([onFailure](const std::string& message) {
        onFailure(CaptureEngineError{CaptureEngineError::Code::writerFailed, message});
    });
    recording->output = std::make_unique<StreamOutput>(recording->writer.get(), systemAudioTrack, microphoneTrack);
    recording->output->setFailureHandler([onFailure](const std::string& message) {
        onFailure(CaptureEngineError{CaptureEngineError::Code::streamStopped, message});
    });
    if (zero)
        recording->output->startAt(*zero);
    if (pictureAllowed)
        recording->output->holdPictureUntil(std::move(pictureAllowed));
    StreamConfiguration configuration;
    configuration.target = resolved->target;
    configuration.screenCast = resolved->screenCast;
    configuration.framesPerSecond = framesPerSecond;
    // Sound opened apart is not the stream's to open.
    configuration.capturesAudio = switches.includesSystemAudio && !sound;
    configuration.captureMicrophone = switches.includesMicrophone && !sound;
    recording->stream = streams(configuration, *recording->output);

    const auto writing = recording->writer->startWriting();
    const std::string writerError = recording->writer->errorDescription();
    captureEngineLog.info("Writer startWriting: {}, status: {}, error: {}", writing ? "true" : "false",
                static_cast<int>(recording->writer->status()), writerError.empty() ? "none" : writerError);
    if (!writing || recording->writer->status() != MovieWriterStatus::writing) {
        recording->rollBack();
        return fail(CaptureEngineError{CaptureEngineError::Code::writerFailed,
                                       writing ? "the writer is not writing" : writing.error().message});
    }
    // Before the picture, as a stream opens its own sound first: nothing from the zero on is missed.
    if (sound) {
        // Without a countdown's zero the recording begins once the sound flows, as after a
        // countdown: the first moment of the movie has its sound, microphone included. A
        // new stream may hand its first seconds over as late as the server's latency (up to
        // 2 s); the zero waits until the sound of that moment is in, as a writer takes a
        // track that has sent nothing for that long for a silent one.
        if (!zero) {
            sound->opened.waitForFinished();
            const nanoseconds moment = steady_clock::now().time_since_epoch();
            if (sound->opened.result()
                && !sound->relay.waitUntilHeard(sound->switches.includesMicrophone, sound->switches.includesSystemAudio, moment,
                                                steady_clock::now() + kFirstSoundWait))
                captureEngineLog.info("The sound of the recording's first moment did not come within {} ms; it starts all the same",
                                      kFirstSoundWait.count());
            zero = moment;
            sound->relay.startAt(*zero);
            recording->output->startAt(*zero);
        }
        if (auto taken = takeSound(*recording, std::move(sound), zero); !taken) {
            recording->rollBack();
            return fail(taken.error());
        }
    }

    if (resolved->screenCast)
        captureEngineLog.info("Starting screen capture of the portal's shared {} ({}x{} at {} fps)...",
                              source.kind == CaptureSource::Kind::window ? "window" : "screen", width, height,
                              framesPerSecond);
    else
        captureEngineLog.info("Starting screen capture of display {} ({}x{})...", source.displayID.value_or(0), width,
                              height);
    if (auto started = recording->stream->startCapture(); !started) {
        recording->rollBack();
        return fail(CaptureEngineError{CaptureEngineError::Code::streamFailedToStart, started.error()});
    }
    captureEngineLog.info("Screen capture started successfully");
    recording->clockOrigin =
        zero.value_or(recording->output->sessionOrigin().value_or(steady_clock::now().time_since_epoch()));
    if (recording->camera)
        recording->camera->alignTo(recording->clockOrigin);
    return recording;
}

}   // namespace

CaptureEngine::CaptureEngine(InputTrackingFactory tracking, CaptureStreamFactory streams, QObject* parent)
    : QObject(parent), trackingFactory_(std::move(tracking)), streamFactory_(std::move(streams))
{
    trackFlushTimer_.setInterval(kTrackFlushInterval);
    // A failure while recording is logged; the next flush or the stop tries again.
    connect(&trackFlushTimer_, &QTimer::timeout, this, [this] { (void)writeTracks(); });
}

CaptureEngine::~CaptureEngine()
{
    if (warmUpOver_)
        *warmUpOver_ = true;
    // A start or stop still on the worker finishes first; its completion is then dropped.
    inFlight_.waitForFinished();
    finishAbandonedRecording();
    dropSoundAhead();
}

void CaptureEngine::dropSoundAhead()
{
    if (!soundAhead_)
        return;
    // Never waited for here: a worker may still be opening it, and it closes when that ends.
    (void)QtConcurrent::run([sound = std::move(soundAhead_)]() mutable { sound.reset(); });
    soundAhead_.reset();
}

void CaptureEngine::openSoundAhead(CaptureSwitches switches)
{
    if (state_ != State::idle || !soundFactory_)
        return;
    dropSoundAhead();
    if (switches.anySound())
        soundAhead_ = openSound(soundFactory_, switches, zero_);
}

void CaptureEngine::finishAbandonedRecording()
{
    if (!recording_)
        return;
    trackFlushTimer_.stop();
    if (tracking_ && state_ == State::running && !trackingCounts_)
        tracking_->stop();
    recording_->stopCapture();
    recording_->output->finishWriting();
    if (recording_->writer->status() == MovieWriterStatus::writing)
        (void)recording_->writer->finishWriting();
    (void)writeTracks();   // logged; nobody waits for this recording
    recording_.reset();
    tracking_.reset();
}

Result<std::vector<CaptureSource>, CaptureEngineError> CaptureEngine::discoverSources()
{
    auto content = fetchShareableContent();
    if (!content)
        return fail(CaptureEngineError{CaptureEngineError::Code::noShareableContent, {}});
    return SourceDiscovery::captureSources(*content);
}

QFuture<Result<void, CaptureEngineError>> CaptureEngine::start(const CaptureSource& source, const ClipMediaPaths& paths,
                                                             CaptureSwitches switches, CameraCapture* cameraCapture)
{
    using StartResult = Result<void, CaptureEngineError>;
    if (state_ != State::idle)
        return QtFuture::makeReadyFuture<StartResult>(fail(CaptureEngineError{CaptureEngineError::Code::alreadyRunning, {}}));
    state_ = State::starting;
    if (warmUpOver_)
        *warmUpOver_ = true;
    if (!backgroundHold_)
        backgroundHold_.emplace();
    std::shared_ptr<OpenedSound> sound;
    if (soundFactory_ && switches.anySound()) {
        if (soundAhead_ && soundAhead_->switches == switches)
            sound = std::move(soundAhead_);
        else
            sound = openSound(soundFactory_, switches, zero_);   // beside the set-up
    }
    dropSoundAhead();

    // Called on the stream's and the writer's threads; the signal goes out on the main thread.
    auto onFailure = [this](CaptureEngineError error) {
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                if (state_ == State::running)
                    emit recordingFailed(error);
            },
            Qt::QueuedConnection);
    };
    QFuture<RecordingResult> opened = QtConcurrent::run(
        [=, streams = streamFactory_, resolve = sourceResolver_, framesPerSecond = framesPerSecond_, zero = zero_,
         pictureAllowed = std::shared_ptr<const std::atomic<bool>>(pictureAllowed_), sound = std::move(sound)]() mutable {
            return openRecording(source, paths, switches, framesPerSecond, cameraCapture,
                                 streams, resolve, onFailure, zero, pictureAllowed, std::move(sound));
        });
    inFlight_ = QFuture<void>(opened);
    return opened.then(this, [this, paths, switches](RecordingResult opened) -> StartResult {
        if (!opened) {
            state_ = State::idle;
            backgroundHold_.reset();
            captureEngineLog.error("{}", opened.error().message());
            return fail(opened.error());
        }
        recording_ = *opened;
        paths_ = paths;
        includesAudio_ = switches.anySound();
        frameSize_ = recording_->frameSize;
        // Where the stream itself reports the pointer (a Wayland desktop may), that is the track.
        if (trackingFactory_)
            tracking_ = trackingFactory_(TrackingGeometry{recording_->sourceFrame, recording_->frameSize});
        else
            tracking_ = recording_->stream->cursorTracking();
        if (tracking_)
            tracking_->start(recording_->clockOrigin);
        trackFlushTimer_.start();
        startedAt_ = QDateTime::currentDateTime();
        // The movie's zero: the countdown's, the moment the sound flowed, or the first picture.
        startedSteady_ = steady_clock::time_point(duration_cast<steady_clock::duration>(recording_->clockOrigin));
        state_ = State::running;
        return {};
    });
}

QFuture<Result<CaptureResult, CaptureEngineError>> CaptureEngine::stop()
{
    using StopResult = Result<CaptureResult, CaptureEngineError>;
    if (state_ != State::running || !recording_)
        return QtFuture::makeReadyFuture<StopResult>(fail(CaptureEngineError{CaptureEngineError::Code::notRunning, {}}));
    endNow();
    state_ = State::stopping;
    trackFlushTimer_.stop();
    const InputTracking::Counts counts = trackingCounts_.value_or(InputTracking::Counts{});
    captureEngineLog.info("{} stopped: {} cursor samples, {} events", counts.byMouseTracker ? "MouseTracker" : "Trackers",
                counts.cursorSamples, counts.events);
    std::vector<ManualZoomEvent> marks = tracking_ ? tracking_->manualZoomEvents() : std::vector<ManualZoomEvent>{};

    QFuture<Result<Finished, CaptureEngineError>> finished = QtConcurrent::run([recording = recording_, movie = paths_.videoPath]() -> Result<Finished, CaptureEngineError> {
        // Usually stopped by its owner already; a camera movie without frames is not kept.
        if (recording->camera)
            recording->cameraMovie = recording->camera->stop();
        recording->stopCapture();
        recording->output->finishWriting();
        if (!recording->output->writer())
            return fail(CaptureEngineError{CaptureEngineError::Code::writerFailed, "writer was already torn down"});
        const Result<void, WriterError> done = recording->writer->finishWriting();
        // Skipped grabs and frames the writer could not keep up with, so a rough recording
        // can be told from a smooth one.
        const std::uint64_t dropped = recording->stream->skippedFrames() + recording->writer->droppedVideoFrames();
        captureEngineLog.info("dropped {} of {} frames", dropped, recording->writer->writtenVideoFrames() + dropped);
        if (!done && done.error().diskFull) {
            // The recording ended where the disk filled: what made it to the disk is kept.
            if (const std::optional<double> kept = keptMovieSeconds(movie))
                return Finished{kept};
            std::error_code ignored;
            std::filesystem::remove(movie, ignored);
        }
        if (!done)
            return fail(CaptureEngineError{CaptureEngineError::Code::writerFailed, done.error().message});
        // A movie without a single picture cannot be played. (A still Wayland screen that
        // sent none gets black from its stream instead, so its sound is kept.)
        if (recording->writer->writtenVideoFrames() == 0) {
            std::error_code ignored;
            std::filesystem::remove(movie, ignored);
            return fail(CaptureEngineError{CaptureEngineError::Code::streamStopped,
                                           "no picture could be written while recording, so there is nothing to keep"});
        }
        return Finished{};
    });
    inFlight_ = QFuture<void>(finished);
    return finished.then(this, [this, marks = std::move(marks)](Result<Finished, CaptureEngineError> finished) -> StopResult {
        // The tracks are written whatever the writer says: they hold the recording's input.
        const Result<void, std::string> tracksWritten = writeTracks();
        CaptureResult result;
        result.videoPath = paths_.videoPath;
        result.cursorPath = paths_.cursorPath;
        result.eventsPath = paths_.eventsPath;
        result.videoRelativePath = paths_.videoRelative;
        result.cursorRelativePath = paths_.cursorRelative;
        result.eventsRelativePath = paths_.eventsRelative;
        // The audio is in the movie's tracks; a separate audio file is named only when one exists.
        std::error_code ignored;
        if (includesAudio_ && std::filesystem::is_regular_file(paths_.audioPath, ignored)) {
            result.audioPath = paths_.audioPath;
            result.audioRelativePath = paths_.audioRelative;
        }
        result.frameSize = frameSize_;
        result.cursorInFrames = recording_->cursorInFrames;
        const bool sentNoPicture = recording_->stream->sentNoPicture();
        result.manualZoomEvents = marks;
        if (recording_->cameraMovie) {
            result.cameraPath = *recording_->cameraMovie;
            result.cameraRelativePath = paths_.cameraRelative;
        }
        result.duration = ProjectTime{duration<double>(endedSteady_.value_or(steady_clock::now()) - startedSteady_).count()};
        endedSteady_.reset();
        trackingCounts_.reset();
        if (finished && finished->endedOnFullDisk)
            result.duration = ProjectTime{*finished->endedOnFullDisk};

        recording_.reset();
        tracking_.reset();
        startedAt_.reset();
        state_ = State::idle;
        backgroundHold_.reset();
        if (!finished) {
            captureEngineLog.error("{}", finished.error().message());
            return fail(finished.error());
        }
        if (finished->endedOnFullDisk) {
            // Kept, tracks and all (as far as they were written); the user hears where it ended.
            CaptureEngineError error{CaptureEngineError::Code::diskFull, tracksWritten ? "" : tracksWritten.error(), result};
            captureEngineLog.error("{}", error.message());
            return fail(std::move(error));
        }
        if (!tracksWritten) {
            // The user has a recording, only without its tracks: the failure carries it.
            CaptureEngineError error{CaptureEngineError::Code::tracksNotWritten, tracksWritten.error(), result};
            captureEngineLog.error("{}", error.message());
            return fail(std::move(error));
        }
        if (sentNoPicture) {
            // Kept: the user recorded sound, which the still screen must not cost.
            CaptureEngineError error{CaptureEngineError::Code::screenSentNoPicture, {}, result};
            captureEngineLog.error("{}", error.message());
            return fail(std::move(error));
        }
        return result;
    });
}

void CaptureEngine::startsNow(bool holdPicture)
{
    zero_ = steady_clock::now().time_since_epoch();
    pictureAllowed_ = holdPicture ? std::make_shared<std::atomic<bool>>(false) : nullptr;
    if (soundAhead_)
        soundAhead_->relay.startAt(*zero_);
}

void CaptureEngine::pictureMayBegin()
{
    if (pictureAllowed_)
        *pictureAllowed_ = true;
}

void CaptureEngine::endNow()
{
    if (state_ != State::running || !recording_ || endedSteady_)
        return;
    endedSteady_ = steady_clock::now();
    recording_->output->endAt(endedSteady_->time_since_epoch());
    // Input after the end is not the recording's. Stopped (the tap drained) before the
    // owner takes its panel down, so the click on Stop is still seen to be on the panel.
    if (tracking_)
        trackingCounts_ = tracking_->stop();
}

Result<void, std::string> CaptureEngine::writeTracks()
{
    if (!tracking_)
        return {};
    auto written = tracking_->writeTracks(paths_.cursorPath, paths_.eventsPath);
    if (!written)
        captureEngineLog.info("failed to write cursor/event tracks: {}", written.error());
    return written;
}

void CaptureEngine::warmUp(const CaptureSource& source)
{
    if (state_ != State::idle || warmUpOver_)
        return;
    if (!backgroundHold_)
        backgroundHold_.emplace();
    warmUpOver_ = std::make_shared<std::atomic<bool>>(false);
    // Through the desktop's portal the source is only granted at the start: its own size then.
    const bool onX11 = !sourceResolver_;
    (void)QtConcurrent::run(&backgroundPool(), [source, onX11, framesPerSecond = framesPerSecond_, over = warmUpOver_] {
        Size size = source.pixelSize;
        if (onX11) {
            if (const auto resolved = resolveOnX11(source))
                size = Size{static_cast<double>(resolved->target.frameWidth), static_cast<double>(resolved->target.frameHeight)};
        }
        const MovieWriterSettings settings{static_cast<int>(size.width), static_cast<int>(size.height), framesPerSecond, 0};
        if (!*over)
            MovieWriter::warmUp(settings, *over);
    });
}
