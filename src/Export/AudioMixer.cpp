/*
 * Turns a recording's audio tracks into one stereo mix and joins it to an already rendered
 * picture. muxAudioMix counts the audio tracks, prepares the microphone and its speech spans where
 * asked, and lets planAudioMix decide which tracks play and how loud. Each planned track gets its
 * own reader through openTrack and becomes a MixInput, which writeMix drains block by block into a
 * temporary file. The picture and that mix are then remuxed into a second temporary file, which
 * replaces the output as the last step. Positions are counted in frames at 48 kHz from the start
 * of the mix.
 */
#include "Export/AudioMixer.h"

#include "Effects/AudioAnalyzer.h"
#include "Effects/NoiseSuppressor.h"
#include "Export/AudioMixPlan.h"
#include "Export/ExportTempFile.h"
#include "Platform/Media/AudioFileWriter.h"
#include "Platform/Media/MediaReader.h"
#include "Platform/Media/MovieRemuxer.h"
#include "Support/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <deque>
#include <optional>

namespace {

const Log logger{"Exporter"};

constexpr int kRate = 48000;
constexpr int kChannels = 2;
// Frames mixed in one pass, about 85 ms at 48 kHz, and also how far ahead each input is read.
constexpr std::size_t kBlockFrames = 4096;
constexpr std::int64_t kAacBitRate = 192000;

// The microphone (audio track 1) through the noise suppressor into a temporary file;
// nothing when that fails, after one log line.
std::optional<ExportTempFile> cleanedMicrophone(const std::filesystem::path& recording)
{
    // Every failure below leaves through here: the reason is logged and the empty optional tells
    // the caller to go on with the recording's own microphone track.
    auto fallback = [](const std::string& why) {
        logger.info("noise suppression failed, falling back to raw mic: {}", why);
        return std::optional<ExportTempFile>{};
    };
    Result<ExportTempFile, ExporterError> raw = ExportTempFile::inPrivateFolder("velnor-screen-mic-raw-", ".caf");
    if (!raw)
        return fallback(raw.error().message());
    {
        // The enclosing block ends the life of this reader and of the file writer before the
        // suppressor opens the raw file by its path.
        Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(recording);
        if (!reader)
            return fallback(reader.error().description());
        if (auto selected = (*reader)->selectAudioTrack(1); !selected)
            return fallback("source has no mic track to extract");
        if (auto format = (*reader)->setAudioOutput({kRate, kChannels}); !format)
            return fallback(format.error().description());
        Result<std::unique_ptr<AudioFileWriter>, MediaError> writer =
            AudioFileWriter::create(raw->path(), {kRate, kChannels});
        if (!writer)
            return fallback("mic extract failed: " + writer.error().description());
        for (;;) {
            auto chunk = (*reader)->readAudio();
            if (!chunk)
                return fallback("mic extract failed: " + chunk.error().description());
            // An empty chunk inside a successful result is the end of the track; a read error was
            // handled above.
            if (!*chunk)
                break;
            if (auto written = (*writer)->write((*chunk)->samples); !written)
                return fallback("mic extract failed: " + written.error().description());
        }
        // The raw file counts as complete only once finish succeeds, so its result is checked
        // before the suppressor reads it.
        if (auto finished = (*writer)->finish(); !finished)
            return fallback("mic extract failed: " + finished.error().description());
    }
    Result<ExportTempFile, ExporterError> cleaned = ExportTempFile::inPrivateFolder("velnor-screen-ns-", ".caf");
    if (!cleaned)
        return fallback(cleaned.error().message());
    if (auto processed = NoiseSuppressor::process(raw->path(), cleaned->path()); !processed)
        return fallback(processed.error().message());
    return std::move(*cleaned);
}

// One source of the mix, read ahead into a buffer of whole frames placed by their time.
struct MixInput {
    std::unique_ptr<MediaReader> reader;
    GainEnvelope envelope;
    std::deque<float> buffered;     // interleaved, starting at frame `bufferedFrom`
    std::int64_t bufferedFrom = 0;
    bool ended = false;
    std::int64_t offset = 0;        // frames of the recording before the mix starts

