/*
 * Adds several sound sources, each with its own rate, into one stereo stream for the output. The
 * player's thread only sets flags and the one waiting start; the sound thread in run() takes that
 * start, opens its parts as voices, empties the output and then calls feed() block after block
 * until the mix ends. feed() takes lock_ itself, so run() has to let go of it before the call. A
 * start that cannot be opened or a stream that fails sets failed_, which nothing clears again.
 */
#include "Platform/Media/MediaPlayerSoundStage.h"

#include "Platform/Media/AudioTempo.h"
#include "Support/Log.h"

#include <algorithm>
#include <utility>

namespace {

const Log playerSoundLog{"MediaPlayer"};

}   // namespace

// One mix of the sound thread from its start time on, played at a rate with the pitch kept.
struct MediaPlayerSoundStage::Voice {
    std::unique_ptr<SoundSource> mixer;
    std::unique_ptr<AudioTempo> tempo;   // none at rate 1
    std::vector<float> pending;          // mixed samples not written yet
    bool ended = false;

    // The opener, when set, takes the place of the tracks. `seconds` is in the source's own time;
    // the rate is applied only afterwards, by the tempo stage.
    static Result<Voice, MediaError> open(std::vector<AudioMixTrack> tracks,
                                          const std::function<Result<std::unique_ptr<SoundSource>, MediaError>(double)>& opener,
                                          double seconds, double rate)
    {
        Voice voice;
        if (opener) {
            Result<std::unique_ptr<SoundSource>, MediaError> source = opener(seconds);
            if (!source)
                return fail(source.error());
            voice.mixer = std::move(*source);
        } else {
            Result<std::unique_ptr<AudioTrackMixer>, MediaError> mixer =
                AudioTrackMixer::open(std::move(tracks), kFormat, seconds);
            if (!mixer)
                return fail(mixer.error());
            voice.mixer = std::move(*mixer);
        }
        if (rate != 1) {
            Result<std::unique_ptr<AudioTempo>, MediaError> tempo = AudioTempo::create(rate, kFormat);
            if (!tempo)
                return fail(tempo.error());
            voice.tempo = std::move(*tempo);
        }
        return voice;
    }

    // Mixes (and stretches) until `samples` are pending or the mix has ended.
    void fill(std::size_t samples)
    {
        // The length is checked before each read, so more than asked may end up pending; the
        // surplus serves the next block. A read error ends this voice alone and the others play
        // on.
        while (pending.size() < samples && !ended) {
            Result<std::optional<AudioChunk>, MediaError> chunk = mixer->read(4096);
            if (!chunk)
                playerSoundLog.error("{}", chunk.error().description());
            const bool more = chunk && *chunk;
            if (!more)
                ended = true;
            if (!tempo) {
                if (more)
                    pending.insert(pending.end(), (*chunk)->samples.begin(), (*chunk)->samples.end());
                continue;
            }
            // The stretcher may still hold sound at the end: finish() and the pull after it fetch
            // that tail in the same round, since `ended` already stops the loop.
            const Result<void, MediaError> stretched = more ? tempo->push((*chunk)->samples) : tempo->finish();
            Result<std::vector<float>, MediaError> out = stretched ? tempo->pull() : fail(stretched.error());
            if (!out) {
                playerSoundLog.error("{}", out.error().description());
                ended = true;
                return;
            }
            pending.insert(pending.end(), out->begin(), out->end());
        }
    }
};

MediaPlayerSoundStage::MediaPlayerSoundStage(std::unique_ptr<SoundStream> output) : output_(std::move(output))
{
    thread_ = std::thread([this] { run(); });
}

MediaPlayerSoundStage::~MediaPlayerSoundStage()
{
    {
        std::lock_guard guard(lock_);
        quit_ = true;
    }
    // The thread may be waiting on the output or on wake_, so both are woken; otherwise the join
    // could hang.
    output_->interruptWait();
    wake_.notify_all();
    thread_.join();
}

