#pragma once

#include "Platform/Audio/AudioPlayer.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/StreamedSignal.h"

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

// What shows that a take is whole from its first moment: a steady tone on the microphone
// heard in every 10 ms of the movie, and a picture that keeps changing with the changing
// window (TestWindows.h) in its corner.

constexpr int kWholeTakeRate = 48000;            // the movie's sound
constexpr double kWholeTakeTone = 1000;          // the tone, at half scale

// The test microphone as the default input, with the tone played into it for `seconds`: queued
// in full at 16 kHz, so the sound server keeps its pace however busy the machine is.
class ToneOnTheMicrophone {
public:
    explicit ToneOnTheMicrophone(double seconds)
    {
        if (!microphone_.chosen())
            return;
        if (auto player = AudioPlayer::open("Steady tone", PlaybackFormat{kPlayedRate, 1}); player)
            tone_.emplace(std::move(*player), kPlayedRate, seconds, [](std::int64_t n) {
                return 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * kWholeTakeTone * n / kPlayedRate));
            });
    }
    // The tone is queued; `playedSeconds` says how far the server has played it.
    bool queued() const { return tone_ && tone_->queued(); }
    double playedSeconds() const { return tone_ ? tone_->playedSeconds() : 0; }
    double seconds() const { return tone_ ? tone_->seconds() : 0; }

private:
    static constexpr int kPlayedRate = 16000;
    TestMicrophone microphone_;
    std::optional<QueuedSignal> tone_;
};

// The starts (seconds) of the 10 ms blocks of the first `seconds` of `track` in which the
// tone is below 0.7 of its steady level (a hole, or silence), and that level.
struct ToneHoles {
    double steadyLevel = 0;
    std::vector<double> holes;
};
ToneHoles toneHoles(const std::filesystem::path& movie, int track, double seconds);

// The moments (seconds, a quarter second apart, up to `seconds`) at which the picture over
// the changing window's corner is still what it was a quarter second before.
std::vector<double> stillPictures(const std::filesystem::path& movie, double seconds);
