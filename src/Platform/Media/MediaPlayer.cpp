#include "Platform/Media/MediaPlayer.h"

#include "Platform/Audio/AudioPlayer.h"
#include "Platform/Media/AudioTempo.h"
#include "Platform/Media/AudioTrackMixer.h"
#include "Support/Log.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

const Log mediaPlayerLog{"MediaPlayer"};

constexpr AudioOutput kSoundFormat{48000, 2};
// Frames decoded ahead of the time while playing forward (or paused).
constexpr std::size_t kFramesAhead = 4;
// Frames kept converted below the time while playing backward.
constexpr std::size_t kFramesBehind = 3;
// Backward play decodes this much before the earliest frame held, and converts lazily.
constexpr double kReverseWindow = 0.5;
// A decoded frame this far behind the wanted time is passed over without conversion.
constexpr double kLateBy = 0.05;
// Times are compared to the microsecond, the grain of MediaTimestamp::fromSeconds: a time
// computed through the timeline (10.1 - 10) still finds the frame it names.
constexpr double kSameInstant = 1e-6;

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

MonotonicClock steadyClock()
{
    return [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

// ---- picture

// The decoding thread and the frames it shares with the main thread.
struct MediaPlayer::Video {
    struct Request {
        enum class Kind { seek, step } kind = Kind::seek;
        double seconds = 0;
        SeekTolerance tolerance = SeekTolerance::exact;
        int count = 0;
        std::uint64_t id = 0;
    };

    Video(std::unique_ptr<MediaReader> reader, QPointer<MediaPlayer> owner)
        : reader_(std::move(reader)), converter_(reader_->path()), owner_(owner)
    {
        thread_ = std::thread([this] { run(); });
    }
    ~Video()
    {
        {
            std::lock_guard guard(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // Main thread. A seek replaces whatever waits; a step replaces a waiting step but runs
    // after a waiting seek, since it starts from where that seek lands.
    void request(Request request)
    {
        {
            std::lock_guard guard(lock_);
            if (request.kind == Request::Kind::seek) {
                requests_.clear();
                wanted_ = request.seconds;
            } else if (!requests_.empty() && requests_.back().kind == Request::Kind::step) {
                requests_.pop_back();
            }
            requests_.push_back(request);
            ++epoch_;
        }
        wake_.notify_all();
    }
    void want(double seconds, int direction)
    {
        {
            std::lock_guard guard(lock_);
            wanted_ = seconds;
            direction_ = direction;
            trim();
        }
        wake_.notify_all();
    }
    std::optional<VideoFrame> frameAt(double seconds) const
    {
        std::lock_guard guard(lock_);
        if (frames_.empty())
            return std::nullopt;
        auto after = frames_.upper_bound(seconds + kSameInstant);
        return after == frames_.begin() ? after->second.frame : std::prev(after)->second.frame;
    }
    std::optional<double> nextFrameTime(double seconds) const
    {
        std::lock_guard guard(lock_);
        auto after = frames_.upper_bound(seconds + kSameInstant);
        return after == frames_.end() ? std::nullopt : std::optional<double>(after->first);
    }
    // Main thread.
    void setFrameSize(std::optional<QSize> size)
    {
        {
            std::lock_guard guard(lock_);
            if (size == frameSize_)
                return;
            frameSize_ = size;
            resize_ = true;
        }
        wake_.notify_all();
    }

private:
    // Under lock_: frames that will not be shown again go.
    void trim()
    {
        auto shown = frames_.upper_bound(wanted_ + kSameInstant);
        if (shown == frames_.begin())
            return;
        shown = std::prev(shown);
        if (direction_ >= 0)
            frames_.erase(frames_.begin(), shown);
        else
            frames_.erase(std::next(shown), frames_.end());
    }
    bool needsFrames() const
    {
        if (direction_ >= 0)
            return !ended_ && static_cast<std::size_t>(std::distance(frames_.upper_bound(wanted_ + kSameInstant),
                                                                     frames_.end())) < kFramesAhead;
        return !atStart_ && static_cast<std::size_t>(std::distance(frames_.begin(), frames_.lower_bound(wanted_))) < kFramesBehind;
    }

    void run()
    {
        std::unique_lock lock(lock_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || resize_ || !requests_.empty() || needsFrames(); });
            if (stop_)
                return;
            if (resize_) {
                resize_ = false;
                lock.unlock();
                convertHeldAgain();
                lock.lock();
                continue;
            }
            if (!requests_.empty()) {
                const Request request = requests_.front();
                requests_.pop_front();
                reverseCache_.clear();
                const std::uint64_t epoch = epoch_;
                lock.unlock();
                if (request.kind == Request::Kind::seek)
                    seek(request);
                else
                    step(request, epoch);
                lock.lock();
                continue;
            }
            const int direction = direction_;
            lock.unlock();
            if (direction >= 0)
                decodeForward();
            else
                decodeBackward();
            lock.lock();
        }
    }

    // Converts outside the lock and adds the frame. Every frame held is a true frame of the
    // movie at its own time, so one decoded before a request came in still belongs; an
    // exact seek replaces them all.
    void keep(const DecodedVideoFrame& decoded, bool replaceAll = false)
    {
        const std::optional<QSize> size = frameSize();
        Result<VideoFrame, MediaError> frame = converter_.convert(decoded.resized(size));
        if (!frame) {
            mediaPlayerLog.error("{}", frame.error().description());
            return;
        }
        {
            std::lock_guard guard(lock_);
            if (replaceAll)
                frames_.clear();
            frames_.insert_or_assign(frame->time.seconds(), Held{std::move(*frame), decoded, size});
            trim();
        }
        announce();
    }
    std::optional<QSize> frameSize() const
    {
        std::lock_guard guard(lock_);
        return frameSize_;
    }
    // The frames held, converted again at the size now asked for; one that went meanwhile
    // stays gone.
    void convertHeldAgain()
    {
        const std::optional<QSize> size = frameSize();
        std::vector<std::pair<double, DecodedVideoFrame>> held;
        {
            std::lock_guard guard(lock_);
            for (const auto& [seconds, frame] : frames_)
                if (frame.size != size)
                    held.emplace_back(seconds, frame.decoded);
        }
        bool changed = false;
        for (const auto& [seconds, decoded] : held) {
            Result<VideoFrame, MediaError> frame = converter_.convert(decoded.resized(size));
            if (!frame)
                continue;
            std::lock_guard guard(lock_);
            if (auto kept = frames_.find(seconds); kept != frames_.end() && frameSize_ == size) {
                kept->second = Held{std::move(*frame), decoded, size};
                changed = true;
            }
        }
        if (changed)
            announce();
    }
    // One announcement waits at a time; it may outlive this object.
    void announce()
    {
        if (announcing_->exchange(true))
            return;
        QMetaObject::invokeMethod(owner_, [announcing = announcing_, owner = owner_] {
            *announcing = false;
            if (owner)
                emit owner->frameArrived();
        }, Qt::QueuedConnection);
    }
    void markEnded(bool ended, bool atStart)
    {
        std::lock_guard guard(lock_);
        ended_ = ended;
        atStart_ = atStart;
    }
    double newestHeld() const
    {
        std::lock_guard guard(lock_);
        return frames_.empty() ? -1 : frames_.rbegin()->first;
    }
    double oldestHeld() const
    {
        std::lock_guard guard(lock_);
        return frames_.empty() ? 0 : frames_.begin()->first;
    }
    bool holds(double seconds) const
    {
        std::lock_guard guard(lock_);
        return !frames_.empty() && frames_.begin()->first <= seconds && seconds <= frames_.rbegin()->first;
    }
    double wanted() const
    {
        std::lock_guard guard(lock_);
        return wanted_;
    }

    void seek(const Request& request)
    {
        if (request.tolerance == SeekTolerance::tolerant && holds(request.seconds))
            return;
        Result<std::optional<DecodedVideoFrame>, MediaError> landed =
            reader_->decodedVideoFrameAt(MediaTimestamp::fromSeconds(request.seconds));
        if (!landed) {
            mediaPlayerLog.error("{}", landed.error().description());
            markEnded(true, true);
            return;
        }
        markEnded(!*landed, false);
        if (*landed)
            keep(**landed, true);
    }

    void step(const Request& request, std::uint64_t epoch)
    {
        const std::optional<VideoFrame> current = frameAt(request.seconds);
        double at = current ? current->time.seconds() : request.seconds;
        if (request.count > 0) {
            // Forward steps read on from the newest frame held, where the reader stands.
            for (int i = 0; i < request.count; ++i) {
                std::optional<double> next;
                {
                    std::lock_guard guard(lock_);
                    if (auto after = frames_.upper_bound(at); after != frames_.end())
                        next = after->first;
                }
                if (!next) {
                    Result<std::optional<DecodedVideoFrame>, MediaError> decoded = reader_->decodeVideoFrame();
                    if (!decoded || !*decoded)
                        break;
                    keep(**decoded);
                    next = (*decoded)->time.seconds();
                }
                at = *next;
            }
        } else {
            // The frame on screen a millisecond earlier (shorter than any frame; less could
            // round back onto this frame's own timestamp).
            for (int i = 0; i > request.count; --i) {
                Result<std::optional<DecodedVideoFrame>, MediaError> previous =
                    reader_->decodedVideoFrameAt(MediaTimestamp::fromSeconds(at - 1e-3));
                if (!previous || !*previous || (*previous)->time.seconds() >= at)
                    break;
                at = (*previous)->time.seconds();
                keep(**previous, true);
            }
        }
        {
            std::lock_guard guard(lock_);
            if (epoch != epoch_)
                return;
            wanted_ = at;
            ended_ = false;
            trim();
        }
        QMetaObject::invokeMethod(owner_, [owner = owner_, id = request.id, at] {
            if (owner && owner->stepRequest_ == id) {
                owner->position_ = at;
                emit owner->timeChanged(at);
            }
        }, Qt::QueuedConnection);
    }

    void decodeForward()
    {
        Result<std::optional<DecodedVideoFrame>, MediaError> decoded = reader_->decodeVideoFrame();
        if (!decoded)
            mediaPlayerLog.error("{}", decoded.error().description());
        if (!decoded || !*decoded) {
            markEnded(true, false);
            return;
        }
        // Behind the time already: only its decoding is paid for.
        if ((*decoded)->time.seconds() + kLateBy < wanted())
            return;
        keep(**decoded);
    }

    void decodeBackward()
    {
        if (reverseCache_.empty()) {
            const double before = oldestHeld();
            if (before <= 0) {
                markEnded(false, true);
                return;
            }
            Result<std::optional<DecodedVideoFrame>, MediaError> first =
                reader_->decodedVideoFrameAt(MediaTimestamp::fromSeconds(std::max(0.0, before - kReverseWindow)));
            for (std::optional<DecodedVideoFrame> frame = first ? std::move(*first) : std::nullopt;
                 frame && frame->time.seconds() < before;) {
                reverseCache_.push_back(std::move(*frame));
                Result<std::optional<DecodedVideoFrame>, MediaError> next = reader_->decodeVideoFrame();
                frame = next ? std::move(*next) : std::nullopt;
            }
            if (reverseCache_.empty()) {
                markEnded(false, true);
                return;
            }
        }
        keep(reverseCache_.back());
        reverseCache_.pop_back();
    }

    std::unique_ptr<MediaReader> reader_;   // decoding thread only
    VideoFrameConverter converter_;         // decoding thread only
    std::vector<DecodedVideoFrame> reverseCache_;   // decoding thread only: oldest first
    QPointer<MediaPlayer> owner_;
    std::shared_ptr<std::atomic<bool>> announcing_ = std::make_shared<std::atomic<bool>>(false);

    // Guards everything below.
    mutable std::mutex lock_;
    std::condition_variable wake_;
    // A frame held: its picture, and the decoded frame it was converted from at `size`.
    struct Held {
        VideoFrame frame;
        DecodedVideoFrame decoded;
        std::optional<QSize> size;
    };
    std::map<double, Held> frames_;         // by time
    std::optional<QSize> frameSize_;
    bool resize_ = false;                   // frameSize_ changed: convert what is held again
    std::deque<Request> requests_;          // in order: at most a seek, then a step
    std::uint64_t epoch_ = 0;               // one more with every request: a step overtaken lands nowhere
    double wanted_ = 0;
    int direction_ = 0;
    bool ended_ = false;                    // forward decoding reached the end
    bool atStart_ = false;                  // backward decoding reached the start
    bool stop_ = false;

    std::thread thread_;
};

// ---- sound

namespace {

// One mix of the sound thread from its start time on, played at a rate with the pitch kept.
struct SoundVoice {
    std::unique_ptr<SoundSource> mixer;
    std::unique_ptr<AudioTempo> tempo;   // none at rate 1
    std::vector<float> pending;          // mixed samples not written yet
    bool ended = false;

    static Result<SoundVoice, MediaError> open(std::vector<AudioMixTrack> tracks,
                                              const std::function<Result<std::unique_ptr<SoundSource>, MediaError>(double)>& opener,
                                              double seconds, double rate)
    {
        SoundVoice voice;
        if (opener) {
            Result<std::unique_ptr<SoundSource>, MediaError> source = opener(seconds);
            if (!source)
                return fail(source.error());
            voice.mixer = std::move(*source);
        } else {
            Result<std::unique_ptr<AudioTrackMixer>, MediaError> mixer =
                AudioTrackMixer::open(std::move(tracks), kSoundFormat, seconds);
            if (!mixer)
                return fail(mixer.error());
            voice.mixer = std::move(*mixer);
        }
        if (rate != 1) {
            Result<std::unique_ptr<AudioTempo>, MediaError> tempo = AudioTempo::create(rate, kSoundFormat);
            if (!tempo)
                return fail(tempo.error());
            voice.tempo = std::move(*tempo);
        }
        return voice;
    }

    // Mixes (and stretches) until `samples` are pending or the mix has ended.
    void fill(std::size_t samples)
    {
        while (pending.size() < samples && !ended) {
            Result<std::optional<AudioChunk>, MediaError> chunk = mixer->read(4096);
            if (!chunk)
                mediaPlayerLog.error("{}", chunk.error().description());
            const bool more = chunk && *chunk;
            if (!more)
                ended = true;
            if (!tempo) {
                if (more)
                    pending.insert(pending.end(), (*chunk)->samples.begin(), (*chunk)->samples.end());
                continue;
            }
            const Result<void, MediaError> stretched = more ? tempo->push((*chunk)->samples) : tempo->finish();
            Result<std::vector<float>, MediaError> out = stretched ? tempo->pull() : fail(stretched.error());
            if (!out) {
                mediaPlayerLog.error("{}", out.error().description());
                ended = true;
                return;
            }
            pending.insert(pending.end(), out->begin(), out->end());
        }
    }
};

}   // namespace

// The sound thread: the movie's mix from a start time and the sounds laid under it, each at
// its rate with the pitch kept, added and written to the sound output as it asks for samples.
struct MediaPlayer::Sound {
    explicit Sound(std::unique_ptr<SoundStream> output) : output_(std::move(output))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~Sound()
    {
        {
            std::lock_guard guard(lock_);
            quit_ = true;
        }
        output_->interruptWait();
        wake_.notify_all();
        thread_.join();
    }

    // What one start plays: tracks from a time at a rate.
    struct Part {
        std::vector<AudioMixTrack> tracks;
        double seconds = 0;
        double rate = 1;
        std::function<Result<std::unique_ptr<SoundSource>, MediaError>(double)> open{};   // set: in place of the tracks
    };

    // Main thread. Starts streaming the parts added up, the movie's first; the run number
    // tells the played time of this start from an earlier one's.
    void start(std::vector<Part> parts, std::uint64_t run)
    {
        {
            std::lock_guard guard(lock_);
            start_ = Start{std::move(parts), run};
            streaming_ = false;
        }
        output_->interruptWait();
        wake_.notify_all();
    }
    void stop()
    {
        {
            std::lock_guard guard(lock_);
            start_.reset();
            streaming_ = false;
        }
        output_->setCorked(true);
        output_->interruptWait();
        wake_.notify_all();
    }
    // Seconds heard of run `run`; nothing before its first samples were queued.
    std::optional<double> played(std::uint64_t run) const
    {
        {
            std::lock_guard guard(lock_);
            if (startedRun_ != run)
                return std::nullopt;
        }
        return output_->playedSeconds();
    }
    // Seconds written of run `run` once the mix has ended, else nothing.
    std::optional<double> endedAfter(std::uint64_t run) const
    {
        std::lock_guard guard(lock_);
        if (startedRun_ != run || !ended_)
            return std::nullopt;
        return writtenSeconds_;
    }
    bool failed() const
    {
        std::lock_guard guard(lock_);
        return failed_;
    }

private:
    struct Start {
        std::vector<Part> parts;
        std::uint64_t run = 0;
    };

    void run()
    {
        std::unique_lock lock(lock_);
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || start_ || streaming_; });
            if (quit_)
                return;
            if (std::optional<Start> start = std::exchange(start_, std::nullopt)) {
                lock.unlock();
                std::vector<SoundVoice> voices;
                std::optional<MediaError> error;
                for (Part& part : start->parts) {
                    Result<SoundVoice, MediaError> voice = SoundVoice::open(std::move(part.tracks), part.open, part.seconds, part.rate);
                    if (!voice) {
                        error = voice.error();
                        break;
                    }
                    voices.push_back(std::move(*voice));
                }
                output_->setCorked(true);
                output_->flush();
                lock.lock();
                if (error) {
                    mediaPlayerLog.error("{}", error->description());
                    failed_ = true;
                    continue;
                }
                if (start_)
                    continue;   // a newer start came in meanwhile
                voices_ = std::move(voices);
                startedRun_ = start->run;
                ended_ = false;
                writtenSeconds_ = 0;
                streaming_ = true;
                lock.unlock();
                output_->setCorked(false);
                lock.lock();
                continue;
            }
            lock.unlock();
            const bool more = feed();
            lock.lock();
            if (!more)
                streaming_ = false;
        }
    }

    // Writes what the output asks for; false once the mix has ended or the stream failed.
    bool feed()
    {
        const std::size_t writable = output_->waitWritable();
        std::lock_guard guard(lock_);
        if (quit_ || start_ || !streaming_)
            return streaming_;
        if (writable == 0) {
            // Woken by a stop or start already handled, or the stream has failed.
            if (output_->write({}))
                return true;
            mediaPlayerLog.error("the sound stream stopped; playing on without sound");
            failed_ = true;
            return false;
        }
        // Each voice fills up to what is asked or to its end; one that ended is silence
        // beside the other.
        const std::size_t wanted = std::min<std::size_t>(writable, 4096) * kSoundFormat.channels;
        std::size_t count = 0;
        for (SoundVoice& voice : voices_) {
            voice.fill(wanted);
            count = std::max(count, std::min(wanted, voice.pending.size()));
        }
        if (count == 0) {
            output_->playQueued();
            ended_ = true;
            return false;
        }
        mixed_.assign(count, 0.0f);
        for (SoundVoice& voice : voices_) {
            const std::size_t taken = std::min(count, voice.pending.size());
            for (std::size_t i = 0; i < taken; ++i)
                mixed_[i] += voice.pending[i];
            voice.pending.erase(voice.pending.begin(), voice.pending.begin() + static_cast<std::ptrdiff_t>(taken));
        }
        if (!output_->write(mixed_)) {
            failed_ = true;
            return false;
        }
        writtenSeconds_ += static_cast<double>(count / kSoundFormat.channels) / kSoundFormat.sampleRate;
        return true;
    }

    std::unique_ptr<SoundStream> output_;

    // Guards everything below.
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::optional<Start> start_;
    bool streaming_ = false;
    std::vector<SoundVoice> voices_;   // the movie's, then each laid sound's
    std::vector<float> mixed_;
    std::uint64_t startedRun_ = 0;
    bool ended_ = false;
    double writtenSeconds_ = 0;
    bool failed_ = false;
    bool quit_ = false;

    std::thread thread_;
};

