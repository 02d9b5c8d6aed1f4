#pragma once

#include "Effects/Equalizer.h"
#include "Support/Result.h"

#include <filesystem>
#include <string>
#include <vector>

struct NoiseSuppressorError {
    enum class Code { unreadableInput, engineSetupFailed, renderFailed, writeFailed, missingInput };
    Code code;
    std::string detail;   // what the lower layer said; empty for missingInput

    std::string message() const;   // the text the user sees
    friend bool operator==(const NoiseSuppressorError&, const NoiseSuppressorError&) = default;
};

// Cleans a recorded voice with a fixed equaliser: rumble below the voice removed,
// boominess tamed, presence lifted. No adaptive noise reduction.
class NoiseSuppressor {
public:
    // The bands in signal order.
    static std::vector<EqualizerBand> bands();

    // Filters the first audio track of `input` into `output` (replaced if present) with
    // the input's sample rate and channel count, as many frames as the input. The
    // container follows the output's extension; float PCM where it holds it. Runs on the
    // calling thread, streaming in pieces of at most 4,096 frames. After a failure while
    // filtering, the partly written output stays on disk.
    static Result<void, NoiseSuppressorError> process(const std::filesystem::path& input,
                                                      const std::filesystem::path& output);
};
