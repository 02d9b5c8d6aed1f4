#pragma once

#include "Capture/CaptureEngineError.h"
#include "Capture/CaptureResult.h"
#include "Capture/CaptureSource.h"
#include "Capture/CaptureStream.h"
#include "Capture/CaptureSwitches.h"
#include "Capture/ClipMediaPaths.h"
#include "Capture/InputTracking.h"
#include "Capture/SourceResolution.h"
#include "Support/DeferredWork.h"
#include "Support/Result.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class CameraCapture;
class MovieWriter;
class StreamOutput;

// Records one capture source into a new clip's media: the movie (screen video, and the
// system audio and the microphone as tracks of it when asked for), the cursor track and
// the event track. Lives on the main thread; start and stop do their slow parts on a
// worker and complete on the main thread.
class CaptureEngine : public QObject {
    Q_OBJECT
public:
    // One state: a call that does not fit it is refused, so no capture is ever orphaned.
    enum class State { idle, starting, running, stopping };

    // How a source becomes what to record; by default it is found again among the X
    // server's shareable content.
    using SourceResolver = std::function<Result<ResolvedSource, CaptureEngineError>(const CaptureSource& source)>;

    explicit CaptureEngine(InputTrackingFactory tracking, CaptureStreamFactory streams, QObject* parent = nullptr);
    // On Wayland the desktop's screen-sharing portal grants the source instead.
    void setSourceResolver(SourceResolver resolver) { sourceResolver_ = std::move(resolver); }
    // Opens the system audio and the microphone apart from the picture, so that they listen
    // from the recording's zero on: opened by openSoundAhead() while a countdown runs, or by
    // start() beside the writer's set-up. Without one the stream records the sound its
    // configuration asks for, once the writer is ready.
    void setSoundFactory(CaptureSoundFactory sound) { soundFactory_ = std::move(sound); }
    // The movie's frame rate for the next start; 60 unless set.
    void setFramesPerSecond(int framesPerSecond) { framesPerSecond_ = framesPerSecond; }
    int framesPerSecond() const { return framesPerSecond_; }
    ~CaptureEngine() override;   // ends a recording still running, keeping what was written

    // The displays, windows and applications that can be recorded now.
    static Result<std::vector<CaptureSource>, CaptureEngineError> discoverSources();

    // `cameraCapture`, when given, films into the clip's camera movie on the movie's clock;
    // its owner keeps it until stop() has completed. A camera that fails never stops the
    // recording: the clip then has no camera movie.
    QFuture<Result<void, CaptureEngineError>> start(const CaptureSource& source, const ClipMediaPaths& paths,
                                                    CaptureSwitches switches, CameraCapture* cameraCapture = nullptr);
    // Opens, on a worker, the sound that the next start() records (with a sound factory;
    // ignored otherwise): what is said at the end of a countdown is then in the movie however
    // long the project and the writer take to set up. Sound from before the zero is not
    // kept; a start() with other switches opens its own.
    void openSoundAhead(CaptureSwitches switches);
    // Called when the countdown begins: what this program's first recording would pay for
    // on first use (the encoder's first open and frames, memory paged in fresh) is paid now
    // on the background pool, and thumbnail, filmstrip and waveform work is held back from
    // now on. Given up once start() is called.
    void warmUp(const CaptureSource& source);
    // Called before start(): the recording's zero is this moment (the end of a countdown),
    // not its first picture; the audio from the zero on is kept. With `holdPicture`, no
    // picture is taken until pictureMayBegin() (the screen still shows the countdown); the
    // first one after it stands from the zero on.
    void startsNow(bool holdPicture);
    void pictureMayBegin();
    // Fails with writerFailed when the movie could not be finished, and with
    // tracksNotWritten (carrying the kept recording) when the movie is whole but a track
    // file could not be written.
    QFuture<Result<CaptureResult, CaptureEngineError>> stop();
    // The recording ends now, at the user's stop, whatever the stop still has to wait for:
    // nothing recorded after this moment is kept. Ignored unless running.
    void endNow();

    State state() const { return state_; }
    bool isRunning() const { return state_ == State::running || state_ == State::stopping; }
    std::optional<QDateTime> startedAt() const { return startedAt_; }
    Size frameSize() const { return frameSize_; }

signals:
    // The stream or the writer failed while recording. Stop the recording: the movie
    // keeps what was written before the failure and the tracks are still written.
    void recordingFailed(const CaptureEngineError& error);

public:
    // What a successful start hands from the worker to the main thread.
    struct Recording;
    // The sound of one recording, opened apart from its picture.
    struct OpenedSound;

private:
    Result<void, std::string> writeTracks();
    void finishAbandonedRecording();
    void dropSoundAhead();

    InputTrackingFactory trackingFactory_;
    CaptureStreamFactory streamFactory_;
    SourceResolver sourceResolver_;
    CaptureSoundFactory soundFactory_;
    std::shared_ptr<OpenedSound> soundAhead_;
    int framesPerSecond_ = 60;
    State state_ = State::idle;
    std::shared_ptr<Recording> recording_;
    std::unique_ptr<InputTracking> tracking_;
    QTimer trackFlushTimer_;
    ClipMediaPaths paths_;
    bool includesAudio_ = false;
    Size frameSize_;
    std::optional<QDateTime> startedAt_;
    std::chrono::steady_clock::time_point startedSteady_;
    std::optional<std::chrono::steady_clock::time_point> endedSteady_;
    std::optional<InputTracking::Counts> trackingCounts_;   // once the input tracking stopped
    QFuture<void> inFlight_;
    std::optional<std::chrono::nanoseconds> zero_;
    std::shared_ptr<std::atomic<bool>> pictureAllowed_;
    // Thumbnail, filmstrip and waveform work waits from the countdown (or the start) until
    // the recording ends.
    std::optional<DeferredWork::Hold> backgroundHold_;
    std::shared_ptr<std::atomic<bool>> warmUpOver_;
};