// ---- player

MediaPlayer::MediaPlayer(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), ticker_(new QTimer(this))
{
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
    const double now = currentTime();   // as it ran while opening
    if (!reader) {
        loadError_ = reader.error();
        if (!rangeSet_)
            rangeEnd_ = rangeStart_;
        position_ = std::clamp(now, rangeStart_, rangeEnd_);
        anchorClock_ = clockTime();
        emit loadFinished(false);
        return;
    }
    movie_ = (*reader)->path();
    duration_ = (*reader)->duration() ? std::max(0.0, (*reader)->duration()->seconds()) : 0;
    audioTracks_ = static_cast<int>(std::count_if((*reader)->tracks().begin(), (*reader)->tracks().end(),
                                                  [](const MediaTrackInfo& track) { return track.kind == MediaTrackKind::audio; }));
    if (!rangeSet_)
        rangeEnd_ = std::max(rangeStart_, duration_);
    // The time as it ran while opening, inside the range now known.
    position_ = std::clamp(now, rangeStart_, rangeEnd_);
    anchorClock_ = clockTime();
    if ((*reader)->videoTrack()) {
        video_ = std::make_unique<Video>(std::move(*reader), QPointer<MediaPlayer>(this));
        video_->setFrameSize(frameSize_);
        video_->request({Video::Request::Kind::seek, position_, SeekTolerance::exact, 0, 0});
        want(position_);
    }
    startSoundIfWanted();
    emit loadFinished(true);
}

