#pragma once

#include "Capture/CaptureStream.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class MovieWriter;

// An audio sample that ends at or before `moment` (steady clock).
bool soundLiesBefore(const CaptureSample& sample, std::chrono::nanoseconds moment);

// Takes a stream's screen, system-audio and microphone samples and appends them to the
// movie writer. The movie's time zero is the first screen sample, or the zero given ahead
// (the first picture then stands from that zero on); audio that comes before the session
// starts is held (the newest 60 samples, or all from the zero given) and written, in arrival
// order, before any later audio.
// Audio that cannot be written (more early samples than are held, a writer whose queue is
// full) is counted and logged, never dropped silently; the writer fills what is missing
// with silence, so each audio track still spans the whole movie.
class StreamOutput : public SampleSink {
public:
    static constexpr std::size_t kMaxHeldAudio = 60;
    // With the zero given ahead: about a minute of both inputs' 20 ms fragments.
    static constexpr std::size_t kMaxHeldAudioFromZero = 6000;

    // `systemAudioTrack` / `microphoneTrack`: the writer's track for each, none when not recorded.
    StreamOutput(MovieWriter* writer, std::optional<int> systemAudioTrack, std::optional<int> microphoneTrack);

    void didOutputSample(CaptureSample sample) override;
    void didStopWithError(const std::string& description) override;

    // Called once, on the stream's thread, when the stream stops on its own or the writer fails.
    void setFailureHandler(std::function<void(const std::string&)> handler);

    // From now on every sample is dropped and held audio is discarded. Does not finish the writer.
    void finishWriting();

    MovieWriter* writer() const { return writer_; }
    // The steady-clock time of the first screen sample: the movie's time zero.
    std::optional<std::chrono::nanoseconds> sessionOrigin() const;
    // Samples stamped after `end` (steady clock) are not written: the recording ends there
    // even though the stream runs on until it is stopped.
    void endAt(std::chrono::nanoseconds end);
    // The movie's zero, known before the first picture (steady clock): pictures from before
    // it are dropped, and the first later one is shown from it on.
    void startAt(std::chrono::nanoseconds zero);
    // Until `pictureAllowed` holds true, pictures are dropped (the screen may still show
    // what must not be recorded); audio is held meanwhile.
    void holdPictureUntil(std::shared_ptr<const std::atomic<bool>> pictureAllowed);
    // Audio samples (chunks) of each kind that were not written.
    std::uint64_t droppedSystemAudioSamples() const { return droppedSystemAudio_; }
    std::uint64_t droppedMicrophoneSamples() const { return droppedMicrophone_; }

private:
    void appendAudio(CaptureSample& sample);
    void countDroppedAudio(SampleType type, const char* why);
    void appendVideo(CaptureSample& sample, std::uint64_t n);
    // Starts the session with `firstPicture` (called with the session lock, which it releases).
    void startSession(CaptureSample& firstPicture, std::unique_lock<std::mutex>& session);
    void reportFailure(const std::string& description);

    MovieWriter* writer_;

    // Guards the session start, the held audio and the finished flag.
    mutable std::mutex sessionLock_;
    bool hasStartedSession_ = false;
    bool isFinished_ = false;
    std::optional<std::chrono::nanoseconds> origin_;
    std::optional<std::chrono::nanoseconds> zero_;
    std::shared_ptr<const std::atomic<bool>> pictureAllowed_;
    std::optional<CaptureSample> lastHeldPicture_;
    std::vector<CaptureSample> pendingAudioBuffers_;

    // Guards which audio tracks are still written to.
    std::mutex audioLock_;
    std::optional<int> systemAudioTrack_;
    std::optional<int> microphoneTrack_;

    // Guards the failure handler and whether it was called.
    std::mutex failureLock_;
    std::function<void(const std::string&)> failureHandler_;
    bool failureReported_ = false;

    std::atomic<std::uint64_t> debugFrameCount_{0};
    std::atomic<std::int64_t> end_{std::numeric_limits<std::int64_t>::max()};
    std::atomic<std::uint64_t> droppedSystemAudio_{0};
    std::atomic<std::uint64_t> droppedMicrophone_{0};
};
