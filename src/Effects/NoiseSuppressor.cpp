/*
 * Runs a file's audio through a fixed equaliser and writes the result to a new file. process()
 * takes the sample rate and channel count from the input's track, turns each entry of bands() into
 * filter coefficients for that rate, then loops: read a chunk, filter it in pieces, write each
 * piece. A failing step ends the run at once, with a code for its stage.
 */
#include "Effects/NoiseSuppressor.h"

#include "Platform/Media/AudioFileWriter.h"
#include "Platform/Media/MediaReader.h"

#include <fmt/format.h>

#include <algorithm>

namespace {

constexpr std::size_t kMaxFramesPerRender = 4096;

NoiseSuppressorError failure(NoiseSuppressorError::Code code, std::string detail)
{
    return {code, std::move(detail)};
}

}  // namespace

std::string NoiseSuppressorError::message() const
{
    switch (code) {
    case Code::unreadableInput: return "Noise suppressor: input file is not readable \u2014 " + detail;
    case Code::engineSetupFailed: return "Noise suppressor: audio engine setup failed \u2014 " + detail;
    case Code::renderFailed: return "Noise suppressor: offline render failed \u2014 " + detail;
    case Code::writeFailed: return "Noise suppressor: failed to write output \u2014 " + detail;
    case Code::missingInput: return "Noise suppressor: input file does not exist.";
    }
    // Reached only if code holds a value outside the enumeration; each named code returns above.
    return {};
}

std::vector<EqualizerBand> NoiseSuppressor::bands()
{
    return {
        {EqualizerFilterType::highPass, 80.0, 0.5, std::nullopt},
        {EqualizerFilterType::lowShelf, 200.0, std::nullopt, -4.0},
        {EqualizerFilterType::parametric, 3000.0, 1.0, 2.0},
    };
}

Result<void, NoiseSuppressorError> NoiseSuppressor::process(const std::filesystem::path& input,
                                                            const std::filesystem::path& output)
{
    using Code = NoiseSuppressorError::Code;
    std::error_code fsError;
    // The error_code overload does not throw: a path whose status cannot be read counts as missing
    // too.
    if (!std::filesystem::exists(input, fsError))
        return fail(failure(Code::missingInput, {}));

    auto reader = MediaReader::open(input);
    if (!reader)
        return fail(failure(Code::unreadableInput, reader.error().description()));
    const MediaTrackInfo* track = (*reader)->audioTrack();
    if (!track)
        return fail(failure(Code::unreadableInput, input.string() + ": No audio track"));
    // One format serves the reader's output, the filter coefficients and the writer, so nothing
    // here resamples or remixes.
    const AudioFileFormat format{track->sampleRate, track->channels};
    if (auto set = (*reader)->setAudioOutput({format.sampleRate, format.channels}); !set)
        return fail(failure(Code::unreadableInput, set.error().description()));

    std::vector<BiquadCoefficients> sections;
    for (const EqualizerBand& band : bands()) {
        const auto section = biquadFor(band, format.sampleRate);
        if (!section)
            return fail(failure(Code::engineSetupFailed,
                                fmt::format("a band at {} Hz does not fit audio sampled at {} Hz", band.frequency,
                                            format.sampleRate)));
        sections.push_back(*section);
    }
    EqualizerChain chain(std::move(sections), format.channels);

    // Comes after the input and band checks, so a failure in those leaves an existing output
    // untouched.
    if (std::filesystem::exists(output, fsError) && !std::filesystem::remove(output, fsError))
        return fail(failure(Code::writeFailed, output.string() + ": " + fsError.message()));
    auto writer = AudioFileWriter::create(output, format);
    if (!writer)
        return fail(failure(Code::writeFailed, writer.error().description()));

    // Counted in whole frames, so a cut never separates a frame's channels: for stereo 4096 * 2 =
    // 8192 samples, and a chunk of 10000 is handled as 8192 and then 1808.
    const std::size_t maxSamples = kMaxFramesPerRender * static_cast<std::size_t>(format.channels);
    for (;;) {
        auto chunk = (*reader)->readAudio();
        if (!chunk)
            return fail(failure(Code::renderFailed, chunk.error().description()));
        // A chunk without a value is the end of the track, not an error.
        if (!*chunk)
            break;
        std::vector<float>& samples = (*chunk)->samples;
        for (std::size_t at = 0; at < samples.size(); at += maxSamples) {
            const std::span piece = std::span(samples).subspan(at, std::min(maxSamples, samples.size() - at));
            // Filters in place; the same span then goes to the writer.
            chain.process(piece);
            if (auto written = (*writer)->write(piece); !written)
                return fail(failure(Code::writeFailed, written.error().description()));
        }
    }
    if (auto finished = (*writer)->finish(); !finished)
        return fail(failure(Code::writeFailed, finished.error().description()));
    return {};
}
