/*
 * Runs the GIF exporter and its size measurement on short recordings that ffmpeg makes in a
 * temporary folder, then judges the files by reading them back. Frame counts, sizes and pixels
 * come from decoding, while frame durations come from ffprobe and the loop count from the raw
 * bytes. Requests pair the recording's full path with a clip that holds only its file name and
 * trim points. Failing and cancelled exports run over an earlier file, which shows what becomes of
 * the destination.
 */
#include "Export/GifExporter.h"

#include "TestSupport/AudioFixtures.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace {

// ffprobe prints one duration a line, in the stream's time base, which for GIF is centiseconds: a
// frame shown for 0.04 s reads as 4. When ffprobe fails the list is empty, the same as for a file
// without packets.
std::vector<int> packetDurations(const std::filesystem::path& gif)
{
    const auto out = toolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "packet=duration", "-of", "csv=p=0", gif.string()});
    std::vector<int> durations;
    if (!out)
        return durations;
    std::istringstream lines(*out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            durations.push_back(std::stoi(line));
    return durations;
}

// The NETSCAPE2.0 application block's loop count; -1 without one.
int loopCount(const std::filesystem::path& gif)
{
    std::ifstream in(gif, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = bytes.find("NETSCAPE2.0");
    // The count is two bytes, low byte first, at offsets 13 and 14 from the name: 11 bytes of
    // name, a block length and a block id come before it. A file that ends before offset 14 counts
    // as having no loop block. Bytes 05 01 give 5 | 1 << 8 = 261; the unsigned casts keep a byte
    // above 127 from turning negative.
    if (at == std::string::npos || at + 15 > bytes.size())
        return -1;
    return static_cast<unsigned char>(bytes[at + 13]) | static_cast<unsigned char>(bytes[at + 14]) << 8;
}

// The in and out points are seconds in the recording. The size must be that of the recording's
// picture, so callers whose movie isn't 64x48 pass their own.
Clip clipOf(const std::filesystem::path& recording, double in, double out, Size size = {64, 48})
{
    Clip clip;
    clip.sourceSize = size;
    clip.sourceVideoPath = recording.filename().string();
    clip.sourceIn = ProjectTime{in};
    clip.sourceOut = ProjectTime{out};
    return clip;
}

} // namespace

TEST(GifExporter, SamplesAtThePresetRateOnItsCanvasAndLoopsForever)
{
    TempDir dir;
    const auto recording = dir / "recording.mov";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=96x72:r=60:d=10", "-c:v", "libx264", "-preset",
                           "ultrafast", recording.string()}));
    const auto gif = dir / "out.gif";
    std::vector<double> reports;
    // The canvas is far larger than the 96x72 recording but has the same 4:3 shape, so the size
    // checks below can tell a GIF of canvas size from one of source size.
    const GifExportRequest request{{{recording, clipOf(recording, 0, 10, {96, 72}), {}, {}, {}, QSize(800, 600)}}, 24, gif};
    ASSERT_TRUE(exportGif(request, [] { return false; }, [&](double p) { reports.push_back(p); }));

    const auto probed = probeMovie(gif);
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->streams.size(), 1u);
    EXPECT_EQ(probed->streams[0].codecName, "gif");
    EXPECT_EQ(probed->streams[0].width, 800);
    EXPECT_EQ(probed->streams[0].height, 600);
    // Asked for 24 fps, it plays 25, whose frames last whole centiseconds.
    EXPECT_EQ(decodedVideoFrameCount(gif), 250);
    const auto durations = packetDurations(gif);
    // The count is asserted before the loop, as an empty list would pass it without a check. 250
    // frames of 4 cs make 1000 cs, the full 10 s of the recording.
    ASSERT_EQ(durations.size(), 250u);
    for (int d : durations)
        ASSERT_EQ(d, 4);
    // A count of zero is how the block says to repeat without end; -1 would mean a GIF that plays
    // once.
    EXPECT_EQ(loopCount(gif), 0);
    // The recording shows on the canvas: a test pattern has many colours, a bare background few.
    const auto pixels = decodedRgbFrame(gif, 5.0, 800, 600);
    std::set<std::uint32_t> colors;
    // Three bytes a pixel are packed into one number, so the set counts distinct colours. A frame
    // that couldn't be decoded gives none and fails the check.
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
        colors.insert(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
    EXPECT_GT(colors.size(), 50u);

    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    // The report before the last has to be at 1 within rounding, and the closing one exactly 1, so
    // a caller may compare the end with 1.0.
    EXPECT_NEAR(reports[reports.size() - 2], 1.0, 1e-9);
    EXPECT_EQ(reports.back(), 1.0);
}

