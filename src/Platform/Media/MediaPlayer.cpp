/*
 * Plays a movie, or a blank stretch of time, by keeping one playback time that picture and sound
 * go by. While sounding_ is set the time comes from what was heard; otherwise it is position_ plus
 * the clock time since anchorClock_ times rate_, and it stands still at rate 0 or while leadSince_
 * is set. load() opens a reader on a thread and opened() takes it up on the player's own. The
 * ticker drives tick(), which tells the video stage the time wanted and stops at the range's end.
 * A change of rate or place settles position_ and anchorClock_ anew, without which the time would
 * jump.
 */
#include "Platform/Media/MediaPlayer.h"

#include "Platform/Audio/AudioPlayer.h"
#include "Platform/Media/AudioTrackMixer.h"
#include "Platform/Media/MediaPlayerSoundStage.h"
#include "Platform/Media/MediaPlayerVideoStage.h"
#include "Support/Log.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

const Log mediaPlayerLog{"MediaPlayer"};

}   // namespace

SoundOutputOpener soundServerOutput()
{
    return [](PlaybackFormat format) -> Result<std::unique_ptr<SoundStream>, AudioPlayerError> {
        Result<std::unique_ptr<AudioPlayer>, AudioPlayerError> player = AudioPlayer::open("VelnorScreen preview", format);
        if (!player)
            return fail(player.error());
        return std::unique_ptr<SoundStream>(std::move(*player));
    };
}

