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
