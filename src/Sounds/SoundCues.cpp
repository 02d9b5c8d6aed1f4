#include "Sounds/SoundCues.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::size_t frameCount(double durationSeconds)
{
    return static_cast<std::size_t>(durationSeconds * kCueSampleRate);
}
}  // namespace

std::vector<float> makeSweepBuffer(double fromHz, double toHz, double durationSeconds)
{
    const std::size_t n = frameCount(durationSeconds);
    constexpr double fade = 220.0;
    std::vector<float> samples(n);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double frequency = fromHz + (toHz - fromHz) * static_cast<double>(i) / static_cast<double>(n);
        phase += kTwoPi * frequency / kCueSampleRate;
        if (phase > kTwoPi)
            phase -= kTwoPi;
        double envelope = 1.0;
        if (i < 220)
            envelope = static_cast<double>(i) / fade;
        else if (i + 220 > n)
            envelope = static_cast<double>(n - i) / fade;
        samples[i] = static_cast<float>(std::sin(phase) * 0.22 * envelope);
    }
    return samples;
}

std::vector<float> makeClickBuffer()
{
    constexpr std::size_t n = 882;
    std::vector<float> samples(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kCueSampleRate;
        samples[i] = static_cast<float>(0.3 * std::sin(kTwoPi * 2000.0 * t) * std::exp(-280.0 * t));
    }
    return samples;
}

std::vector<float> makeChordBuffer(const std::vector<double>& frequencies, double durationSeconds, double gain)
{
    const std::size_t n = frameCount(durationSeconds);
    constexpr double attack = 352.0;
    constexpr double release = 2646.0;
    const double perTone = gain / static_cast<double>(std::max<std::size_t>(frequencies.size(), 1));
    std::vector<float> samples(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kCueSampleRate;
        double sum = 0.0;
        for (double frequency : frequencies)
            sum += std::sin(kTwoPi * frequency * t);
        const double frame = static_cast<double>(i);
        double envelope = 1.0;
        if (frame < attack)
            envelope = frame / attack;
        else if (frame > static_cast<double>(n) - release)
            envelope = std::max((static_cast<double>(n) - frame) / release, 0.0);
        samples[i] = static_cast<float>(envelope * perTone * sum);
    }
    return samples;
}