// Steady rather than wall time: only differences between readings count, and a change of the
// system's date must not move playback.
MonotonicClock steadyClock()
{
    return [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

// ---- player

MediaPlayer::MediaPlayer(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), ticker_(new QTimer(this))
{
    // Defaults filled in here let the other methods call both functions without testing for an
    // empty one.
    if (!options_.clock)
        options_.clock = steadyClock();
    if (!options_.soundOutput)
        options_.soundOutput = soundServerOutput();
    ticker_->setInterval(1000 / kTicksPerSecond);
    ticker_->setTimerType(Qt::PreciseTimer);
    connect(ticker_, &QTimer::timeout, this, &MediaPlayer::tick);
}

MediaPlayer::~MediaPlayer() { dropOpening(); }

// ---- opening

// What an open on a worker hands its reader to: the player while it still wants it. The
// player clears it (under the lock) when it goes or drops the open, so the worker never
// posts to a player that is gone; a post already made to one is dropped with it.
struct MediaPlayer::OpenTicket {
    std::mutex lock;
    MediaPlayer* player = nullptr;
};

namespace {
// Carries a move-only result through a queued call.
using OpenedReader = Result<std::unique_ptr<MediaReader>, MediaError>;
}   // namespace

void MediaPlayer::load(const std::filesystem::path& movie)
{
    // Comes first: it drops an open still under way and puts the range and the position back to 0.
    unload();
    loadError_.reset();
    rangeSet_ = false;
    // Open-ended until the movie tells its length, so a time set meanwhile is kept.
    rangeEnd_ = std::numeric_limits<double>::infinity();
    auto ticket = std::make_shared<OpenTicket>();
    ticket->player = this;
    opening_ = ticket;
    const MediaOpener open = options_.open ? options_.open : MediaOpener(&MediaReader::open);
    // A thread of its own: a slow disk holds up this open only, not a shared pool's work.
    try {
        std::thread([ticket, movie, open] {
            auto reader = std::make_shared<OpenedReader>(open(movie));
            // Held across both the test and the post, so the player cannot go between them.
            std::lock_guard guard(ticket->lock);
            if (ticket->player == nullptr)
                return;
            QMetaObject::invokeMethod(ticket->player, [player = ticket->player, ticket, reader] {
                player->opened(ticket, std::move(*reader));
            }, Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error& error) {
        // No thread to open on: the load fails as a failed open does, after this call.
        QMetaObject::invokeMethod(this, [this, ticket, failed = MediaError{movie.string(), error.what()}] {
            opened(ticket, fail(failed));
        }, Qt::QueuedConnection);
    }
}

// Waits for a worker that is just posting, then leaves it no player to post to. The open itself is
// not interrupted; its reader is thrown away when it comes.
void MediaPlayer::dropOpening()
{
    if (!opening_)
        return;
    std::lock_guard guard(opening_->lock);
    opening_->player = nullptr;
    opening_.reset();
}

void MediaPlayer::opened(const std::shared_ptr<OpenTicket>& ticket, OpenedReader reader)
{
    if (ticket != opening_)
        return;   // dropped meanwhile
    dropOpening();
    // play() may have been called while the file was opening, so the time can have moved on; it is
    // read before the range changes and clamps it.
    const double now = currentTime();   // as it ran while opening
    if (!reader) {
        loadError_ = reader.error();
        // A failed load without a range of its own shrinks the open end to the start, so the time
        // has nowhere to run.
        if (!rangeSet_)
            rangeEnd_ = rangeStart_;
        position_ = std::clamp(now, rangeStart_, rangeEnd_);
        anchorClock_ = clockTime();
        emit loadFinished(false);
        return;
    }
    movie_ = (*reader)->path();
    // An unknown or negative duration counts as 0.
    duration_ = (*reader)->duration() ? std::max(0.0, (*reader)->duration()->seconds()) : 0;
    audioTracks_ = static_cast<int>(std::count_if((*reader)->tracks().begin(), (*reader)->tracks().end(),
                                                  [](const MediaTrackInfo& track) { return track.kind == MediaTrackKind::audio; }));
    if (!rangeSet_)
        rangeEnd_ = std::max(rangeStart_, duration_);
    // The time as it ran while opening, inside the range now known.
    position_ = std::clamp(now, rangeStart_, rangeEnd_);
    anchorClock_ = clockTime();
    if ((*reader)->videoTrack()) {
        // The reader moves into the stage, so the path, duration and track count are taken from it
        // above. Without a video track it is let go at the end of this call, and sound goes by the
        // path alone.
        video_ = std::make_unique<MediaPlayerVideoStage>(
            std::move(*reader),
            MediaPlayerVideoStage::Listener{this, [this] {
                                                startOnceLeadHeld();
                                                emit frameArrived();
                                            },
                                            [this](std::uint64_t id, double at) { stepLanded(id, at); }});
        // Hands over a size that may have been set before there was a stage, ahead of the first
        // request.
        video_->setFrameSize(frameSize_);
        video_->request({MediaPlayerVideoStage::Request::Kind::seek, position_, SeekTolerance::exact, 0, 0});
        want(position_);
    }
    startSoundIfWanted();
    emit loadFinished(true);
}

// No reader is involved: the clock runs over the given length, and laid sounds can still play. A
// length that is not finite counts as 0.
void MediaPlayer::loadBlank(double seconds)
{
    unload();
    loadError_.reset();
    blank_ = true;
    rangeSet_ = false;
    duration_ = std::isfinite(seconds) ? std::max(0.0, seconds) : 0;
    rangeEnd_ = duration_;
    anchorClock_ = clockTime();
}

// Sound tracks, laid sounds and the range go with the movie, so they are to be set after load(),
// not before. The frame size, muting and an opened sound stage stay for the next movie.
void MediaPlayer::unload()
{
    pause();
    dropOpening();
    video_.reset();
    movie_.clear();
    blank_ = false;
    duration_ = 0;
    audioTracks_ = 0;
    soundTracks_.reset();
    laidSounds_.clear();
    rangeStart_ = rangeEnd_ = position_ = 0;
}

// False while a movie is still opening and after a failed open, as movie_ is set only on success.
bool MediaPlayer::isLoaded() const { return blank_ || !movie_.empty(); }

double MediaPlayer::duration() const { return duration_; }

void MediaPlayer::setRange(double start, double end)
{
    // Keeps opened() from replacing this range with the movie's full length.
    rangeSet_ = true;
    rangeStart_ = std::max(0.0, start);
    // An end before the start collapses onto it: 5 to 3 becomes 5 to 5. The clamps elsewhere need
    // the two in order.
    rangeEnd_ = std::max(rangeStart_, end);
    const double now = currentTime();
    if (now < rangeStart_ || now > rangeEnd_)
        seek(now, SeekTolerance::exact);
}

double MediaPlayer::clockTime() const { return options_.clock(); }

// On the clock, position 10 at rate 2, anchored 1.5 seconds ago, gives 13. On sound, 3 seconds
// heard at rate 2 from 10 give 16, and until the stage can tell what was heard the time stays at
// soundStart_.
double MediaPlayer::currentTime() const
{
    double now = position_;
    if (rate_ != 0 && !leadSince_) {
        if (sounding_) {
            const std::optional<double> played = sound_->played(soundRun_);
            now = soundStart_ + played.value_or(0) * soundRate_;
        } else {
            now = position_ + (clockTime() - anchorClock_) * rate_;
        }
    }
    return std::clamp(now, rangeStart_, rangeEnd_);
}

void MediaPlayer::want(double seconds)
{
    // Paused counts as forward; only backward play asks for frames the other way.
    if (video_)
        video_->want(seconds, rate_ < 0 ? -1 : 1);
}

void MediaPlayer::play(double rate)
{
    // A rate that is not a finite number becomes 0, which is a pause.
    rate = std::isfinite(rate) ? std::clamp(rate, -kMaxRate, kMaxRate) : 0;
    if (rate == rate_)
        return;
    // Read before anything below changes, since it depends on the old rate, the sound and the
    // wait.
    const double now = currentTime();
    const bool wasBackward = rate_ < 0;
    // From a pause (or while still waiting) the clock waits for frames in hand: started at
    // once, the picture runs short of them in its first moments.
    const bool waitForLead = rate > 0 && (rate_ == 0 || leadSince_) && options_.playLead > 0 && video_;
    stopSound();
    position_ = now;
    anchorClock_ = clockTime();
    // A wait already running keeps its start, so changing the rate meanwhile does not stretch it
    // beyond kLeadWait.
    if (!waitForLead)
        leadSince_.reset();
    else if (!leadSince_)
        leadSince_ = anchorClock_;
    rate_ = rate;
    // A step still under way must not move the position once playback has begun.
    if (rate != 0)
        ++stepRequest_;
    // The reader stands somewhere before the time after backward play.
    if (wasBackward && rate >= 0 && video_)
        video_->request({MediaPlayerVideoStage::Request::Kind::seek, now, SeekTolerance::exact, 0, 0});
    want(now);
    if (rate_ == 0) {
        ticker_->stop();
        return;
    }
    ticker_->start();
    if (leadSince_)
        startOnceLeadHeld();
    else
        startSoundIfWanted();
}

// Tried on each frame's arrival and on each tick, so a wait ends as soon as enough frames are
// held, or after kLeadWait even if they never come.
void MediaPlayer::startOnceLeadHeld()
{
    if (!leadSince_)
        return;
    const bool held = !video_ || video_->holdsAhead(position_, static_cast<std::size_t>(options_.playLead));
    if (!held && clockTime() - *leadSince_ < kLeadWait)
        return;
    // Cleared before the sound is started, which is refused during a wait. The clock is anchored
    // afresh so that the time spent waiting does not count as played.
    leadSince_.reset();
    anchorClock_ = clockTime();
    startSoundIfWanted();
}

void MediaPlayer::seek(double seconds, SeekTolerance tolerance)
{
    const double target = std::clamp(std::isfinite(seconds) ? seconds : 0, rangeStart_, rangeEnd_);
    // Noted now because stopSound() clears it; sound that was playing starts again from the
    // target.
    const bool wasSounding = sounding_;
    ++stepRequest_;   // a step still under way lands nowhere
    // Goes before the new position is set, since it writes the time last heard into position_.
    stopSound();
    position_ = target;
    anchorClock_ = clockTime();
    if (video_)
        video_->request({MediaPlayerVideoStage::Request::Kind::seek, target, tolerance, 0, 0});
    want(target);
    if (wasSounding)
        startSoundIfWanted();
}

void MediaPlayer::stepFrames(int count)
{
    pause();
    if (!video_ || count == 0)
        return;
    // position_ stays as it is until stepLanded() reports where the step came out; the new id
    // makes any earlier step's landing void.
    video_->request({MediaPlayerVideoStage::Request::Kind::step, position_, SeekTolerance::exact, count, ++stepRequest_});
}

void MediaPlayer::stepLanded(std::uint64_t id, double seconds)
{
    if (stepRequest_ != id)
        return;   // overtaken by a seek, a play or a newer step
    position_ = seconds;
    emit timeChanged(seconds);
}

std::optional<VideoFrame> MediaPlayer::frameAt(double seconds) const
{
    return video_ ? video_->frameAt(seconds) : std::nullopt;
}

std::optional<double> MediaPlayer::nextFrameTime(double seconds) const
{
    return video_ ? video_->nextFrameTime(seconds) : std::nullopt;
}

void MediaPlayer::setFrameSize(std::optional<QSize> size)
{
    // Remembered as well as passed on, for a stage that opened() makes later.
    frameSize_ = size;
    if (video_)
        video_->setFrameSize(size);
}

// Stopping and starting carries the time over, so the new mix goes on where the old one was. No
// track list means all of the movie's audio tracks; an empty one means none of them.
void MediaPlayer::setSoundTracks(std::optional<std::vector<AudioMixTrack>> tracks, std::vector<LaidSound> laid)
{
    stopSound();
    soundTracks_ = std::move(tracks);
    laidSounds_ = std::move(laid);
    startSoundIfWanted();
}

// Muting ends the sound but not playback: the clock takes the time over, and unmuting starts the
// sound at the time reached by then.
void MediaPlayer::setMuted(bool muted)
{
    if (muted == muted_)
        return;
    muted_ = muted;
    if (muted)
        stopSound();
    else
        startSoundIfWanted();
}

bool MediaPlayer::isSounding() const { return sounding_; }

void MediaPlayer::startSoundIfWanted()
{
    const bool anyTrack = (soundTracks_ ? !soundTracks_->empty() : audioTracks_ > 0)
                          || std::any_of(laidSounds_.begin(), laidSounds_.end(),
                                         [](const LaidSound& laid) { return laid.open || !laid.tracks.empty(); });
    // Written to be called whenever something relevant changed; it does nothing unless every
    // condition holds. Backward play is silent.
    if (sounding_ || leadSince_ || !(rate_ > 0) || muted_ || !options_.sound || !anyTrack || !isLoaded())
        return;
    // The output is opened when sound is first needed and kept for later runs.
    if (!sound_) {
        Result<std::unique_ptr<SoundStream>, AudioPlayerError> output =
            options_.soundOutput({MediaPlayerSoundStage::kFormat.sampleRate, MediaPlayerSoundStage::kFormat.channels});
        if (!output) {
            // Silent from now on: the clock runs on its own.
            mediaPlayerLog.info("Playing without sound: {}", output.error().message);
            options_.sound = false;
            return;
        }
        sound_ = std::make_unique<MediaPlayerSoundStage>(std::move(*output));
    }
    if (sound_->failed()) {
        options_.sound = false;
        return;
    }
    std::vector<AudioMixTrack> tracks;
    if (soundTracks_) {
        tracks = *soundTracks_;
    } else {
        for (int track = 0; track < audioTracks_; ++track)
            tracks.push_back({movie_, track, {}});
    }
    // Taken while sounding_ is still false, so it comes from the clock and not from a run that has
    // yet to begin.
    soundStart_ = currentTime();
    soundRate_ = rate_;
    std::vector<MediaPlayerSoundStage::Part> parts{{std::move(tracks), soundStart_, rate_}};
    // Each laid sound from its clock's time here, at its own pace against the movie's.
    for (const LaidSound& laidSound : laidSounds_) {
        MediaPlayerSoundStage::Part laid{laidSound.tracks, soundStart_, rate_, laidSound.open};
        if (laidSound.timeAt)
            laid.seconds = laidSound.timeAt(soundStart_);
        // At rate 2, where the movie runs at speed 4 against this sound's clock, the sound plays
        // at 0.5. A speed that is zero, negative or not finite leaves it at the player's rate.
        if (laidSound.movieSpeedAt) {
            const double speed = laidSound.movieSpeedAt(soundStart_);
            if (std::isfinite(speed) && speed > 0)
                laid.rate = rate_ / speed;
        }
        parts.push_back(std::move(laid));
    }
    // Each run has a number of its own, by which currentTime() and tick() ask about this run and
    // no earlier one.
    sound_->start(std::move(parts), ++soundRun_);
    sounding_ = true;
}

void MediaPlayer::stopSound()
{
    if (!sounding_)
        return;
    // Read while sounding_ is still set, so the clock goes on from what was heard rather than from
    // an old anchor.
    const double now = currentTime();
    sounding_ = false;
    position_ = now;
    anchorClock_ = clockTime();
    sound_->stop();
}

void MediaPlayer::tick()
{
    if (rate_ == 0)
        return;
    startOnceLeadHeld();
    if (leadSince_) {
        emit timeChanged(currentTime());   // held where play began
        return;
    }
    if (sounding_) {
        // The sound has ended (or the stream failed): the clock takes over from what was heard.
        const std::optional<double> ended = sound_->endedAfter(soundRun_);
        const std::optional<double> played = sound_->played(soundRun_);
        // A millisecond of slack takes in rounding: with an end at 12 seconds, 11.9995 heard
        // counts as finished.
        if (sound_->failed() || (ended && played && *played >= *ended - 1e-3))
            stopSound();
    }
    const double now = currentTime();
    want(now);
    // Backward play ends at the start of the range, forward play at its end.
    const bool atEnd = rate_ > 0 ? now >= rangeEnd_ : now <= rangeStart_;
    if (atEnd) {
        // The player is at rest before the signals go out, so a listener that plays again on
        // reachedEnd is not paused by this tick.
        pause();
        position_ = now;
        emit timeChanged(now);
        emit reachedEnd();
        return;
    }
    emit timeChanged(now);
}
