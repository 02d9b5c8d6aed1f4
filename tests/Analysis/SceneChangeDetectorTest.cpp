/*
 * Checks scene change detection at two levels: the pure functions for threshold, confidence and
 * image difference, and then whole runs of detect() on small movies made with ffmpeg. A cut is
 * reported when the difference between pictures exceeds the threshold that the sensitivity gives,
 * and the same difference sets its confidence. The last test separates a file that cannot be read,
 * an error, from one without pictures, an empty result.
 */
#include "Analysis/SceneChangeDetector.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

QImage filled(QColor color)
{
    QImage image(32, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

} // namespace

TEST(SceneChangeDetector, ThresholdConfidenceAndDifference)
{
    const std::pair<double, double> thresholds[] = {{0.5, 0.09}, {1, 0.03}, {0, 0.15}, {1.5, -0.03}};
    for (const auto& [sensitivity, expected] : thresholds)
        EXPECT_NEAR(SceneChangeDetector::threshold(sensitivity), expected, 1e-12) << sensitivity;
    EXPECT_LE(SceneChangeDetector::threshold(1.25), 1e-12);

    // These points fit difference / 0.3 capped at 1, so 0.12 gives 0.4 and 0.3 is already full
    // confidence.
    const std::pair<double, double> confidences[] = {{1, 1}, {0.12, 0.4}, {0.3, 1}, {0, 0}};
    for (const auto& [difference, expected] : confidences)
        EXPECT_NEAR(SceneChangeDetector::confidence(difference), expected, 1e-12) << difference;

    EXPECT_EQ(SceneChangeDetector::difference(filled(Qt::black), filled(Qt::white)), 1.0);
    EXPECT_EQ(SceneChangeDetector::difference(filled(Qt::red), filled(Qt::red)), 0.0);
    // Only red changes, by all of its range: a third. Alpha is ignored.
    EXPECT_NEAR(SceneChangeDetector::difference(filled(Qt::black), filled(Qt::red)), 1.0 / 3.0, 1e-12);
}

TEST(SceneChangeDetector, ReportsCutsAboveTheThreshold)
{
    TempDir dir;
    const auto movie = dir / "cuts.mov";
    // Black, white, mid grey, then a grey 31 levels lighter (a difference of about 0.12).
    ASSERT_TRUE(makeColorMovie(movie.string(), {"black", "white", "0x808080", "0x9F9F9F"}, "320x180"));

    struct Case {
        const char* name;
        double sensitivity;
        std::vector<double> times;
        std::vector<double> confidences;
    };
    // The last cut differs by 31/255, about 0.12. That is over the threshold of 0.09 at
    // sensitivity 0.5 but under 0.15 at sensitivity 0, so it drops out of the second case. Its
    // confidence is about 0.12 / 0.3 = 0.4.
    const Case cases[] = {
        {"sensitive: every cut", 0.5, {1, 2, 3}, {1, 1, 0.4}},
        {"insensitive: the strong cuts only", 0, {1, 2}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneChangeDetector detector;
        auto changes = detector.detect(movie, c.sensitivity, 2).result();
        ASSERT_TRUE(changes) << changes.error().message();
        ASSERT_EQ(changes->size(), c.times.size());
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            EXPECT_EQ((*changes)[i].time, ProjectTime{c.times[i]});
            EXPECT_NEAR((*changes)[i].confidence, c.confidences[i], 0.05);
        }
    }
}

TEST(SceneChangeDetector, OnlyAnUnreadableMovieIsAnError)
{
    TempDir dir;
    const auto text = dir / "notes.mov";
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // closed before the detector opens the file.
    std::ofstream(text) << "text";
    SceneChangeDetector detector;
    auto unreadable = detector.detect(text, 0.5, 2).result();
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().code, VideoAnalysisError::Code::unreadable);

    // Nothing to decode is no change at all.
    const auto audio = dir / "tone.wav";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=duration=2", audio.string()}));
    auto none = detector.detect(audio, 0.5, 2).result();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}
