#include "App/AnalysisEngines.h"
#include "TestSupport/AppFixtures.h"
#include "Document/Recording/EventTrack.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <QFutureWatcher>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

Result<ZoomTrack, AutoZoomError> waitForZoom(QFuture<Result<ZoomTrack, AutoZoomError>> future)
{
    QFutureWatcher<Result<ZoomTrack, AutoZoomError>> watcher;
    QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(future);
    if (!future.isFinished()) {
        EXPECT_TRUE(finished.wait(120000));
    }
    return future.result();
}

}   // namespace

// A clip whose event track was never written (a Wayland recording) zooms on its picture;
// a clip with recorded input keeps the zooms of its clicks.
TEST(AutoZoomFallbackTest, AClipWithoutRecordedClicksFollowsItsPicture)
{
    ensureWidgetApplication();
    TempDir bundle;
    std::filesystem::create_directories(bundle / "media");
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30", "-t", "3", "-pix_fmt", "yuv420p",
                           (bundle / "media/shown.mov").string()}));
    ASSERT_TRUE(EventTrack{}.writeAtomically(bundle / "media/clicks-events.json"));

    AutoZoomConfig enabled = AutoZoomConfig{};
    enabled.isEnabled = true;
    enabled.zoomLevel = 2;
    const auto sourcesOf = [&](const std::string& movie, const std::string& events) {
        AutoZoomSources sources;
        sources.eventsFile = bundle / events;
        sources.videoFile = bundle / movie;
        sources.sourceSize = Size{320, 180};
        sources.config = enabled;
        sources.duration = ProjectTime{3};
        return sources;
    };
    const struct {
        const char* name;
        AutoZoomSources sources;
        std::optional<AutoZoomError::Code> error;
    } cases[] = {
        // The picture decides: a movie that cannot be read is the error, not the missing clicks.
        {"no clicks, no picture", sourcesOf("media/missing.mov", "media/never-written-events.json"),
         AutoZoomError::Code::pictureUnreadable},
        // The clicks decide, even without a picture: no clicks, the full frame throughout.
        {"clicks recorded", sourcesOf("media/missing.mov", "media/clicks-events.json"), std::nullopt},
        {"no clicks, a picture", sourcesOf("media/shown.mov", "media/never-written-events.json"), std::nullopt},
    };
    // A clip that names no event track at all (an imported movie) gets the engine's empty track.
    AutoZoomSources imported = sourcesOf("media/shown.mov", "unused");
    imported.eventsFile.reset();
    const auto none = waitForZoom(generateAutoZoomOrFollowThePicture(imported));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto zoom = waitForZoom(generateAutoZoomOrFollowThePicture(c.sources));
        if (c.error) {
            ASSERT_FALSE(zoom);
            EXPECT_EQ(zoom.error().code, *c.error);
            continue;
        }
        ASSERT_TRUE(zoom) << zoom.error().message();
        ASSERT_FALSE(zoom->isEmpty());
        EXPECT_EQ(zoom->keyframes().front().value, NormalizedRect::unit) << "every zoom track starts on the full frame";
    }
}