void MediaPlayerSoundStage::start(std::vector<Part> parts, std::uint64_t run)
{
    {
        std::lock_guard guard(lock_);
        start_ = Start{std::move(parts), run};
        // Makes feed() give up the old run: it looks at this flag again when its wait on the
        // output returns.
        streaming_ = false;
    }
    output_->interruptWait();
    wake_.notify_all();
}

void MediaPlayerSoundStage::stop()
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

std::optional<double> MediaPlayerSoundStage::played(std::uint64_t run) const
{
    {
        std::lock_guard guard(lock_);
        // Until the sound thread has taken this run, the output's played time belongs to an
        // earlier one.
        if (startedRun_ != run)
            return std::nullopt;
    }
    return output_->playedSeconds();
}

std::optional<double> MediaPlayerSoundStage::endedAfter(std::uint64_t run) const
{
    std::lock_guard guard(lock_);
    if (startedRun_ != run || !ended_)
        return std::nullopt;
    return writtenSeconds_;
}

bool MediaPlayerSoundStage::failed() const
{
    std::lock_guard guard(lock_);
    return failed_;
}

void MediaPlayerSoundStage::run()
{
    std::unique_lock lock(lock_);
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || start_ || streaming_; });
        if (quit_)
            return;
        if (std::optional<Start> start = std::exchange(start_, std::nullopt)) {
            lock.unlock();
            std::vector<Voice> voices;
            std::optional<MediaError> error;
            for (Part& part : start->parts) {
                Result<Voice, MediaError> voice = Voice::open(std::move(part.tracks), part.open, part.seconds, part.rate);
                if (!voice) {
                    error = voice.error();
                    break;
                }
                voices.push_back(std::move(*voice));
            }
            // The old run's queued sound is thrown away before the new voices are fed, so the two
            // never follow each other in the output.
            output_->setCorked(true);
            output_->flush();
            lock.lock();
            if (error) {
                playerSoundLog.error("{}", error->description());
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

bool MediaPlayerSoundStage::feed()
{
    // Waits without the lock, so that start() and stop() can get in; the check below sees what
    // they changed.
    const std::size_t writable = output_->waitWritable();
    std::lock_guard guard(lock_);
    if (quit_ || start_ || !streaming_)
        return streaming_;
    if (writable == 0) {
        // Woken by a stop or start already handled, or the stream has failed.
        if (output_->write({}))
            return true;
        playerSoundLog.error("the sound stream stopped; playing on without sound");
        failed_ = true;
        return false;
    }
    // Each voice fills up to what is asked or to its end; one that ended is silence
    // beside the other.
    const std::size_t wanted = std::min<std::size_t>(writable, 4096) * kFormat.channels;
    // The block is as long as the fullest voice allows. With room for 10000 frames `wanted` is
    // 4096 * 2 = 8192 samples; a voice ending with 3000 samples left gives a block of 3000 alone,
    // but 8192 beside a full one.
    std::size_t count = 0;
    for (Voice& voice : voices_) {
        voice.fill(wanted);
        count = std::max(count, std::min(wanted, voice.pending.size()));
    }
    // Still nothing after fill() means that each voice has ended and been written out.
    if (count == 0) {
        output_->playQueued();
        ended_ = true;
        return false;
    }
    mixed_.assign(count, 0.0f);
    for (Voice& voice : voices_) {
        const std::size_t taken = std::min(count, voice.pending.size());
        for (std::size_t i = 0; i < taken; ++i)
            mixed_[i] += voice.pending[i];
        // Samples beyond this block stay at the front for the next one, which keeps voices with
        // different chunk lengths in step.
        voice.pending.erase(voice.pending.begin(), voice.pending.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    if (!output_->write(mixed_)) {
        failed_ = true;
        return false;
    }
    // Counted in frames, not samples: a block of 8192 samples adds 4096 / 48000, about 0.085 s.
    writtenSeconds_ += static_cast<double>(count / kFormat.channels) / kFormat.sampleRate;
    return true;
}
