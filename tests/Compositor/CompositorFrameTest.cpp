#include "Compositor/Compositor.h"

#include "Document/Recording/CursorTrack.h"
#include "Document/Clip.h"

#include <gtest/gtest.h>

TEST(CompositorFrame, ClipLooksAreReadAtTheFrameTime)
{
    Clip clip;
    clip.sourceVideoPath = "media/clip.mov";
    clip.sourceSize = Size{1920, 1080};
    clip.zoomTrack = KeyframeTrack<NormalizedRect>(
        {Keyframe<NormalizedRect>{ProjectTime{0}, NormalizedRect{0, 0, 1, 1}, EasingCurve{}},
         Keyframe<NormalizedRect>{ProjectTime{2}, NormalizedRect{0.5, 0.5, 0.5, 0.5}, EasingCurve{}}});
    CursorTrack cursor;
    cursor.samples = {CursorSample{ProjectTime{0}, 100, 200, 0}, CursorSample{ProjectTime{4}, 500, 600, 0}};
    const FrameLook look = Compositor::lookOf(clip, ProjectTime{2}, cursor);
    EXPECT_TRUE(look.hasRecording);
    EXPECT_EQ(look.sourceSize, QSizeF(1920, 1080));
    EXPECT_EQ(look.zoom, QRectF(0.5, 0.5, 0.5, 0.5));
    ASSERT_TRUE(look.cursor.has_value());
    EXPECT_EQ(*look.cursor, QPointF(300, 400));
    EXPECT_EQ(Compositor::lookOf(clip, ProjectTime{2}, CursorTrack{}).cursor, std::nullopt);
    clip.sourceVideoPath.clear();
    EXPECT_FALSE(Compositor::lookOf(clip, ProjectTime{0}, cursor).hasRecording);
    // A zoom track without keyframes frames the whole recording.
    clip.zoomTrack = KeyframeTrack<NormalizedRect>();
    EXPECT_EQ(Compositor::lookOf(clip, ProjectTime{1}, cursor).zoom, QRectF(0, 0, 1, 1));
}
