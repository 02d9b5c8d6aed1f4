#pragma once

#include "Platform/Audio/AudioPlayer.h"
#include "Platform/Media/AudioTrackMixer.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/MediaReader.h"
#include "Support/Result.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class MediaPlayerSoundStage;
class MediaPlayerVideoStage;
class QTimer;

// Seconds of a clock that never goes back.
using MonotonicClock = std::function<double()>;
MonotonicClock steadyClock();

enum class SeekTolerance {
    exact,      // the frame on screen at the time, decoded from the keyframe before it
    tolerant,   // the nearest frame already decoded when the time lies among them
};

// Sound laid under a movie on a clock of its own, such as a sound clip's own time under a
// clip that plays at another speed: its tracks' gains and places are in that clock's time,
// and it keeps that clock's pace whatever the movie's.
struct LaidSound {
    std::vector<AudioMixTrack> tracks;
    // That clock's time at a time of the movie.
    std::function<double(double movieSeconds)> timeAt;
    // The seconds of the movie that pass in one second of that clock around a time of the
    // movie (a positive number; anything else counts as 1).
    std::function<double(double movieSeconds)> movieSpeedAt;
    // Set: the sound itself, opened (on the sound thread) at a time of that clock as 48 kHz
    // stereo, in place of the tracks.
    std::function<Result<std::unique_ptr<SoundSource>, MediaError>(double seconds)> open{};
};

// Opens the stream the player's sound goes to, in the given format.
using SoundOutputOpener = std::function<Result<std::unique_ptr<SoundStream>, AudioPlayerError>(PlaybackFormat)>;
// The sound server's default output, in a stream named after the preview.
SoundOutputOpener soundServerOutput();

// Opens a movie for a player; called on a worker thread.
using MediaOpener = std::function<Result<std::unique_ptr<MediaReader>, MediaError>(const std::filesystem::path&)>;

struct MediaPlayerOptions {
    bool sound = true;               // false: never opens a sound stream (a muted second player)
    MonotonicClock clock;            // unset: steadyClock()
    SoundOutputOpener soundOutput;   // unset: soundServerOutput()
    MediaOpener open;                // unset: MediaReader::open
    // Frames held decoded ahead before play from a pause starts the clock, picture and sound
    // together, or kLeadWait at most; 0: the clock starts at once.
    int playLead = 0;
};