    // Fills the buffer up to frame `until`; false on a read error (the track then ends).
    void fill(std::int64_t until)
    {
        // The buffer holds single samples, so its size is divided by the channel count to get
        // frames. Reading stops as soon as the buffered end reaches `until`, and may go past it by
        // part of a chunk.
        while (!ended && bufferedFrom + static_cast<std::int64_t>(buffered.size() / kChannels) < until) {
            auto chunk = reader->readAudio();
            if (!chunk) {
                logger.error("audio track stopped early: {}", chunk.error().description());
                ended = true;
                break;
            }
            if (!*chunk) {
                ended = true;
                break;
            }
            // Converts the chunk's time to a frame of the mix, multiplying first so the integer
            // division loses less than a frame. With 1000 ticks per second, tick 2500 is recording
            // frame 120000; a mix starting at 1 s has offset 48000 and places it at 72000.
            const std::int64_t at = (*chunk)->time.ticks * kRate / (*chunk)->time.ticksPerSecond - offset;
            std::int64_t end = bufferedFrom + static_cast<std::int64_t>(buffered.size() / kChannels);
            // A gap in the track becomes silence, so later sound keeps its time: a buffer ending
            // at 4096 and a chunk at 5000 give 904 silent frames.
            if (at > end)
                buffered.insert(buffered.end(), static_cast<std::size_t>(at - end) * kChannels, 0.0f);
            const auto& samples = (*chunk)->samples;
            // Frames that lie before the buffered end are dropped. A chunk of 1024 stereo frames
            // at -200, with the buffer ending at 0, loses 400 samples and keeps 824 frames. The
            // minimum covers a chunk that lies wholly before the end, which adds nothing.
            const std::size_t skip = at < end ? std::min(samples.size(), static_cast<std::size_t>(end - at) * kChannels) : 0;
            buffered.insert(buffered.end(), samples.begin() + static_cast<std::ptrdiff_t>(skip), samples.end());
        }
    }

    // A track that ended, even by a read error, still plays out what it has buffered.
    bool exhausted() const { return ended && buffered.empty(); }
};

// Sums the inputs until all are exhausted or `length` frames are written. After fill, an input
// that has not ended holds at least a full block, so only an ended one can fall short, and its
// missing frames stay silent.
Result<void, ExporterError> writeMix(std::vector<MixInput>& inputs, const std::filesystem::path& path, double start,
                                     std::int64_t length)
{
    Result<std::unique_ptr<AudioFileWriter>, MediaError> writer = AudioFileWriter::create(path, {kRate, kChannels});
    if (!writer)
        return fail(ExporterError::writerFailed(writer.error().description()));
    std::vector<float> block;
    std::int64_t position = 0;
    for (;;) {
        for (MixInput& input : inputs)
            input.fill(position + static_cast<std::int64_t>(kBlockFrames));
        // Checked after filling, because an input learns that it has ended only by reading.
        if (std::all_of(inputs.begin(), inputs.end(), [](const MixInput& i) { return i.exhausted(); }))
            break;
        if (position >= length)
            break;
        block.assign(kBlockFrames * kChannels, 0.0f);
        std::size_t frames = 0;
        for (MixInput& input : inputs) {
            // Limited by the block, the buffer and what is left of the length. For a length of
            // 48000 frames, eleven full blocks make 45056 and the last pass takes 2944.
            const std::size_t available = static_cast<std::size_t>(std::min<std::int64_t>(
                std::min(kBlockFrames, input.buffered.size() / kChannels), length - position));
            frames = std::max(frames, available);
            for (std::size_t f = 0; f < available; ++f) {
                // The envelope is asked in recording seconds, not mix time: with a start of 10,
                // mix frame 24000 is looked up at 10.5 s.
                const float gain = input.envelope.gainAt(start + static_cast<double>(position + static_cast<std::int64_t>(f)) / kRate);
                for (int c = 0; c < kChannels; ++c)
                    block[f * kChannels + c] += input.buffered[f * kChannels + c] * gain;
            }
            // The used frames leave the front of the buffer and bufferedFrom moves by the same
            // amount, which keeps the buffered end that fill computes unchanged.
            input.buffered.erase(input.buffered.begin(),
                                 input.buffered.begin() + static_cast<std::ptrdiff_t>(available * kChannels));
            input.bufferedFrom += static_cast<std::int64_t>(available);
        }
        // Without a frame from any input the position would not move, so the loop must end here.
        if (frames == 0)
            break;
        block.resize(frames * kChannels);
        if (auto written = (*writer)->write(block); !written)
            return fail(ExporterError::writerFailed(written.error().description()));
        position += static_cast<std::int64_t>(frames);
    }
    if (auto finished = (*writer)->finish(); !finished)
        return fail(ExporterError::writerFailed(finished.error().description()));
    return {};
}

// Opens a reader of its own for one track, since several tracks of the same file are read at
// different paces. If the seek lands before `start`, MixInput::fill trims the early frames by
// their time.
Result<std::unique_ptr<MediaReader>, ExporterError> openTrack(const std::filesystem::path& file, int track, double start)
{
    Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(file);
    if (!reader)
        return fail(ExporterError::readerFailed(reader.error().description()));
    if (auto selected = (*reader)->selectAudioTrack(track); !selected)
        return fail(ExporterError::readerFailed(selected.error().description()));
    if (auto format = (*reader)->setAudioOutput({kRate, kChannels}); !format)
        return fail(ExporterError::readerFailed(format.error().description()));
    if (start > 0)
        if (auto sought = (*reader)->seekAudio(MediaTimestamp::fromSeconds(start)); !sought)
            return fail(ExporterError::readerFailed(sought.error().description()));
    return std::move(*reader);
}

} // namespace

