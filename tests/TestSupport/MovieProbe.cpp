/*
 * Turns what the ffprobe and ffmpeg commands print into plain values, and measures tones in the
 * decoded sound. Each reader builds a shell command with the path quoted, runs it through
 * commandOutput(), and parses the text or slices the raw bytes by a size it knows. When the
 * command fails, the result is nullopt or an empty vector. The tone functions start no process:
 * they work on mono samples such as decodedAudio() returns, and give 0 when there is nothing to
 * measure.
 */
#include "TestSupport/MovieProbe.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>

namespace {

// Inside single quotes the shell treats everything but a single quote literally, so that one
// character closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
std::string quoted(const std::filesystem::path& path)
{
    std::string out = "'";
    for (char c : path.string()) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Locale-independent: the tests may run under a Qt application that set the user's locale.
double number(const std::string& text)
{
    double value = 0;
    // Parsing stops at the first character that does not belong to the number, so a trailing
    // newline or comma does no harm; text that is no number at all, such as N/A, leaves 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}   // namespace

std::optional<std::string> commandOutput(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char buffer[65536];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int status = pclose(pipe);
    // Output printed before a failure is dropped as well, so callers never take a partial result
    // for a whole one.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

std::optional<ProbedMovie> probeMovie(const std::filesystem::path& movie)
{
    const auto out = commandOutput("ffprobe -v error -print_format json -show_format -show_streams " + quoted(movie));
    if (!out)
        return std::nullopt;
    // With exceptions turned off, malformed text yields a discarded value, which becomes nullopt
    // below.
    const auto json = nlohmann::json::parse(*out, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    ProbedMovie probed;
    probed.formatName = json["format"].value("format_name", "");
    // ffprobe prints the duration and the sample rate as JSON strings, unlike width, height and
    // channels, so these two go through number().
    probed.durationSeconds = number(json["format"].value("duration", "0"));
    for (const auto& s : json["streams"]) {
        ProbedStream stream;
        stream.codecType = s.value("codec_type", "");
        stream.codecName = s.value("codec_name", "");
        stream.codecTag = s.value("codec_tag_string", "");
        stream.width = s.value("width", 0);
        stream.height = s.value("height", 0);
        stream.sampleRate = static_cast<int>(number(s.value("sample_rate", "0")));
        stream.channels = s.value("channels", 0);
        probed.streams.push_back(stream);
    }
    return probed;
}

std::vector<ProbedPacket> probedPackets(const std::filesystem::path& movie, const std::string& stream)
{
    std::vector<ProbedPacket> packets;
    const auto out = commandOutput("ffprobe -v error -select_streams " + stream
                                   + " -show_entries packet=pts_time,dts_time,duration_time -of csv=p=0 " + quoted(movie));
    if (!out)
        return packets;
    std::size_t start = 0;
    while (start < out->size()) {
        std::size_t end = out->find('\n', start);
        if (end == std::string::npos)
            end = out->size();
        // ffprobe writes the fields in its own order: pts, dts, duration.
        const std::string line = out->substr(start, end - start);
        const std::size_t first = line.find(',');
        const std::size_t second = first == std::string::npos ? first : line.find(',', first + 1);
        // A line with fewer than two commas is skipped. The second and third fields swap places
        // because ProbedPacket holds the duration before the decode time.
        if (second != std::string::npos)
            packets.push_back(ProbedPacket{number(line.substr(0, first)), number(line.substr(second + 1)),
                                           number(line.substr(first + 1, second - first - 1))});
        start = end + 1;
    }
    return packets;
}

std::optional<int> decodedVideoFrameCount(const std::filesystem::path& movie)
{
    const auto out = commandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                   "stream=nb_read_frames -of csv=p=0 " + quoted(movie));
    if (!out)
        return std::nullopt;
    return static_cast<int>(number(*out));
}

std::optional<double> decodedVideoSeconds(const std::filesystem::path& movie)
{
    const auto out = commandOutput("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time "
                                   "-of csv=p=0 " + quoted(movie));
    if (!out)
        return std::nullopt;
    // Stays negative until a frame's time is read, which tells a movie without decoded frames from
    // one whose only frame is at 0.
    double last = -1;
    std::size_t start = 0;
    while (start < out->size()) {
        const std::size_t end = out->find('\n', start);
        // On a last line without a newline `end` is npos; the length is then huge and substr()
        // cuts it at the end of the text.
        const std::string line = out->substr(start, end - start);
        if (!line.empty())
            last = number(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (last < 0)
        return std::nullopt;
    return last;
}

std::vector<float> decodedAudio(const std::filesystem::path& movie, int audioTrack)
{
    const auto out = commandOutput("ffmpeg -v error -i " + quoted(movie) + " -map 0:a:" + std::to_string(audioTrack)
                                   + " -f f32le -");
    std::vector<float> mono;
    if (!out)
        return mono;
    // Averaged here: ffmpeg's own down-mix scales the channels.
    const auto channels = probeMovie(movie);
    int count = 0;
    int seen = 0;
    for (const ProbedStream& stream : channels ? channels->streams : std::vector<ProbedStream>{}) {
        // `seen` moves only on audio streams, because && skips the increment for others: with
        // video, audio, audio, track 1 picks the third stream. A track that is not found leaves
        // `count` at 0.
        if (stream.codecType == "audio" && seen++ == audioTrack)
            count = stream.channels;
    }
    // A decode that yields nothing leaves nothing to copy (and an empty vector's data() may be null).
    if (count <= 0 || out->size() < sizeof(float))
        return mono;
    std::vector<float> samples(out->size() / sizeof(float));
    std::memcpy(samples.data(), out->data(), samples.size() * sizeof(float));
    // ffmpeg interleaves the channels, so each step takes one sample of every channel; an
    // incomplete group at the end is dropped.
    for (std::size_t i = 0; i + count <= samples.size(); i += count) {
        float sum = 0;
        for (int c = 0; c < count; ++c)
            sum += samples[i + c];
        mono.push_back(sum / static_cast<float>(count));
    }
    return mono;
}

std::vector<unsigned char> decodedRgbFrame(const std::filesystem::path& movie, double seconds, int width, int height)
{
    // Placed before -i, -ss seeks in the input instead of decoding and discarding everything up to
    // that time.
    const auto out = commandOutput("ffmpeg -v error -ss " + std::to_string(seconds) + " -i " + quoted(movie)
                                   + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -s " + std::to_string(width) + "x"
                                   + std::to_string(height) + " -");
    if (!out)
        return {};
    return std::vector<unsigned char>(out->begin(), out->end());
}

std::vector<std::vector<unsigned char>> decodedRgbFrames(const std::filesystem::path& movie, int width, int height)
{
    const auto out = commandOutput("ffmpeg -v error -i " + quoted(movie) + " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -s "
                                   + std::to_string(width) + "x" + std::to_string(height) + " -");
    std::vector<std::vector<unsigned char>> frames;
    // The cast comes first so that the product is computed in std::size_t and not in int. A zero
    // size must return early, or the loop below would never move on.
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3;
    if (!out || frameBytes == 0)
        return frames;
    for (std::size_t at = 0; at + frameBytes <= out->size(); at += frameBytes)
        frames.emplace_back(out->begin() + static_cast<std::ptrdiff_t>(at),
                            out->begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
    return frames;
}

// Correlates the samples with a cosine and a sine, so the phase of the tone does not matter. A
// sine of amplitude 0.5 over whole periods sums to about 0.5 * n / 2, which the factor 2 / n turns
// back into 0.5.
double toneLevel(const std::vector<float>& mono, int sampleRate, double frequency, double from, double to)
{
    // Negative times are clamped before the cast, since converting a negative double to an
    // unsigned type is undefined.
    const auto a = static_cast<std::size_t>(std::max(from, 0.0) * sampleRate);
    const auto b = std::min(mono.size(), static_cast<std::size_t>(std::max(to, 0.0) * sampleRate));
    if (b <= a)
        return 0;
    double re = 0, im = 0;
    for (std::size_t i = a; i < b; ++i) {
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate;
        re += mono[i] * std::cos(phase);
        im += mono[i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(b - a);
}

double medianBlockToneLevel(const std::vector<float>& mono, int sampleRate, double frequency, float loud)
{
    // 50 ms of samples, 2400 at 48000 Hz, which matches the 0 to 0.05 s range passed to
    // toneLevel(). A shorter remainder at the end is not measured.
    const auto block = static_cast<std::size_t>(std::max(sampleRate / 20, 1));
    std::vector<double> levels;
    for (std::size_t start = 0; start + block <= mono.size(); start += block) {
        const auto first = mono.begin() + static_cast<std::ptrdiff_t>(start);
        const std::vector<float> part(first, first + static_cast<std::ptrdiff_t>(block));
        float highest = 0;
        for (const float sample : part)
            highest = std::max(highest, std::abs(sample));
        if (highest > loud)
            levels.push_back(toneLevel(part, sampleRate, frequency, 0, 0.05));
    }
    if (levels.empty())
        return 0;
    // Only the middle element has to be in its sorted place. With an even count this is the upper
    // of the two middle values: the third smallest of four.
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

double dominantFrequency(const std::vector<float>& mono, int sampleRate)
{
    // Per 100 ms block, from the spacing of its first and last rising zero crossings (placed
    // between samples by interpolation); the median over the blocks that carry sound, so
    // silence where a source paused does not count.
    const std::size_t block = static_cast<std::size_t>(std::max(sampleRate / 10, 1));
    std::vector<double> estimates;
    // Starts at 1 because each sample is compared with the one before it.
    for (std::size_t start = 1; start + block <= mono.size(); start += block) {
        double first = -1;
        double last = -1;
        int crossings = 0;
        for (std::size_t i = start; i < start + block; ++i) {
            const float a = mono[i - 1];
            const float b = mono[i];
            // The minimum step keeps tiny wobbles around zero in near silence from counting as
            // crossings.
            if (a < 0 && b >= 0 && b - a > 1e-3f) {
                // The point where the line from a to b meets zero: for a = -0.1 and b = 0.3 it
                // lies a quarter of a sample after i - 1.
                const double at = static_cast<double>(i - 1) + a / (a - b);
                if (first < 0)
                    first = at;
                last = at;
                ++crossings;
            }
        }
        // n crossings span n - 1 periods: at 48000 Hz, 44 crossings whose first and last lie
        // 4690.9 samples apart give 43 * 48000 / 4690.9, about 440 Hz. Three crossings need two
        // whole periods within the block, so a tone below about 20 Hz gives no estimate.
        if (crossings >= 3)
            estimates.push_back((crossings - 1) * static_cast<double>(sampleRate) / (last - first));
    }
    if (estimates.empty())
        return 0;
    std::nth_element(estimates.begin(), estimates.begin() + estimates.size() / 2, estimates.end());
    return estimates[estimates.size() / 2];
}
