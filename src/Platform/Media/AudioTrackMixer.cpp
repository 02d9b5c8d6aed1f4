/*
 * Mixes several audio tracks into one stream by keeping a buffer of frames for each track, all
 * placed on one clock counted in frames. Both open() overloads hand their readers to add(), which
 * sets the output format, seeks where needed and lines the empty buffer up with position_. A
 * read() then has Input::fill() top up the buffers, sums their front frames, drops those frames
 * and moves position_ on. Between calls the buffer of a track that has not ended starts at
 * position_, so one index means the same moment in all of them.
 */
#include "Platform/Media/AudioTrackMixer.h"

#include <algorithm>
#include <cmath>
#include <deque>

// One track of the mix, read ahead into a buffer of whole frames placed by their time.
struct AudioTrackMixer::Input {
    std::unique_ptr<MediaReader> reader;
    std::function<float(double)> gain;
    std::deque<float> buffered;     // interleaved, starting at frame `bufferedFrom`
    std::int64_t bufferedFrom = 0;  // frames from time zero of the mix
    std::int64_t shiftFrames = 0;   // the track's own time zero on the mix's clock
    bool ended = false;

    // The frame just past the last buffered one, in whole frames: 2048 stereo samples from frame
    // 1000 end at 2024.
    std::int64_t bufferedEnd(int channels) const
    {
        return bufferedFrom + static_cast<std::int64_t>(buffered.size()) / channels;
    }

    // Reads until the buffer reaches frame `until` or the track ends.
    Result<void, MediaError> fill(std::int64_t until, const AudioOutput& format)
    {
        while (!ended && bufferedEnd(format.channels) < until) {
            Result<std::optional<AudioChunk>, MediaError> chunk = reader->readAudio();
            if (!chunk)
                return fail(chunk.error());
            if (!*chunk) {
                ended = true;
                break;
            }
            const MediaTimestamp time = (*chunk)->time;
            // Ticks become frames before the shift is added: 45000 ticks at 90000 a second and
            // 48000 Hz give frame 24000. Dividing first would lose the fraction of a second.
            const std::int64_t at = time.ticks * format.sampleRate / time.ticksPerSecond + shiftFrames;
            const std::int64_t end = bufferedEnd(format.channels);
            // A chunk that starts late leaves a hole, filled with zeros so that buffer index and
            // time stay in step.
            if (at > end)
                buffered.insert(buffered.end(), static_cast<std::size_t>(at - end) * format.channels, 0.0f);
            const std::vector<float>& samples = (*chunk)->samples;
            // Frames the buffer has already passed are cut, including those a seek gives from
            // before the start. With the end at 1000, a stereo chunk at 990 loses its first 20
            // samples; a chunk wholly in the past adds nothing.
            const std::size_t skip =
                at < end ? std::min(samples.size(), static_cast<std::size_t>(end - at) * format.channels) : 0;
            buffered.insert(buffered.end(), samples.begin() + static_cast<std::ptrdiff_t>(skip), samples.end());
        }
        return {};
    }
};

Result<std::vector<AudioMixTrack>, MediaError> everyAudioTrack(const std::filesystem::path& file)
{
    Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(file);
    if (!reader)
        return fail(reader.error());
    std::vector<AudioMixTrack> tracks;
    // The list's size so far is the next ordinal, so a video track between two audio tracks is not
    // counted.
    for (const MediaTrackInfo& track : (*reader)->tracks())
        if (track.kind == MediaTrackKind::audio)
            tracks.push_back(AudioMixTrack{file, static_cast<int>(tracks.size()), {}});
    if (tracks.empty())
        return fail(MediaError{file.string(), "the file has no audio track"});
    return tracks;
}

// Defined here because destroying the vector of Input needs the complete type.
AudioTrackMixer::AudioTrackMixer() = default;
AudioTrackMixer::~AudioTrackMixer() = default;

Result<std::unique_ptr<AudioTrackMixer>, MediaError> AudioTrackMixer::open(std::vector<AudioMixTrack> tracks,
                                                                         AudioOutput format, double start)
{
    if (format.sampleRate < 1 || format.channels < 1)
        return fail(MediaError{{}, "Invalid audio output format"});
    std::unique_ptr<AudioTrackMixer> mixer(new AudioTrackMixer());
    mixer->format_ = format;
    // A start before 0 begins with the silence before the files.
    const double from = std::isfinite(start) ? start : 0.0;
    // Set before add(), which copies it into each buffer's start. At 48000 Hz a start of -0.5
    // gives -24000, and fill() pads 24000 silent frames before a chunk at time zero.
    mixer->position_ = std::llround(from * format.sampleRate);
    for (AudioMixTrack& track : tracks) {
        Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(track.file);
        if (!reader)
            return fail(reader.error());
        if (Result<void, MediaError> selected = (*reader)->selectAudioTrack(track.audioTrack); !selected)
            return fail(selected.error());
        if (Result<void, MediaError> added = mixer->add(std::move(*reader), std::move(track.gain), from, track.shift); !added)
            return fail(added.error());
    }
    return mixer;
}

