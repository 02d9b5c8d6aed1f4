#pragma once

#include <optional>
#include <span>
#include <vector>

enum class EqualizerFilterType { highPass, lowShelf, parametric };

struct EqualizerBand {
    EqualizerFilterType filterType = EqualizerFilterType::parametric;
    double frequency = 1000.0;          // Hz: cut-off, shelf midpoint or centre
    std::optional<double> bandwidth;    // octaves; only a parametric band uses it
    std::optional<double> gain;         // dB; a high-pass band has none

    friend bool operator==(const EqualizerBand&, const EqualizerBand&) = default;
};

// Second-order section, normalised so that a0 = 1.
struct BiquadCoefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// The band as a digital filter at `sampleRate`: a Butterworth high-pass, a shelf of
// slope 1, or a peaking filter of the band's bandwidth. std::nullopt when the band's
// frequency is not between 0 and half the sample rate.
std::optional<BiquadCoefficients> biquadFor(const EqualizerBand& band, double sampleRate);

// Bands applied one after the other to interleaved float audio, each channel with its
// own filter state, in double precision.
class EqualizerChain {
public:
    EqualizerChain(std::vector<BiquadCoefficients> sections, int channels);

    // Filters the frames in place; the state carries over to the next call.
    void process(std::span<float> interleaved);

private:
    struct State {
        double z1 = 0, z2 = 0;
    };
    std::vector<BiquadCoefficients> sections_;
    int channels_;
    std::vector<State> states_;   // section-major: states_[section * channels + channel]
};
