/*
 * Tests the way from audio to waveform picture: samples are reduced to one peak per bucket, scaled
 * to the loudest, drawn as a mirrored shape and saved as PNG. The steps are checked one by one,
 * the drawing with made-up peaks, and then generate() as a whole with its cache. Tones of known
 * level make the expected peaks simple quotients. Having nothing to read and failing to read are
 * told apart: the first gives an empty list, the second an error.
 */
#include "Thumbnails/WaveformGenerator.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// 8 kHz mono float WAV from an ffmpeg expression of t.
bool makeTone(const fs::path& path, const std::string& expression, const std::string& seconds)
{
    // Callers escape the commas inside an expression with a backslash, because ffmpeg would
    // otherwise end the filter there. Float samples keep very low levels such as 0.00005 from
    // being rounded to 16-bit steps.
    return runFfmpeg({"-f", "lavfi", "-i", "aevalsrc=" + expression + ":s=8000:d=" + seconds, "-c:a", "pcm_f32le",
                      path.string()});
}

long peakMemoryKilobytes()
{
    // Linux gives ru_maxrss in kilobytes. It is the highest use so far and does not fall when
    // memory is freed, so two calls differ by the growth of the peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(WaveformGenerator, BucketsEverySampleIncludingTheTail)
{
    struct Case {
        const char* name;
        std::vector<float> samples;
        int buckets;
        std::vector<float> expected;
    };
    // Bucket i begins at i * samples / buckets, rounded down: 7 samples in 3 buckets split at 2
    // and 4, so the last bucket takes three samples and finds 0.9. With more buckets than samples,
    // each sample gets its own and the rest stay 0. Peaks are absolute values, and this overload
    // does not scale them.
    const Case cases[] = {
        {"two buckets; the fifth sample counts", {0.1f, -0.5f, 0.2f, 0.9f, -0.3f}, 2, {0.5f, 0.9f}},
        {"more buckets than samples", {0.1f, -0.5f, 0.2f, 0.9f, -0.3f}, 8, {0.1f, 0.5f, 0.2f, 0.9f, 0.3f, 0, 0, 0}},
        {"a loud tail is not dropped", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, -0.9f}, 3, {0.2f, 0.4f, 0.9f}},
        {"uneven buckets spread the remainder", {1, 0, 0, 2, 0, 3, 0, 0, 4, 0}, 4, {1, 2, 3, 4}},
        {"no samples", {}, 4, {}},
        {"no buckets", {0.5f}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WaveformGenerator::peaks(c.samples, c.buckets), c.expected);
    }
}

TEST(WaveformGenerator, PeaksOfAKnownToneScaledToTheLoudest)
{
    TempDir dir;
    // 1 s at 0.4, 1 s at 0.2, then 50 samples at 0.8: 16050 samples, not a multiple of 64.
    const auto tone = dir / "tone.wav";
    ASSERT_TRUE(makeTone(tone, "if(lt(t\\,1)\\,0.4\\,if(lt(t\\,2)\\,0.2\\,0.8))*sin(2*PI*440*t)", "2.00625"));
    auto peaks = WaveformGenerator::peaks(tone, 64).result();
    ASSERT_TRUE(peaks) << peaks.error().description();
    ASSERT_EQ(peaks->size(), 64u);
    // A bucket holds about 250.8 of the 16050 samples, so the change at sample 8000 falls in
    // bucket 31 and the tail from 16000 in bucket 63. Buckets 31 and 32 are left out as the
    // border. Elsewhere 0.4 / 0.8 gives 0.5 and 0.2 / 0.8 gives 0.25.
    for (std::size_t i = 0; i < 64; ++i) {
        SCOPED_TRACE(i);
        if (i < 31) {
            EXPECT_NEAR((*peaks)[i], 0.5, 0.02);
        } else if (i > 32 && i < 63) {
            EXPECT_NEAR((*peaks)[i], 0.25, 0.02);
        }
    }
    EXPECT_FLOAT_EQ((*peaks)[63], 1.0f) << "the tail is the loudest part";

    // A track at 0.00005 is too quiet to be scaled.
    const auto quiet = dir / "quiet.wav";
    ASSERT_TRUE(makeTone(quiet, "0.00005*sin(2*PI*440*t)", "1"));
    auto quietPeaks = WaveformGenerator::peaks(quiet, 8).result();
    ASSERT_TRUE(quietPeaks);
    ASSERT_EQ(quietPeaks->size(), 8u);
    for (float peak : *quietPeaks)
        EXPECT_NEAR(peak, 0.00005, 0.000005);
}

