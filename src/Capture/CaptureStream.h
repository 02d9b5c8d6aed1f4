#pragma once

#include "Capture/InputTracking.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Support/Result.h"

#include <QImage>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ScreenCastSession;

// Numbered as the log lines print them.
enum class SampleType { screen = 0, audio = 1, microphone = 2 };

// One sample of a running stream, stamped on the steady clock.
struct CaptureSample {
    SampleType type = SampleType::screen;
    std::chrono::nanoseconds presentationTime{};
    QImage image;                // screen samples; may be null (a frame without an image)
    std::vector<float> audio;    // audio and microphone samples: interleaved float
    bool valid = true;
};

// What a stream is asked to deliver.
struct StreamConfiguration {
    GrabTarget target;           // what to grab and the frame size
    // On Wayland: the screen-sharing session whose stream is recorded instead of a grab.
    std::shared_ptr<ScreenCastSession> screenCast;
    int framesPerSecond = 60;    // at most this many frames per second
    bool capturesAudio = false;  // system audio
    bool captureMicrophone = false;
    int sampleRate = 48000;
    int channelCount = 2;
};

// Receives a stream's samples on the stream's own threads (screen, system audio and
// microphone each on one thread, running at the same time).
class SampleSink {
public:
    virtual ~SampleSink() = default;
    virtual void didOutputSample(CaptureSample sample) = 0;
    // The stream stopped on its own (the window closed, the sound server went away).
    virtual void didStopWithError(const std::string& description) = 0;
};

// A running source of samples.
// Promises: startCapture() returns once the first screen sample has been handed to the sink
// (or has failed); samples arrive from then until stopCapture() returns, never after.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    virtual Result<void, std::string> startCapture() = 0;
    virtual void stopCapture() = 0;
    // Ticks of the frame clock that passed without a frame because the source fell behind.
    virtual std::uint64_t skippedFrames() const { return 0; }
    // The source never sent a picture while recording (a still Wayland screen): the stream
    // wrote black in its place, so the sound is kept.
    virtual bool sentNoPicture() const { return false; }
    // The cursor track of a source that reports the pointer itself; none where it does not.
    // Asked once the capture has started; it stays valid while the stream exists.
    virtual std::unique_ptr<InputTracking> cursorTracking() { return nullptr; }
};

using CaptureStreamFactory =
    std::function<std::unique_ptr<CaptureStream>(const StreamConfiguration& configuration, SampleSink& sink)>;

// The system audio and the microphone of a recording opened apart from its picture, so
// that they can be listening before the picture begins.
class CaptureSound {
public:
    virtual ~CaptureSound() = default;
    // Opens the inputs the configuration asks for, handing their samples to `sink`; nothing
    // is left running when it fails. Returns once their sound flows steadily, or after a bound.
    virtual Result<void, std::string> start(const StreamConfiguration& configuration, SampleSink& sink) = 0;
    // No sample reaches the sink after this returns.
    virtual void stop() = 0;
};

using CaptureSoundFactory = std::function<std::unique_ptr<CaptureSound>()>;