void MediaPlayer::unload()
{
    pause();
    dropOpening();
    video_.reset();
    movie_.clear();
    duration_ = 0;
    audioTracks_ = 0;
    soundTracks_.reset();
    laidSounds_.clear();
    rangeStart_ = rangeEnd_ = position_ = 0;
}

bool MediaPlayer::isLoaded() const { return !movie_.empty(); }

double MediaPlayer::duration() const { return duration_; }

void MediaPlayer::setRange(double start, double end)
{
    rangeSet_ = true;
    rangeStart_ = std::max(0.0, start);
    rangeEnd_ = std::max(rangeStart_, end);
    const double now = currentTime();
    if (now < rangeStart_ || now > rangeEnd_)
        seek(now, SeekTolerance::exact);
}

double MediaPlayer::clockTime() const { return options_.clock(); }

double MediaPlayer::currentTime() const
{
    double now = position_;
    if (rate_ != 0) {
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
    if (video_)
        video_->want(seconds, rate_ < 0 ? -1 : 1);
}

void MediaPlayer::play(double rate)
{
    rate = std::isfinite(rate) ? std::clamp(rate, -kMaxRate, kMaxRate) : 0;
    if (rate == rate_)
        return;
    const double now = currentTime();
    const bool wasBackward = rate_ < 0;
    stopSound();
    position_ = now;
    anchorClock_ = clockTime();
    rate_ = rate;
    if (rate != 0)
        ++stepRequest_;
    // The reader stands somewhere before the time after backward play.
    if (wasBackward && rate >= 0 && video_)
        video_->request({Video::Request::Kind::seek, now, SeekTolerance::exact, 0, 0});
    want(now);
    if (rate_ == 0) {
        ticker_->stop();
        return;
    }
    startSoundIfWanted();
    ticker_->start();
}

void MediaPlayer::seek(double seconds, SeekTolerance tolerance)
{
    const double target = std::clamp(std::isfinite(seconds) ? seconds : 0, rangeStart_, rangeEnd_);
    const bool wasSounding = sounding_;
    ++stepRequest_;   // a step still under way lands nowhere
    stopSound();
    position_ = target;
    anchorClock_ = clockTime();
    if (video_)
        video_->request({Video::Request::Kind::seek, target, tolerance, 0, 0});
    want(target);
    if (wasSounding)
        startSoundIfWanted();
}

void MediaPlayer::stepFrames(int count)
{
    pause();
    if (!video_ || count == 0)
        return;
    video_->request({Video::Request::Kind::step, position_, SeekTolerance::exact, count, ++stepRequest_});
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
    frameSize_ = size;
    if (video_)
        video_->setFrameSize(size);
}

void MediaPlayer::setSoundTracks(std::optional<std::vector<AudioMixTrack>> tracks, std::vector<LaidSound> laid)
{
    stopSound();
    soundTracks_ = std::move(tracks);
    laidSounds_ = std::move(laid);
    startSoundIfWanted();
}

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
    if (sounding_ || !(rate_ > 0) || muted_ || !options_.sound || !anyTrack || !isLoaded())
        return;
    if (!sound_) {
        Result<std::unique_ptr<SoundStream>, AudioPlayerError> output =
            options_.soundOutput({kSoundFormat.sampleRate, kSoundFormat.channels});
        if (!output) {
            // Silent from now on: the clock runs on its own.
            mediaPlayerLog.info("Playing without sound: {}", output.error().message);
            options_.sound = false;
            return;
        }
        sound_ = std::make_unique<Sound>(std::move(*output));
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
    soundStart_ = currentTime();
    soundRate_ = rate_;
    std::vector<Sound::Part> parts{{std::move(tracks), soundStart_, rate_}};
    // Each laid sound from its clock's time here, at its own pace against the movie's.
    for (const LaidSound& laidSound : laidSounds_) {
        Sound::Part laid{laidSound.tracks, soundStart_, rate_, laidSound.open};
        if (laidSound.timeAt)
            laid.seconds = laidSound.timeAt(soundStart_);
        if (laidSound.movieSpeedAt) {
            const double speed = laidSound.movieSpeedAt(soundStart_);
            if (std::isfinite(speed) && speed > 0)
                laid.rate = rate_ / speed;
        }
        parts.push_back(std::move(laid));
    }
    sound_->start(std::move(parts), ++soundRun_);
    sounding_ = true;
}

void MediaPlayer::stopSound()
{
    if (!sounding_)
        return;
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
    if (sounding_) {
        // The sound has ended (or the stream failed): the clock takes over from what was heard.
        const std::optional<double> ended = sound_->endedAfter(soundRun_);
        const std::optional<double> played = sound_->played(soundRun_);
        if (sound_->failed() || (ended && played && *played >= *ended - 1e-3))
            stopSound();
    }
    const double now = currentTime();
    want(now);
    const bool atEnd = rate_ > 0 ? now >= rangeEnd_ : now <= rangeStart_;
    if (atEnd) {
        pause();
        position_ = now;
        emit timeChanged(now);
        emit reachedEnd();
        return;
    }
    emit timeChanged(now);
}
