/*
 * Turns equaliser bands into second-order filter sections and runs interleaved audio through them.
 * biquadFor() computes one section from a band, with the other coefficients divided by a0, and a
 * chain feeds each sample through its sections in order. The chain keeps one pair of delay values
 * per section and channel between calls.
 */
#include "Effects/Equalizer.h"

#include <cmath>
#include <numbers>

std::optional<BiquadCoefficients> biquadFor(const EqualizerBand& band, double sampleRate)
{
    // The negated comparisons also reject NaN.
    if (!(band.frequency > 0.0) || !(band.frequency < sampleRate / 2.0))
        return std::nullopt;
    const double w0 = 2.0 * std::numbers::pi * band.frequency / sampleRate;
    const double cosW = std::cos(w0);
    const double sinW = std::sin(w0);
    const double gainDb = band.gain.value_or(0.0);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (band.filterType) {
    case EqualizerFilterType::highPass: {
        constexpr double butterworthQ = 1.0 / std::numbers::sqrt2;
        const double alpha = sinW / (2.0 * butterworthQ);
        b0 = (1.0 + cosW) / 2.0;
        b1 = -(1.0 + cosW);
        b2 = (1.0 + cosW) / 2.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * cosW;
        a2 = 1.0 - alpha;
        break;
    }
    case EqualizerFilterType::lowShelf: {
        // Dividing by 40 makes a the square root of the linear gain: 6 dB gives about 1.41, and a
        // squared about 2. With no gain a is 1, numerator equals denominator, and the signal
        // passes unchanged.
        const double a = std::pow(10.0, gainDb / 40.0);
        const double alpha = sinW / 2.0 * std::numbers::sqrt2;   // shelf slope 1
        const double twoSqrtAAlpha = 2.0 * std::sqrt(a) * alpha;
        b0 = a * ((a + 1.0) - (a - 1.0) * cosW + twoSqrtAAlpha);
        b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cosW);
        b2 = a * ((a + 1.0) - (a - 1.0) * cosW - twoSqrtAAlpha);
        a0 = (a + 1.0) + (a - 1.0) * cosW + twoSqrtAAlpha;
        a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cosW);
        a2 = (a + 1.0) + (a - 1.0) * cosW - twoSqrtAAlpha;
        break;
    }
    case EqualizerFilterType::parametric: {
        const double a = std::pow(10.0, gainDb / 40.0);
        const double octaves = band.bandwidth.value_or(1.0);
        const double alpha = sinW * std::sinh(std::numbers::ln2 / 2.0 * octaves * w0 / sinW);
        b0 = 1.0 + alpha * a;
        b1 = -2.0 * cosW;
        b2 = 1.0 - alpha * a;
        a0 = 1.0 + alpha / a;
        a1 = -2.0 * cosW;
        a2 = 1.0 - alpha / a;
        break;
    }
    }
    return BiquadCoefficients{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// states_ takes its size from sections_, not from the moved-from parameter, and relies on
// sections_ being declared first.
EqualizerChain::EqualizerChain(std::vector<BiquadCoefficients> sections, int channels)
    : sections_(std::move(sections)), channels_(channels), states_(sections_.size() * static_cast<std::size_t>(channels))
{
}

void EqualizerChain::process(std::span<float> interleaved)
{
    const std::size_t channels = static_cast<std::size_t>(channels_);
    for (std::size_t i = 0; i < interleaved.size(); ++i) {
        // Counting restarts at channel 0 with each call, so a block must hold whole frames.
        const std::size_t channel = i % channels;
        double x = interleaved[i];
        for (std::size_t s = 0; s < sections_.size(); ++s) {
            const BiquadCoefficients& c = sections_[s];
            State& state = states_[s * channels + channel];
            // Transposed direct form II.
            const double y = c.b0 * x + state.z1;
            // Uses the previous z2, so it has to run before the next line.
            state.z1 = c.b1 * x - c.a1 * y + state.z2;
            state.z2 = c.b2 * x - c.a2 * y;
            x = y;
        }
        interleaved[i] = static_cast<float>(x);
    }
}
