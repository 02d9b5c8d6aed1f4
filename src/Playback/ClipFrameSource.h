#pragma once

#include "Document/Clip.h"
#include "Document/Recording/CursorTrack.h"
#include "Document/Recording/EventTrack.h"
#include "Compositor/Compositor.h"
#include "Playback/ExporterError.h"
#include "Playback/LaidPlanes.h"
#include "Playback/RecordingFacts.h"
#include "Document/SpeedRampPlan.h"
#include "Document/Transition.h"
#include "Platform/Image/Image.h"
#include "Platform/Media/MediaReader.h"
#include "Support/Result.h"

#include <QSize>
#include <QThreadPool>

#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>

// What one render of a clip needs, resolved by the exporter: the clip's recording, its
// smoothed cursor track, its input events, its camera pictures and the canvas.
struct ClipFrameRequest {
    std::filesystem::path recording;
    Clip clip;
    CursorTrack cursor;
    EventTrack events;
    // The camera picture at a recording time, asked with times that never decrease; unset
    // without a camera recording.
    std::function<std::optional<Image>(MediaTimestamp)> cameraFrame;
    QSize canvas;
    // The clip's row is hidden: every frame is black, its times as they would be.
    bool hidden = false;
    // The clip comes in over `from` (the last frame of the clip before it, on this canvas):
    // the frames of the transition's length, counted in output time, are mixed.
    struct Entry {
        Transition transition;
        Image from;
    };
    std::optional<Entry> entry;
    // Frames that show the recording as it is (Compositor::showsRecordingAsIs) come as the
    // decoder's planes with what is drawn over them (ClipFrame::i420): for a movie writer that
    // takes them (MovieWriter::takesI420), which so converts only those pieces. So do frames
    // whose recording lies still on its background (Compositor::laysStill), made in planes of
    // the canvas's size from the decoder's (LaidPlanes).
    bool i420WhereUndrawn = false;
    // The project's canvas, which the clip's texts, captions and cursor are sized on; `canvas`
    // draws them scaled as it is. Empty: the recording's size.
    QSize projectCanvas;
};

// A frame of a clip mixed over the picture it comes in from, at `outputSeconds` into the
// clip: the transition's kind at its eased progress; the frame itself once the transition
// has ended.
Image mixedEntryFrame(const ClipFrameRequest::Entry& entry, Image frame, double outputSeconds, QSize canvas);

// How output frames follow the recording.
struct FrameTiming {
    // 0: every recorded frame of the clip's range at its own time, counted from the in point
    // (the frame on screen at the in point first). Above 0: one frame every
    // 1/framesPerSecond s of output, the recorded frame on screen at that moment.
    int framesPerSecond = 0;
    // Output time reaches the recording through the clip's speed ramp (two keyframes or
    // more), else at the clip's constant speed; otherwise the recording keeps its own pace.
    // A clip that does not play at its recorded pace needs framesPerSecond above 0.
    bool followClipSpeed = false;
};

// One output frame: composed and cut to the canvas.
struct ClipFrame {
    Image image;                // null when the frame comes as i420
    double outputSeconds = 0;   // from the start of the export
    std::optional<I420Picture> i420;
};

// The frames of one clip's render, pulled one at a time: decoded from the recording within
// the clip's in and out points (limited to the recording; an empty or unreadable range is
// the whole recording), mapped through the speed ramp's time map when asked, composed with
// the clip's look, cursor, events and camera picture, and cut to the canvas (black when
// the request says hidden; the entry transition mixed in when it has one). The movie and
// the GIF export both draw from it. Used from one thread at a time. A frame is composed in
// three steps on three threads of their own: one converts the decoder's pixels, the next
// places the recording on its background, the last draws the overlays and effects over
// it. While the last finishes a frame, the others convert and place the next ones, the
// caller's thread decodes the one after and the movie writer encodes the one before, so
// all five overlap. Each step takes the frames in their order, as one thread composing
// them all in turn would. A frame the compositor shrinks into its place a row at a time is
// not converted whole: the placing converts the rows it reads as it reads them. A frame that
// shows the recording as it is, when the request asks for such frames as planes, is neither
// converted nor placed: the last step converts only the pieces it draws over the decoder's
// planes. One whose recording lies still on its background is not converted either: the
// placing lays it in planes of its own, and the last step draws over those as over the
// decoder's.
class ClipFrameSource {
public:
    // A recording that is missing or has no video track is noSource; one that cannot be
    // opened is readerFailed with the reader's text.
    static Result<std::unique_ptr<ClipFrameSource>, ExporterError> open(ClipFrameRequest request, FrameTiming timing);
    ~ClipFrameSource();
    ClipFrameSource(const ClipFrameSource&) = delete;
    ClipFrameSource& operator=(const ClipFrameSource&) = delete;

    // The whole recording's length in seconds; 0 when it is not known.
    double recordingSeconds() const { return recordingSeconds_; }
    // The part of the recording the clip shows and how output time maps onto it: the
    // speed ramp's plan when it is followed, else one span at speed 1. Audio follows the
    // same plan.
    const SpeedRampPlan& plan() const { return plan_; }
    // What the recording's container told when it was opened, for the steps after the
    // picture (its sound), which need not open it again to ask.
    const RecordingFacts& facts() const { return facts_; }

