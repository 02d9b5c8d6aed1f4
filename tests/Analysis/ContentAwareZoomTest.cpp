#include "Analysis/ContentAwareZoom.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A page of text-like dashes with one dark block: the block is what stands out.
QImage pageWithBlock(QRect block)
{
    QImage page(320, 180, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    for (int y = 8; y < 180; y += 17)
        for (int x = 8; x < 320; x += 40)
            painter.fillRect(x, y, 25, 6, QColor(150, 150, 150));
    painter.fillRect(block, Qt::black);
    return page;
}

// Ten frames a second of flat grey (nothing salient), with the given pictures shown for
// half a second each from the given seconds; `seconds` long in all.
bool makeMovie(const std::filesystem::path& folder, const std::vector<std::pair<double, QImage>>& shown, double seconds)
{
    QImage grey(320, 180, QImage::Format_RGB32);
    grey.fill(Qt::gray);
    const int frames = int(seconds * 10);
    for (int i = 0; i < frames; ++i) {
        const QImage* frame = &grey;
        for (const auto& [start, picture] : shown)
            if (i >= int(start * 10) && i < int(start * 10) + 5)
                frame = &picture;
        const auto name = folder / ("frame-" + std::to_string(1000 + i) + ".png");
        if (!frame->save(QString::fromStdString(name.string())))
            return false;
    }
    return runFfmpeg({"-framerate", "10", "-start_number", "1000", "-i", (folder / "frame-%04d.png").string(),
                      "-c:v", "libx264", "-pix_fmt", "yuv420p", (folder / "salient.mov").string()});
}

ContentAwareZoomConfig zoomedTwice()
{
    ContentAwareZoomConfig config;
    config.zoomLevel = 2;
    return config;
}

Result<KeyframeTrack<NormalizedRect>, VideoAnalysisError> zoomTrack(const std::filesystem::path& movie, double rate)
{
    ContentAwareZoom engine;
    return engine.generateKeyframes(movie, Size{320, 180}, zoomedTwice(), rate).result();
}

} // namespace

TEST(ContentAwareZoom, ZoomsTowardNewSalientRegionsForTwoSeconds)
{
    TempDir dir;
    const QImage centre = pageWithBlock({140, 70, 40, 40});
    const QImage right = pageWithBlock({270, 70, 40, 40});
    // The same region again at 3 s moved less than 0.05: it adds nothing.
    ASSERT_TRUE(makeMovie(dir.path(), {{2.0, centre}, {3.0, centre}, {4.5, right}}, 5.5));
    const auto movie = dir / "salient.mov";

    auto track = zoomTrack(movie, 2);
    ASSERT_TRUE(track) << track.error().message();
    struct Expected {
        double time;
        NormalizedRect window;
    };
    const Expected expected[] = {
        {0, NormalizedRect::unit},
        {2, {0.25, 0.25, 0.5, 0.5}},
        {4, NormalizedRect::unit},
        {4.5, {0.5, 0.25, 0.5, 0.5}},     // flush with the right edge
        {5.5, NormalizedRect::unit},      // two seconds later would be past the end
    };
    ASSERT_EQ(track->count(), std::size(expected));
    for (std::size_t i = 0; i < track->count(); ++i) {
        SCOPED_TRACE(i);
        const auto& k = track->keyframes()[i];
        EXPECT_NEAR(k.time.seconds, expected[i].time, 1e-3);
        EXPECT_NEAR(k.value.x, expected[i].window.x, 0.04);
        EXPECT_NEAR(k.value.y, expected[i].window.y, 0.04);
        EXPECT_EQ(k.value.width, expected[i].window.width);
        EXPECT_EQ(k.value.height, expected[i].window.height);
        EXPECT_EQ(k.easing, EasingCurve::spring);
    }
    EXPECT_EQ(track->keyframes()[3].value.x, 0.5);

    // Too low a rate to sample one frame: only the opening keyframe.
    auto sparse = zoomTrack(movie, 0.1);
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->keyframes(),
              (std::vector<Keyframe<NormalizedRect>>{{ProjectTime{0}, NormalizedRect::unit, EasingCurve::spring}}));
}

TEST(ContentAwareZoom, AnUnreadableMovieIsAnError)
{
    TempDir dir;
    const auto text = dir / "notes.mov";
    std::ofstream(text) << "text";
    auto result = zoomTrack(text, 2);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, VideoAnalysisError::Code::unreadable);
}