// Plays one movie for a preview: the picture from one reader into a small bounded queue of
// BGRA frames on a decoding thread, the sound (every audio track of the movie, or the
// tracks given with setSoundTracks) mixed at 48 kHz stereo and streamed to the sound
// server on a thread of its own. Loads paused. Rates from -16 to 16; backward play decodes
// the half second before the earliest frame held and shows it newest first. Sound plays
// forward at any rate, faster or slower with its pitch kept, when not muted; then the
// player's time is the time of the samples heard. Backward, and whenever the sound server
// is missing or fails, the time runs on the monotonic clock times the rate.
//
// Used on the thread that made it (the Qt main thread); signals come on that thread. The
// movie is opened on a worker thread, never on that one. The player keeps the time and
// joins its two halves, each with a thread of its own: the picture (MediaPlayerVideoStage,
// the decoding thread) and the sound (MediaPlayerSoundStage, the sound thread), whose
// headers say what they share with this thread and what waits on what.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    using Options = MediaPlayerOptions;
    static constexpr double kMaxRate = 16;
    static constexpr int kTicksPerSecond = 60;
    // The longest play waits for its lead of frames: a slow movie still starts.
    static constexpr double kLeadWait = 0.25;

    explicit MediaPlayer(Options options = {}, QObject* parent = nullptr);
    ~MediaPlayer() override;

    // Starts opening the movie on a worker thread, paused at 0 with the whole movie as its
    // range; loadFinished() tells when it is open or has failed (the player is then empty).
    // Until then the player has no frames and no duration, and its time runs on the clock;
    // the time, range, rate and frame size set meanwhile apply to the movie once it is open.
    // A movie without video has no frames.
    void load(const std::filesystem::path& movie);
    // Loads no movie but `seconds` of nothing: no frames and no sound of its own, the laid
    // sounds heard over it, the time running on the clock (or the sound) from 0 to `seconds`.
    // Loaded at once; no loadFinished follows. A stretch of black between movies plays so.
    void loadBlank(double seconds);
    // Pauses and closes the movie; an open still under way is dropped.
    void unload();
    bool isLoaded() const;
    bool isLoading() const { return opening_ != nullptr; }
    // Why the last load failed; nothing while it runs or after it succeeded.
    const std::optional<MediaError>& loadError() const { return loadError_; }
    // The movie's duration in seconds, 0 when unknown or nothing is loaded.
    double duration() const;

    // Playback stops at the ends of [start, end] and the time stays inside it.
    void setRange(double start, double end);

    double rate() const { return rate_; }
    bool isPlaying() const { return rate_ != 0; }
    // Plays at `rate` (limited to ±kMaxRate) from the current time; 0 pauses. Forward from a
    // pause with a play lead, the time stays until that lead of frames is held.
    void play(double rate);
    void pause() { play(0); }
    // Seconds of the movie.
    double currentTime() const;

    // Moves the time at once (limited to the range); the picture follows when decoded.
    // Emits no timeChanged: the caller knows where it went.
    void seek(double seconds, SeekTolerance tolerance);
    // Pauses, then moves `count` frames on (negative: back); timeChanged tells where the
    // step landed.
    void stepFrames(int count);

    // The newest decoded frame not later than `seconds`, else the earliest frame held;
    // nothing before the first frame has been decoded.
    std::optional<VideoFrame> frameAt(double seconds) const;
    // The time of the earliest frame held later than `seconds`: when the picture changes
    // next while playing forward; nothing while that frame is not decoded yet.
    std::optional<double> nextFrameTime(double seconds) const;

    // Pictures are converted to `size` (upright; the movie's own when absent), those held
    // now too (frameArrived tells when): a preview shown smaller than the movie decodes
    // into the size it draws.
    void setFrameSize(std::optional<QSize> size);
    std::optional<QSize> frameSize() const { return frameSize_; }

    // What is heard, in the movie's time: tracks of any files, each with its gain and place
    // (AudioMixTrack). Nothing: every audio track of the movie as recorded, the default
    // after each load; an empty list: silence. Beside them, the sounds laid under the movie
    // (none by default). Sound playing now goes on from the current time with the new
    // tracks.
    void setSoundTracks(std::optional<std::vector<AudioMixTrack>> tracks, std::vector<LaidSound> laid = {});

    void setMuted(bool muted);
    bool isMuted() const { return muted_; }
    // Sound is being streamed to the sound server now.
    bool isSounding() const;

signals:
    // The movie of load() is open (true), or could not be opened (false: see loadError()).
    void loadFinished(bool opened);
    // While playing, kTicksPerSecond times a second, and once where a frame step landed.
    void timeChanged(double seconds);
    // A newly decoded frame can be read with frameAt().
    void frameArrived();
    // Playback stopped at an end of the range.
    void reachedEnd();

private:
    struct OpenTicket;
    void opened(const std::shared_ptr<OpenTicket>& ticket, Result<std::unique_ptr<MediaReader>, MediaError> reader);
    void dropOpening();
    void tick();
    void stepLanded(std::uint64_t id, double seconds);
    void startSoundIfWanted();
    void stopSound();
    // Starts the clock held for the play lead once the frames are in or the wait is over.
    void startOnceLeadHeld();
    void want(double seconds);
    double clockTime() const;

    Options options_;
    std::unique_ptr<MediaPlayerVideoStage> video_;
    std::unique_ptr<MediaPlayerSoundStage> sound_;
    QTimer* ticker_;
    std::shared_ptr<OpenTicket> opening_;   // the open under way
    std::optional<MediaError> loadError_;
    bool rangeSet_ = false;                 // setRange() since the load: the open keeps it
    std::filesystem::path movie_;           // set once open
    bool blank_ = false;                    // loadBlank(): loaded, with no movie
    double duration_ = 0;
    int audioTracks_ = 0;
    double rangeStart_ = 0;
    double rangeEnd_ = 0;
    double rate_ = 0;
    bool muted_ = false;
    std::optional<QSize> frameSize_;
    std::optional<std::vector<AudioMixTrack>> soundTracks_;
    std::vector<LaidSound> laidSounds_;
    // Paused: the time. Playing on the clock: the time at anchorClock_.
    double position_ = 0;
    double anchorClock_ = 0;
    // Playing, the clock held at position_ since this time of the clock for the play lead.
    std::optional<double> leadSince_;
    // Playing with sound: the movie time where the stream's samples begin.
    bool sounding_ = false;
    double soundStart_ = 0;
    double soundRate_ = 1;
    std::uint64_t soundRun_ = 0;
    std::uint64_t stepRequest_ = 0;
};
