#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

// Finds where 16 kHz mono audio cannot hold speech: near digital silence, or a steady pure
// tone (one frequency holding nearly all of the sound for half a second or longer, as a
// test tone or a beep does; a voice's pitch moves). Counted in the recogniser's 10 ms frames
// from the first sample, so a recognised word can be checked against its own stretch.
class NonSpeechFrames {
public:
    static constexpr int sampleRate = 16000;
    static constexpr double frameSeconds = 0.01;

    NonSpeechFrames();

    // Samples from -1 to 1, in order, in pieces of any size.
    void feed(std::span<const float> samples);
    // Ends the audio: for each 10 ms frame, whether it holds no speech.
    std::vector<bool> finish();

    // True when more than half of the frames from `start` lasting `duration` seconds hold
    // no speech; frames past the end count as speech.
    static bool mostlyWithoutSpeech(const std::vector<bool>& frames, double start, double duration);

private:
    struct Frame {
        bool quiet = false;
        bool tonal = false;
        std::size_t peakBin = 0;
    };
    Frame analyse(std::span<const float> window);

    std::vector<float> pending_;           // samples of frames not analysed yet
    std::vector<Frame> frames_;
    std::vector<float> hann_;
    std::vector<std::complex<float>> spectrum_;
    std::vector<std::complex<float>> twiddles_;
};
