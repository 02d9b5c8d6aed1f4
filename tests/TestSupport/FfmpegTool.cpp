/*
 * Makes test movies by giving ffmpeg synthetic lavfi sources, so no input media is needed. Each
 * maker builds an argument list and passes it to runFfmpeg(). frameIndexOf() undoes the colour
 * code that makeFrameIndexMovie() writes, so the two formulas must change together.
 */
#include "TestSupport/FfmpegTool.h"

#include "TestSupport/AudioFixtures.h"

#include <QColor>

#include <charconv>
#include <cmath>
#include <cstdlib>

bool runFfmpeg(const std::vector<std::string>& arguments)
{
    // -nostdin keeps ffmpeg from reading the test's terminal, and -y from asking before it
    // overwrites.
    std::vector<std::string> all = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runTool(all);
}

namespace {
std::string decimal(double value)
{
    // to_chars ignores the locale, so the decimal sign is a point: 0.5 gives "0.5" and 1.0 gives
    // "1". The shortest form of any double fits in 32 characters.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}
} // namespace

bool makeColorMovie(const std::string& path, const std::vector<std::string>& colors, const std::string& size,
                     double secondsEach)
{
    std::vector<std::string> arguments;
    std::string inputs;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        arguments.insert(arguments.end(), {"-f", "lavfi", "-i",
                                           "color=" + colors[i] + ":s=" + size + ":r=25:d=" + decimal(secondsEach)});
        // Two colours give "[0:v][1:v]concat=n=2:v=1:a=0", one input label per colour in playing
        // order.
        inputs += "[" + std::to_string(i) + ":v]";
    }
    arguments.insert(arguments.end(), {"-filter_complex", inputs + "concat=n=" + std::to_string(colors.size()) + ":v=1:a=0",
                                       "-c:v", "libx264", "-pix_fmt", "yuv420p", path});
    return runFfmpeg(arguments);
}

bool makeTwoTrackRecording(const std::filesystem::path& path)
{
    // The commas inside between() are escaped, or the filter parser would take them as the end of
    // the filter. The explicit maps are needed because ffmpeg picks only one audio stream by
    // default.
    return runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=30:d=4", "-f", "lavfi", "-i",
                      "sine=frequency=440:sample_rate=48000:duration=4", "-f", "lavfi", "-i",
                      "aevalsrc=0.5*sin(2*PI*1000*t)*between(t\\,1.5\\,3):s=48000:d=4", "-map", "0:v", "-map", "1:a",
                      "-map", "2:a", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "pcm_f32le", path.string()});
}

bool makeFrameIndexMovie(const std::filesystem::path& path, bool audio)
{
    // 30 fps for 2 s gives frames 0 to 59, so red ends at 236 and green at 19, both within a byte.
    std::vector<std::string> arguments = {"-f", "lavfi", "-i",
                                          "color=black:s=64x36:r=30:d=2,geq=r='4*N':g='255-4*N':b=128"};
    if (audio)
        arguments.insert(arguments.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2",
                                           "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=2",
                                           "-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:a", "aac"});
    // -crf 0 keeps the encoder from blurring neighbouring codes, and -g 15 puts a keyframe at
    // least every 15 frames.
    arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "0", "-g", "15",
                                       "-pix_fmt", "yuv420p", path.string()});
    return runFfmpeg(arguments);
}

int frameIndexOf(const QImage& picture)
{
    if (picture.isNull())
        return -1;
    const QColor color = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    // Blue stays at 128 in every frame of the movie.
    if (std::abs(color.blue() - 128) > 16)
        return -1;
    // Both channels carry the index, so their sum is 8n: frame 10 has red 40 and green 215, and
    // (40 + 255 - 215) / 8 is 10. A combined error below 4 still rounds to the right frame.
    return static_cast<int>(std::lround((color.red() + 255 - color.green()) / 8.0));
}
