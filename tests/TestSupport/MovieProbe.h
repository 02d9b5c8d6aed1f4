#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Reads movies back with the ffprobe and ffmpeg command-line tools, independently of
// the code under test.
struct ProbedStream {
    std::string codecType;   // "video", "audio"
    std::string codecName;   // "h264", "pcm_f32le"
    std::string codecTag;    // "avc1", "fl32"
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
};

struct ProbedMovie {
    std::string formatName;
    double durationSeconds = 0;
    std::vector<ProbedStream> streams;
};

std::optional<ProbedMovie> probeMovie(const std::filesystem::path& movie);

// One packet as the demuxer reads it: its presentation time, decode time and duration in
// seconds.
struct ProbedPacket {
    double seconds = 0;
    double duration = 0;
    double decodeSeconds = 0;
};

// The packets of one stream in file order; `stream` is an ffprobe stream specifier such as
// "v:0" or "a:1". Empty when ffprobe fails.
std::vector<ProbedPacket> probedPackets(const std::filesystem::path& movie, const std::string& stream);

// Decodes the whole video stream; the number of frames, or nullopt when ffmpeg fails.
std::optional<int> decodedVideoFrameCount(const std::filesystem::path& movie);

// Seconds of video that decode before the first error (the movie's last timestamp).
std::optional<double> decodedVideoSeconds(const std::filesystem::path& movie);

// The n-th audio track as mono float samples at its own rate (channels averaged).
std::vector<float> decodedAudio(const std::filesystem::path& movie, int audioTrack);

// One video frame at `seconds`, as packed RGB24 rows.
std::vector<unsigned char> decodedRgbFrame(const std::filesystem::path& movie, double seconds, int width, int height);

// Every video frame in the order it decodes, each one as packed RGB24 rows of `width` x
// `height`: none repeated or dropped to keep a frame rate.
std::vector<std::vector<unsigned char>> decodedRgbFrames(const std::filesystem::path& movie, int width, int height);

// Frequency of a pure tone, from the spacing of rising zero crossings; silent stretches do not count.
double dominantFrequency(const std::vector<float>& mono, int sampleRate);
// Amplitude of the `frequency` component of mono samples over `from` … `to` seconds (Goertzel).
double toneLevel(const std::vector<float>& mono, int sampleRate, double frequency, double from, double to);
// The same within each 50 ms block whose peak is above `loud`, the median over those blocks
// (0 when none is): a gap in the sound, or a joint where it was stretched, spoils only the
// blocks it falls in.
double medianBlockToneLevel(const std::vector<float>& mono, int sampleRate, double frequency, float loud = 0.02f);

// Runs a shell command and returns its standard output; nullopt when it exits non-zero.
std::optional<std::string> commandOutput(const std::string& command);