Result<std::unique_ptr<AudioTrackMixer>, MediaError> AudioTrackMixer::open(std::vector<std::unique_ptr<MediaReader>> readers,
                                                                         AudioOutput format)
{
    if (format.sampleRate < 1 || format.channels < 1)
        return fail(MediaError{{}, "Invalid audio output format"});
    std::unique_ptr<AudioTrackMixer> mixer(new AudioTrackMixer());
    mixer->format_ = format;
    // The start passed is 0 and so is the shift, so add() never seeks these readers.
    for (std::unique_ptr<MediaReader>& reader : readers)
        if (Result<void, MediaError> added = mixer->add(std::move(reader), {}, 0); !added)
            return fail(added.error());
    return mixer;
}

Result<void, MediaError> AudioTrackMixer::add(std::unique_ptr<MediaReader> reader, std::function<float(double)> gain,
                                              double start, double shift)
{
    Result<void, MediaError> ready = reader->setAudioOutput(format_);
    // The mix's start in the track's own time: start 10 with shift 4 seeks to 6 s, which fill()
    // places back at 10 s. With shift 12 the track begins 2 s into the mix, so nothing is sought
    // and fill() pads the wait.
    if (ready && start - shift > 0)
        ready = reader->seekAudio(MediaTimestamp::fromSeconds(start - shift));
    if (!ready)
        return fail(ready.error());
    Input input;
    input.reader = std::move(reader);
    input.gain = std::move(gain);
    input.bufferedFrom = position_;
    input.shiftFrames = std::llround(shift * format_.sampleRate);
    inputs_.push_back(std::move(input));
    return {};
}

Result<std::optional<AudioChunk>, MediaError> AudioTrackMixer::read(std::size_t maxFrames)
{
    const int channels = format_.channels;
    const std::size_t block = std::max<std::size_t>(maxFrames, 1);
    // All buffers are filled before the length is chosen, so a track that falls short of the block
    // here has ended.
    for (Input& input : inputs_)
        if (Result<void, MediaError> filled = input.fill(position_ + static_cast<std::int64_t>(block), format_); !filled)
            return fail(filled.error());
    // The longest track sets the length: with a block of 4096, ended tracks holding 100 and 50
    // frames give a chunk of 100.
    std::size_t frames = 0;
    for (const Input& input : inputs_)
        frames = std::max(frames, std::min(block, input.buffered.size() / channels));
    if (frames == 0)
        return std::optional<AudioChunk>{};

    AudioChunk chunk;
    chunk.sampleRate = format_.sampleRate;
    chunk.channels = channels;
    chunk.time = MediaTimestamp{position_, format_.sampleRate};
    chunk.samples.assign(frames * channels, 0.0f);
    const double rate = format_.sampleRate;
    for (Input& input : inputs_) {
        // A shorter track adds its last frames and leaves the rest of the chunk to the others.
        const std::size_t available = std::min(frames, input.buffered.size() / channels);
        for (std::size_t f = 0; f < available; ++f) {
            float gain = input.gain ? input.gain(static_cast<double>(position_ + static_cast<std::int64_t>(f)) / rate) : 1.0f;
            if (!std::isfinite(gain))
                gain = 0;
            for (int c = 0; c < channels; ++c)
                addAudible(chunk.samples[f * channels + c], input.buffered[f * channels + c] * gain);
        }
        input.buffered.erase(input.buffered.begin(),
                             input.buffered.begin() + static_cast<std::ptrdiff_t>(available * channels));
        // A track that has ended may fall behind position_ here; fill() reads no more for it.
        input.bufferedFrom += static_cast<std::int64_t>(available);
    }
    // A sum past a float's range is no sound either.
    for (float& sample : chunk.samples)
        if (!std::isfinite(sample))
            sample = 0;
    position_ += static_cast<std::int64_t>(frames);
    return std::optional<AudioChunk>{std::move(chunk)};
}
