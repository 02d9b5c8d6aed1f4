/*
 * Decodes a movie on a thread of its own into frames_, converted pictures ordered by time, which
 * the player's thread reads under lock_. run() serves a stop first, then a new frame size, then a
 * request, and otherwise decodes towards wanted_ while needsFrames() asks for it. Forward play
 * converts through ahead_ and convertAhead(); backward play, seeks and steps convert in keep() on
 * the decoding thread. ahead_ is drained before the reader jumps, so that no frame from the old
 * place turns up after it. The listener is told through queued calls.
 */
#include "Platform/Media/MediaPlayerVideoStage.h"

#include "Support/Log.h"

#include <QMetaObject>

#include <algorithm>
#include <iterator>

namespace {

const Log playerVideoLog{"MediaPlayer"};

// Frames decoded ahead of the time while playing forward (or paused): at 60 fps, 130 ms
// in hand for a decoding thread that a busy machine holds up for a while.
constexpr std::size_t kFramesAhead = 8;
// Pictures the converter writes into again: those ahead, the one on screen, the one being
// composed and the one being converted, and a spare for a frame let go of late.
constexpr std::size_t kPicturesKept = kFramesAhead + 4;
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

MediaPlayerVideoStage::MediaPlayerVideoStage(std::unique_ptr<MediaReader> reader, Listener listener)
    : reader_(std::move(reader)), converter_(reader_->path(), kPicturesKept), listener_(std::move(listener))
{
    ahead_ = std::make_unique<OrderedStage<DecodedVideoFrame>>(kFramesAhead, [this](DecodedVideoFrame& decoded) {
        convertAhead(decoded);
    });
    thread_ = std::thread([this] { run(); });
}

MediaPlayerVideoStage::~MediaPlayerVideoStage()
{
    {
        std::lock_guard guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    // Only after the join, as run() pushes to ahead_ and drains it until it returns.
    ahead_.reset();
}

void MediaPlayerVideoStage::request(Request request)
{
    {
        std::lock_guard guard(lock_);
        // A seek makes the waiting requests pointless. A step replaces only a step at the back and
        // otherwise queues behind the seek, so at most two requests wait: a seek, then a step.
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

void MediaPlayerVideoStage::want(double seconds, int direction)
{
    {
        std::lock_guard guard(lock_);
        wanted_ = seconds;
        direction_ = direction;
        trim();
    }
    wake_.notify_all();
}

std::optional<VideoFrame> MediaPlayerVideoStage::frameAt(double seconds) const
{
    std::lock_guard guard(lock_);
    if (frames_.empty())
        return std::nullopt;
    auto after = frames_.upper_bound(seconds + kSameInstant);
    return after == frames_.begin() ? after->second.frame : std::prev(after)->second.frame;
}

std::optional<double> MediaPlayerVideoStage::nextFrameTime(double seconds) const
{
    std::lock_guard guard(lock_);
    auto after = frames_.upper_bound(seconds + kSameInstant);
    return after == frames_.end() ? std::nullopt : std::optional<double>(after->first);
}

// Counts the frames later than the one on screen. At the end of the movie no more can come, so the
// answer is then true for any count and a wait for a lead does not hang on it.
bool MediaPlayerVideoStage::holdsAhead(double seconds, std::size_t count) const
{
    std::lock_guard guard(lock_);
    // A request still waiting moves the reader: its end is not known yet.
    if (ended_ && requests_.empty())
        return true;
    return static_cast<std::size_t>(std::distance(frames_.upper_bound(seconds + kSameInstant), frames_.end())) >= count;
}

void MediaPlayerVideoStage::setFrameSize(std::optional<QSize> size)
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

void MediaPlayerVideoStage::trim()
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

// Needs lock_ held, as run() waits on it. Frames being converted count as held: with 5 ahead and 3
// converting, decoding rests at 8. Without the two end flags the thread would keep trying to read
// past either end of the movie.
bool MediaPlayerVideoStage::needsFrames() const
{
    if (direction_ >= 0)
        return !ended_ && converting_ + static_cast<std::size_t>(std::distance(frames_.upper_bound(wanted_ + kSameInstant),
                                                                               frames_.end())) < kFramesAhead;
    return !atStart_ && static_cast<std::size_t>(std::distance(frames_.begin(), frames_.lower_bound(wanted_))) < kFramesBehind;
}

void MediaPlayerVideoStage::run()
{
    std::unique_lock lock(lock_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || resize_ || !requests_.empty() || needsFrames(); });
        if (stop_)
            return;
        if (resize_) {
            resize_ = false;
            lock.unlock();
            // Pictures still being converted at the old size get into frames_ first, so that the
            // pass over the held ones finds them too.
            ahead_->drain();
            convertHeldAgain();
            lock.lock();
            continue;
        }
        if (!requests_.empty()) {
            const Request request = requests_.front();
            requests_.pop_front();
            // The cache must continue right below the earliest frame held, and a jump can change
            // which frame that is.
            reverseCache_.clear();
            const std::uint64_t epoch = epoch_;
            lock.unlock();
            // The reader moves: the frames decoded before are in first.
            ahead_->drain();
            if (request.kind == Request::Kind::seek)
                seek(request);
            else
                step(request, epoch);
            lock.lock();
            continue;
        }
        const int direction = direction_;
        lock.unlock();
        if (direction >= 0) {
            decodeForward();
        } else {
            ahead_->drain();
            decodeBackward();
        }
        lock.lock();
    }
}

void MediaPlayerVideoStage::keep(const DecodedVideoFrame& decoded, bool replaceAll)
{
    const std::optional<QSize> size = frameSize();
    Result<VideoFrame, MediaError> frame = converter_.convert(decoded.resized(size));
    if (!frame) {
        playerVideoLog.error("{}", frame.error().description());
        return;
    }
    {
        std::lock_guard guard(lock_);
        // Cleared only once the new picture is ready: the old one stays available while the new
        // one is decoded, and also if its conversion fails.
        if (replaceAll)
            frames_.clear();
        frames_.insert_or_assign(frame->time.seconds(), Held{std::move(*frame), decoded, size});
        trim();
    }
    announce();
}

std::optional<QSize> MediaPlayerVideoStage::frameSize() const
{
    std::lock_guard guard(lock_);
    return frameSize_;
}

void MediaPlayerVideoStage::convertHeldAgain()
{
    const std::optional<QSize> size = frameSize();
    // Copied out so that converting does not hold the lock against frameAt(). Each frame is looked
    // up again afterwards, as it may be gone or the size may have changed once more; resize_ is
    // then set and another pass follows. A frame that fails to convert keeps its old picture.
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

void MediaPlayerVideoStage::announce()
{
    // Only one call waits in the listener's event queue, however many frames come in. It clears
    // the flag before the callback, so a frame arriving during the callback is announced anew, and
    // it carries copies because this stage may be gone by then.
    if (announcing_->exchange(true))
        return;
    QMetaObject::invokeMethod(listener_.context, [announcing = announcing_, context = listener_.context,
                                                  arrived = listener_.framesArrived] {
        *announcing = false;
        if (context)
            arrived();
    }, Qt::QueuedConnection);
}

void MediaPlayerVideoStage::markEnded(bool ended, bool atStart)
{
    std::lock_guard guard(lock_);
    ended_ = ended;
    atStart_ = atStart;
}

double MediaPlayerVideoStage::newestHeld() const
{
    std::lock_guard guard(lock_);
    return frames_.empty() ? -1 : frames_.rbegin()->first;
}

double MediaPlayerVideoStage::oldestHeld() const
{
    std::lock_guard guard(lock_);
    // The 0 for no frames counts as the start of the movie in decodeBackward(), which then reads
    // nothing.
    return frames_.empty() ? 0 : frames_.begin()->first;
}

bool MediaPlayerVideoStage::holds(double seconds) const
{
    std::lock_guard guard(lock_);
    return !frames_.empty() && frames_.begin()->first <= seconds && seconds <= frames_.rbegin()->first;
}

double MediaPlayerVideoStage::wanted() const
{
    std::lock_guard guard(lock_);
    return wanted_;
}

void MediaPlayerVideoStage::seek(const Request& request)
{
    if (request.tolerance == SeekTolerance::tolerant && holds(request.seconds))
        return;
    Result<std::optional<DecodedVideoFrame>, MediaError> landed =
        reader_->decodedVideoFrameAt(MediaTimestamp::fromSeconds(request.seconds));
    if (!landed) {
        playerVideoLog.error("{}", landed.error().description());
        // Marking both ends makes needsFrames() false in either direction, so a failed seek is not
        // followed by more reading until another request comes.
        markEnded(true, true);
        return;
    }
    markEnded(!*landed, false);
    if (*landed)
        keep(**landed, true);
}

void MediaPlayerVideoStage::step(const Request& request, std::uint64_t epoch)
{
    // Steps count from the frame on screen, not from the bare time: at 0.05, with a frame each
    // 0.04 s, one step forward goes from 0.04 to 0.08.
    const std::optional<VideoFrame> current = frameAt(request.seconds);
    double at = current ? current->time.seconds() : request.seconds;
    if (request.count > 0) {
        // Forward steps read on from the newest frame held, where the reader stands.
        for (int i = 0; i < request.count; ++i) {
            // Held frames are used first and the reader only beyond the newest. When it has no
            // more, the step lands on the last frame reached.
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
            // A frame that is not earlier than `at` means that there is none before it; the step
            // ends on the earliest one reached.
            if (!previous || !*previous || (*previous)->time.seconds() >= at)
                break;
            at = (*previous)->time.seconds();
            // The later frames go because the reader now stands just after this one, and forward
            // decoding carries on from here without a gap.
            keep(**previous, true);
        }
    }
    {
        std::lock_guard guard(lock_);
        // A newer request, counted in epoch_, has its own target: this step must neither move the
        // wanted time nor report a landing.
        if (epoch != epoch_)
            return;
        wanted_ = at;
        ended_ = false;
        trim();
    }
    QMetaObject::invokeMethod(listener_.context, [context = listener_.context, landed = listener_.stepLanded,
                                                  id = request.id, at] {
        if (context)
            landed(id, at);
    }, Qt::QueuedConnection);
}

void MediaPlayerVideoStage::decodeForward()
{
    Result<std::optional<DecodedVideoFrame>, MediaError> decoded = reader_->decodeVideoFrame();
    if (!decoded)
        playerVideoLog.error("{}", decoded.error().description());
    // An error stops forward decoding just as the end does, or a broken file would be read and
    // logged over and over.
    if (!decoded || !*decoded) {
        markEnded(true, false);
        return;
    }
    // Behind the time already: only its decoding is paid for.
    if ((*decoded)->time.seconds() + kLateBy < wanted())
        return;
    {
        std::lock_guard guard(lock_);
        ++converting_;
    }
    // Never waits: fewer than kFramesAhead are being converted, or nothing would be decoded.
    ahead_->push(std::move(**decoded));
}

void MediaPlayerVideoStage::convertAhead(const DecodedVideoFrame& decoded)
{
    std::optional<QSize> size;
    bool late = false;
    {
        std::lock_guard guard(lock_);
        size = frameSize_;
        // Asked again because the time may have moved on since the frame was pushed: with 2.06
        // wanted, a frame at 2.00 is late, as 2.05 < 2.06.
        late = decoded.time.seconds() + kLateBy < wanted_;
    }
    std::optional<VideoFrame> frame;
    if (!late) {
        Result<VideoFrame, MediaError> converted = converter_.convert(decoded.resized(size));
        if (converted)
            frame = std::move(*converted);
        else
            playerVideoLog.error("{}", converted.error().description());
    }
    {
        std::lock_guard guard(lock_);
        // Goes down for late and failed frames too, or the count would creep up to kFramesAhead
        // and decoding would stop. Sharing one hold of the lock with the insertion keeps a frame
        // from being missed or counted twice by needsFrames().
        --converting_;
        if (frame) {
            frames_.insert_or_assign(frame->time.seconds(), Held{std::move(*frame), decoded, size});
            trim();
        }
    }
    wake_.notify_all();
    if (frame)
        announce();
}

// The reader only reads forward, so a whole window is decoded into reverseCache_ and handed out
// from its back, one converted frame a call. At 25 fps with 3.00 the earliest held, the read is
// asked for 2.50, lands on 2.48 and collects 13 frames up to 2.96; the frame at 3.00 ends the
// loop. The next window is chosen once the cache is empty, when its frames are held and the
// earliest has moved down.
void MediaPlayerVideoStage::decodeBackward()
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
