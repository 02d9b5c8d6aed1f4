#include "TestSupport/FfmpegTool.h"

#include "TestSupport/AudioFixtures.h"

#include <charconv>

bool runFfmpeg(const std::vector<std::string>& arguments)
{
    std::vector<std::string> all = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runTool(all);
}

namespace {
std::string decimal(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}
} // namespace

bool makeColourMovie(const std::string& path, const std::vector<std::string>& colours, const std::string& size,
                     double secondsEach)
{
    std::vector<std::string> arguments;
    std::string inputs;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        arguments.insert(arguments.end(), {"-f", "lavfi", "-i",
                                           "color=" + colours[i] + ":s=" + size + ":r=25:d=" + decimal(secondsEach)});
        inputs += "[" + std::to_string(i) + ":v]";
    }
    arguments.insert(arguments.end(), {"-filter_complex", inputs + "concat=n=" + std::to_string(colours.size()) + ":v=1:a=0",
                                       "-c:v", "libx264", "-pix_fmt", "yuv420p", path});
    return runFfmpeg(arguments);
}

bool makeTwoTrackRecording(const std::filesystem::path& path)
{
    return runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=30:d=4", "-f", "lavfi", "-i",
                      "sine=frequency=440:sample_rate=48000:duration=4", "-f", "lavfi", "-i",
                      "aevalsrc=0.5*sin(2*PI*1000*t)*between(t\\,1.5\\,3):s=48000:d=4", "-map", "0:v", "-map", "1:a",
                      "-map", "2:a", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "pcm_f32le", path.string()});
}