TEST(WaveformGenerator, APartAloneLandsInTheBucketsOfTheWholeScaledToItsLoudest)
{
    TempDir dir;
    // 1 s at 0.4, 1 s at 0.2, 2 s at 0.8: 64 buckets of 1/16 s.
    const auto tone = dir / "tone.wav";
    ASSERT_TRUE(makeTone(tone, "if(lt(t\\,1)\\,0.4\\,if(lt(t\\,2)\\,0.2\\,0.8))*sin(2*PI*440*t)", "4"));
    struct Case {
        const char* name;
        double from;
        double to;
        std::vector<std::pair<std::size_t, float>> buckets;   // bucket, peak
    };
    // Bucket 24 starts at 1.5 s and bucket 32 at 2 s. In the second case the loudest level is 0.8,
    // so the 0.2 stretch reads 0.25. In the first, 0.4 is the loudest within the part and becomes
    // 1, although the track gets louder later. The last part ends at 9 s, past the 4 s track.
    const Case cases[] = {
        {"the start, scaled to its own loudest", 0, 0.5, {{0, 1.0f}, {7, 1.0f}}},
        {"across a change of level", 1.5, 2.5, {{24, 0.25f}, {31, 0.25f}, {32, 1.0f}, {39, 1.0f}}},
        {"the end", 3.5, 9, {{56, 1.0f}, {63, 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto peaks = WaveformGenerator::readPeaksBetween(tone, 64, c.from, c.to);
        ASSERT_TRUE(peaks) << peaks.error().description();
        ASSERT_EQ(peaks->size(), 64u);
        for (const auto& [bucket, peak] : c.buckets)
            EXPECT_NEAR((*peaks)[bucket], peak, 0.02) << bucket;
        // Nothing outside the part, one bucket of slack at each edge.
        const auto first = static_cast<std::size_t>(c.from * 16);
        const auto last = static_cast<std::size_t>(std::min(c.to, 4.0) * 16);
        for (std::size_t i = 0; i < 64; ++i) {
            // The 1 is added to i because first is unsigned and 0 in the first case, where first -
            // 1 would wrap around.
            if (i + 1 < first || i > last + 1) {
                EXPECT_EQ((*peaks)[i], 0.0f) << i;
            }
        }
    }
    // A part wholly past the end is no error: there is a result, but it holds no buckets instead
    // of 64 zeros.
    auto outside = WaveformGenerator::readPeaksBetween(tone, 64, 5, 6);
    ASSERT_TRUE(outside);
    EXPECT_TRUE(outside->empty());
}

TEST(WaveformGenerator, ReadsNothingWithoutAudioAndFailsOnAnUnreadableFile)
{
    TempDir dir;
    const auto silentMovie = dir / "video.mov";
    ASSERT_TRUE(makeColorMovie(silentMovie.string(), {"red"}));
    auto none = WaveformGenerator::peaks(silentMovie, 64).result();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    // A movie without audio is a success for peaks() but not for generate(), which has nothing to
    // draw.
    EXPECT_FALSE(WaveformGenerator::generate(silentMovie, dir / "video.png", 64, Qt::white).result());

    const auto text = dir / "notes.m4a";
    std::ofstream(text) << "text";
    auto failed = WaveformGenerator::peaks(text, 64).result();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().file, text.string());
    EXPECT_FALSE(WaveformGenerator::generate(text, dir / "notes.png", 64, Qt::white).result());
    EXPECT_FALSE(WaveformGenerator::generate(dir / "missing.wav", dir / "missing.png", 64, Qt::white).result());
    EXPECT_FALSE(fs::exists(dir / "notes.png"));
}

TEST(WaveformGenerator, DrawsAMirroredEnvelopeFadingDownward)
{
    const std::vector<float> full(100, 1.0f);
    auto image = WaveformGenerator::renderWaveform(full, QSizeF(100, 96), QColor(255, 0, 0));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(100, 96));
    EXPECT_EQ(image->format(), QImage::Format_RGBA8888_Premultiplied);
    // A peak of 1 stops one pixel short of the top and the bottom edge.
    EXPECT_EQ(qAlpha(image->pixel(50, 0)), 0);
    EXPECT_EQ(qAlpha(image->pixel(50, 95)), 0);
    const QColor top = image->pixelColor(50, 1);
    const QColor bottom = image->pixelColor(50, 94);
    EXPECT_NEAR(top.alphaF(), 0.92, 0.02);
    EXPECT_NEAR(bottom.alphaF(), 0.3, 0.02);
    EXPECT_EQ(top.red(), 255);
    EXPECT_EQ(top.green(), 0);

    // 100 peaks on 50 pixels keep a step of one pixel: the loud second half lies past the edge.
    std::vector<float> quietThenLoud(100, 0.0f);
    std::fill(quietThenLoud.begin() + 50, quietThenLoud.end(), 1.0f);
    auto cut = WaveformGenerator::renderWaveform(quietThenLoud, QSizeF(50, 96), Qt::red);
    ASSERT_TRUE(cut);
    // Squeezed to half a pixel each, the loud peaks would begin at x = 25 and colour these pixels.
    EXPECT_EQ(qAlpha(cut->pixel(25, 10)), 0);
    EXPECT_EQ(qAlpha(cut->pixel(25, 85)), 0);

    EXPECT_FALSE(WaveformGenerator::renderWaveform({}, QSizeF(100, 96), Qt::red));
    EXPECT_FALSE(WaveformGenerator::renderWaveform(full, QSizeF(0, 96), Qt::red));
    EXPECT_FALSE(WaveformGenerator::renderWaveform(full, QSizeF(100, -1), Qt::red));
}

TEST(WaveformGenerator, WritesAndReusesThePicture)
{
    TempDir dir;
    const auto tone = dir / "tone.wav";
    ASSERT_TRUE(makeTone(tone, "0.5*sin(2*PI*440*t)", "1"));
    const auto picture = dir / "waveforms" / "clip.png";

    // At least 8 buckets, one pixel each, renderHeight high.
    EXPECT_EQ(WaveformGenerator::generate(tone, picture, 3, Qt::white).result(), picture);
    const QImage image(QString::fromStdString(picture.string()), "PNG");
    EXPECT_EQ(image.size(), QSize(8, WaveformGenerator::renderHeight));

    const auto sourceTime = fs::last_write_time(tone);
    fs::last_write_time(picture, sourceTime);
    EXPECT_TRUE(WaveformGenerator::isCacheFresh(tone, picture)) << "equal dates are fresh";
    // Asks for 200 buckets and still gets the picture of 8: freshness goes by the dates alone, not
    // by the width asked for.
    EXPECT_EQ(WaveformGenerator::generate(tone, picture, 200, Qt::white).result(), picture);
    EXPECT_EQ(QImage(QString::fromStdString(picture.string())).width(), 8) << "a fresh picture is reused";

    fs::last_write_time(picture, sourceTime - 1s);
    EXPECT_FALSE(WaveformGenerator::isCacheFresh(tone, picture));
    EXPECT_EQ(WaveformGenerator::generate(tone, picture, 200, Qt::white).result(), picture);
    EXPECT_EQ(QImage(QString::fromStdString(picture.string())).width(), 200) << "a stale picture is redrawn";
    EXPECT_FALSE(WaveformGenerator::isCacheFresh(tone, dir / "none.png"));
    EXPECT_FALSE(WaveformGenerator::isCacheFresh(dir / "none.wav", picture));
}

TEST(WaveformGenerator, AnHourOfAudioIsReadInBoundedMemory)
{
    TempDir dir;
    const auto hour = dir / "hour.wav";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "3600", "-c:a", "pcm_s16le",
                           hour.string()}));
    // Taken right before the read, so that memory used in preparing the test does not count as
    // growth.
    const long before = peakMemoryKilobytes();
    auto peaks = WaveformGenerator::peaks(hour, 1024).result();
    const long grown = peakMemoryKilobytes() - before;
    ASSERT_TRUE(peaks);
    ASSERT_EQ(peaks->size(), 1024u);
    // Silence has no loudest peak to divide by, so the buckets must stay exactly 0.
    EXPECT_EQ(*std::max_element(peaks->begin(), peaks->end()), 0.0f);
    // The whole track as floats would be 28.8 million samples, 115 MB.
    EXPECT_LT(grown, 16 * 1024) << "peak memory grew by " << grown << " kB";
}