TEST(GifExporter, TrimmedRangeRateAndFailures)
{
    TempDir dir;
    const auto recording = dir / "recording.mov";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=30:d=4", "-c:v", "libx264", "-preset",
                           "ultrafast", recording.string()}));
    const auto audioOnly = dir / "tone.m4a";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", audioOnly.string()}));
    const auto gif = dir / "out.gif";

    // Clock from the in point: 1 s … 3 s at 10 fps is 20 frames of 10 cs.
    ASSERT_TRUE(exportGif({{{recording, clipOf(recording, 1, 3), {}, {}, {}, QSize(80, 60)}}, 10, gif}, [] { return false; },
                          [](double) {}));
    EXPECT_EQ(decodedVideoFrameCount(gif), 20);
    for (int d : packetDurations(gif))
        ASSERT_EQ(d, 10);

    // A path without a file and a file with sound but no picture must give the same error. The
    // cancelled case uses a good recording, so the cancel alone can end it.
    const struct {
        std::string name;
        std::filesystem::path source;
        bool cancel;
        ExporterError expected;
    } failures[] = {
        {"missing recording", dir / "missing.mov", false, ExporterError::noSource()},
        {"no video track", audioOnly, false, ExporterError::noSource()},
        {"cancelled", recording, true, ExporterError::cancelled()},
    };
    for (const auto& c : failures) {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the export starts. It is written anew for each case because a cancelled export
        // removes the file.
        std::ofstream(gif) << "an earlier file";
        const auto result = exportGif({{{c.source, clipOf(c.source, 0, 4), {}, {}, {}, QSize(80, 60)}}, 0, gif},
                                      [&] { return c.cancel; }, [](double) {});
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.expected) << c.name;
        // Without a usable source the earlier file is still there; after a cancel nothing is left
        // at the destination.
        EXPECT_EQ(std::filesystem::exists(gif), !c.cancel) << c.name;
    }
}

// The size measured before an export against the file the export writes, for what a
// recording shows: a pointer moving over a still page, typing, a page scrolling, and full
// motion. A fixed rate a pixel is off by 5x and more somewhere in this range.
TEST(GifExporter, TheMeasuredSizeIsCloseToTheWrittenFile)
{
    TempDir dir;
    const struct {
        const char* name;
        std::string graph;
    } contents[] = {
        {"a pointer over a still page",
         "smptehdbars=s=320x180:r=30:d=2,drawbox=x='mod(t*150,300)':y='50+20*sin(t*3)':w=8:h=12:c=white:t=fill"},
        {"typing", "color=c=0xf0f0f0:s=320x180:r=30:d=2,drawbox=x=20:y=20:w='mod(t*30,40)*6':h=8:c=black:t=fill"},
        {"a scroll", "smptehdbars=s=320x180:r=30:d=2,scroll=v=0.01"},
        {"full motion", "testsrc2=s=320x180:r=30:d=2"},
    };
    for (const auto& c : contents) {
        SCOPED_TRACE(c.name);
        const auto recording = dir / "recording.mov";
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", c.graph, "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                               "yuv420p", recording.string()}));
        // The measurement gets an output name of its own: from the second turn on, out.gif exists
        // from the turn before, and checking that name for a stray file would prove nothing.
        GifExportRequest request{{{recording, clipOf(recording, 0, 2, {320, 180}), {}, {}, {}, QSize(320, 180)}}, 24,
                                 dir / "measure.gif"};
        const Result<double, ExporterError> measured = measuredGifBytes(request, [] { return false; });
        ASSERT_TRUE(measured) << measured.error().message();
        EXPECT_FALSE(std::filesystem::exists(request.output)) << "the measurement leaves no file";
        request.output = dir / "out.gif";
        ASSERT_TRUE(exportGif(request, [] { return false; }, [](double) {}));
        const double written = static_cast<double>(std::filesystem::file_size(request.output));
        // The estimate may be off by a factor of 1.5 either way: for a written file of 300,000
        // bytes it must lie between 200,000 and 450,000.
        EXPECT_GT(*measured, written / 1.5) << written;
        EXPECT_LT(*measured, written * 1.5) << written;
    }

    // Measuring a recording that isn't there must fail with the exporter's own error, not return a
    // size of zero.
    GifExportRequest missing{{{dir / "missing.mov", clipOf(dir / "missing.mov", 0, 3), {}, {}, {}, QSize(80, 60)}}, 24,
                             dir / "measure.gif"};
    const auto failed = measuredGifBytes(missing, [] { return false; });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), ExporterError::noSource());
}