    // The next frame, std::nullopt after the last one. A read or decode error of the
    // recording before the out point is readerFailed with the reader's own text; so is a
    // recording cut short, whose video ends well before the end its index promises.
    Result<std::optional<ClipFrame>, ExporterError> next();
    // Instead of next(): the frame the render ends with, alone, composed on this thread
    // (found by decoding from a little before it); std::nullopt when the clip has none.
    Result<std::optional<ClipFrame>, ExporterError> lastFrame();

private:
    static std::size_t framesInFlight(int processors) { return processors > 4 ? 3 : 2; }
    ClipFrameSource(ClipFrameRequest request, FrameTiming timing, std::unique_ptr<MediaReader> reader);
    // The next decoded frame, read on first use; nothing once the recording has ended.
    Result<std::optional<DecodedVideoFrame>*, ExporterError> peek();
    std::optional<DecodedVideoFrame> take();
    // A recorded frame chosen for an output frame, not converted nor composed yet.
    struct Chosen {
        DecodedVideoFrame frame;
        double sourceSeconds = 0;   // the compositor's time
        MediaTimestamp cameraTime;
        double outputSeconds = 0;
    };
    Result<std::optional<Chosen>, ExporterError> choose();
    Result<std::optional<Chosen>, ExporterError> chooseRecorded();
    Result<std::optional<Chosen>, ExporterError> chooseSampled();
    // A chosen frame on its way through the three steps.
    struct Composing {
        Chosen chosen;
        FrameLook look;
        std::optional<Image> camera;
        Image recording;   // converted, until placed
        Compositor::Placed placed;
        // The decoder's planes of a frame shown as it is, which is then neither converted nor placed.
        std::optional<I420Planes> asIs;
        // The decoder's planes of a frame the compositor places from its rows: converted only
        // as the placing reads them, never whole.
        std::optional<I420Planes> inRows;
        // The decoder's planes of a frame whose recording lies still, until laid; then the
        // frame's own planes, laid, for the last step to draw over.
        std::optional<I420Planes> still;
        std::optional<I420Planes> laid;
    };
    using Placing = Result<Composing, ExporterError>;
    // Hands a chosen frame to the steps; reads its camera picture first, in the frames' order.
    void startComposing(Chosen chosen);
    // Converts the decoder's pixels, on the converting thread.
    Placing convert(Composing composing);
    // Places the recording, on the placing thread.
    Placing place(Placing converting);
    // Draws the rest and cuts to the canvas, on the finishing thread.
    Result<ClipFrame, ExporterError> finish(Placing placing);
    // The same for a frame that comes as planes: those planes with the pieces drawn over them.
    ClipFrame finishInPlanes(I420Planes planes, const Composing& composing);
    // Whether a frame chosen for this moment may come as planes: the decoder's planes, when
    // the compositor passes `asPlanes` for their size.
    std::optional<I420Planes> planesWhere(const Composing& composing,
                                          const std::function<bool(QSize frameSize)>& asPlanes) const;
    Composing composingOf(Chosen chosen);
    // Decoding starts again from the frame on screen a little before `sourceSeconds`.
    Result<void, ExporterError> seekNear(double sourceSeconds);

    ClipFrameRequest request_;
    FrameTiming timing_;
    std::unique_ptr<MediaReader> reader_;
    std::unique_ptr<Compositor> compositor_;
    SpeedRampPlan plan_;
    double recordingSeconds_ = 0;
    RecordingFacts facts_;
    double promisedVideoEnd_ = std::numeric_limits<double>::infinity();   // the video track's indexed end
    double lastFrameSeconds_ = -1;

    // Frames are converted only once chosen, so those a ramp passes over cost their decoding only.
    std::optional<DecodedVideoFrame> ahead_;   // the peeked frame, once aheadRead_
    bool aheadRead_ = false;
    std::optional<DecodedVideoFrame> shown_;   // sampled: the frame on screen now
    bool started_ = false;
    std::int64_t sampled_ = 0;          // sampled: output frames made
    bool chosenAll_ = false;            // choose() found no frame after the last
    // Frames handed to the steps and not yet taken by next(): one in each step where the
    // processors the export may use keep all three steps and the encoder busy; with four or
    // fewer, two, as a third only waits for a core while holding its pictures.
    std::size_t framesInFlight_ = 0;
    // The three steps' threads, each kept for the whole render (text drawing keeps
    // per-thread caches), and the frames on their way, oldest first, while this thread
    // decodes the next. Declared last: the destructor waits for them while the compositor
    // and the camera still exist.
    VideoFrameConverter converter_;   // used on the converting thread only
    Image drawnOver_;                 // the finishing thread's canvas for frames that come as planes
    LaidPlanes laidPlanes_;           // used on the placing thread only
    QThreadPool converting_;
    QThreadPool placer_;
    QThreadPool finisher_;
    std::deque<std::future<Result<ClipFrame, ExporterError>>> composing_;
};

// The time map a clip's export follows: its in and out points limited to the recording's
// `duration` (an empty or unreadable range is the whole recording), played through its
// speed ramp (two keyframes or more), else at its constant speed.
SpeedRampPlan clipTimeMap(const Clip& clip, std::optional<MediaTimestamp> duration);
// The same over the recording from `start` to `end` seconds, as given.
SpeedRampPlan clipTimeMap(const Clip& clip, double start, double end);