Result<void, ExporterError> muxAudioMix(const AudioMixRequest& request, const std::function<bool()>& isCancelled)
{
    Result<std::unique_ptr<MediaReader>, MediaError> source = MediaReader::open(request.recording);
    if (!source)
        return fail(ExporterError::readerFailed(source.error().description()));
    const int trackCount = static_cast<int>(std::count_if((*source)->tracks().begin(), (*source)->tracks().end(),
                                                          [](const MediaTrackInfo& t) { return t.kind == MediaTrackKind::audio; }));
    // An unknown duration is passed to the plan as 0.
    const double duration = (*source)->duration() ? (*source)->duration()->seconds() : 0;
    const bool hasMicrophone = trackCount >= 2;

    // Kept until the function returns, because the speech analysis and the mix both read the file
    // by its path.
    std::optional<ExportTempFile> cleaned;
    if (request.audio.noiseSuppression && hasMicrophone)
        cleaned = cleanedMicrophone(request.recording);

    // No value means that ducking is off or there is no microphone; an empty list means that the
    // analysis found no speech or failed.
    std::optional<std::vector<VoiceActivitySegment>> speech;
    if (request.audio.ducking && hasMicrophone) {
        AudioAnalyzer analyzer;
        // The cleaned file holds just the microphone, as track 0; in the recording it is track 1.
        auto found = analyzer.analyzeMicTrack(cleaned ? cleaned->path() : request.recording, cleaned ? 0 : 1).result();
        speech = found ? *found : std::vector<VoiceActivitySegment>{};
    }

    const double start = std::max(0.0, request.sourceStart);
    // A negative length becomes the largest frame count, so the inputs' ends stop the mix; 2.5 s
    // becomes 120000 frames.
    const std::int64_t length = request.sourceLength < 0 ? std::numeric_limits<std::int64_t>::max()
                                                         : std::llround(request.sourceLength * kRate);
    const AudioMixPlan plan = planAudioMix(request.audio, trackCount, cleaned.has_value(), speech, duration);
    std::vector<MixInput> inputs;
    for (const AudioTrackMix& track : plan.tracks) {
        Result<std::unique_ptr<MediaReader>, ExporterError> reader =
            track.fromCleanedMicrophone ? openTrack(cleaned->path(), 0, start) : openTrack(request.recording, track.sourceTrack, start);
        if (!reader)
            return fail(reader.error());
        // The buffer starts empty at mix frame 0, and the offset is the start in recording frames:
        // 1.5 s gives 72000.
        inputs.push_back({std::move(*reader), GainEnvelope::fromCommands(track.commands), {}, 0, false,
                          std::llround(start * kRate)});
    }

    RemuxRequest mux;
    mux.container = request.container == ExportConfiguration::Container::mov ? MovieContainer::quickTime
                                                                             : MovieContainer::mpeg4;
    mux.segments = {request.videoOnly};
    mux.segmentAudio = false;
    mux.aacBitRate = kAacBitRate;
    std::optional<ExportTempFile> mixed;
    // When the plan has no tracks, no mix is written and the remux gets no audio track.
    if (!inputs.empty()) {
        Result<ExportTempFile, ExporterError> file = ExportTempFile::inPrivateFolder("velnor-screen-mix-", ".caf");
        if (!file)
            return fail(file.error());
        mixed = std::move(*file);
        if (auto written = writeMix(inputs, mixed->path(), start, length); !written)
            return fail(written.error());
        // Both conditions are needed: ProRes alone does not select the uncompressed path, and
        // every other pairing is encoded to AAC.
        const bool pcm = request.codec == ExportConfiguration::Codec::prores
            && request.container == ExportConfiguration::Container::mov;
        mux.audioTracks.push_back({mixed->path(), 0, 0, -1, 0,
                                   pcm ? RemuxAudioTrack::Codec::copyWhenCarried : RemuxAudioTrack::Codec::aac});
    }

    // A bare file name has an empty parent path, so the current folder stands in for it. The
    // temporary file is made in the output's own folder, ready to be moved over it.
    const std::filesystem::path folder = request.output.parent_path().empty() ? "." : request.output.parent_path();
    Result<ExportTempFile, ExporterError> temporary =
        ExportTempFile::inFolder(folder, "velnor-export-", request.output.extension().string());
    if (!temporary)
        return fail(temporary.error());
    mux.output = temporary->path();
    Result<RemuxResult, MediaError> written = remuxMovie(mux, {});
    if (!written)
        return fail(ExporterError::writerFailed(written.error().description()));
    // The one place where cancellation is read: the mix and remux run to their end first, and a
    // cancelled export stops before the output is replaced.
    if (isCancelled())
        return fail(ExporterError::cancelled());
    if (auto moved = temporary->moveOver(request.output); !moved)
        return fail(moved.error());
    return {};
}
