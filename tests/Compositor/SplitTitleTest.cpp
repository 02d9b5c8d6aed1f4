#include "Compositor/Compositor.h"
#include "TestSupport/GuiApplication.h"
#include "Document/ClipEdits.h"
#include "Document/NewTextOverlay.h"
#include "Document/Recording/CursorTrack.h"
#include "Document/TimeMap.h"
#include "Document/Timeline.h"
#include "Platform/Image/Image.h"

#include <gtest/gtest.h>

namespace {

// The number of pixels that differ between two frames of one size.
int titlePixelsApart(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return count;
}

} // namespace

// A title card added to the right half of a split recording is on screen while that half
// plays: in the composed frame at the middle of what the half shows.
TEST(SplitTitle, TheRightHalfOfASplitShowsItsNewTitle)
{
    ensureGuiApplication();
    Timeline timeline;
    Clip whole;
    whole.id = Uuid::random();
    whole.name = "rec";
    whole.sourceVideoPath = "media/rec.mov";
    whole.sourceOut = ProjectTime{20};
    whole.sourceSize = Size{320, 180};
    timeline.add(whole);
    const Uuid rightID = Uuid::random();
    ClipEdits::splitClip(timeline, whole.id, 10, rightID);
    ASSERT_NE(timeline.clip(rightID), nullptr);
    Clip right = *timeline.clip(rightID);
    ASSERT_EQ(right.sourceIn.seconds, 10);

    right.textOverlays.push_back(newTextOverlay(overlayPlacement(right, kNewTextOverlaySeconds), "Chapter two",
                                                TextStyle::titleCard(), TextOverlay::Position::middleCenter));
    const TimeRange shown = right.textOverlays.back().timeRange;
    EXPECT_GE(shown.start.seconds, right.sourceIn.seconds);
    EXPECT_LE(shown.end().seconds, right.sourceOut.seconds);

    const Image recording = Image::filled(QSize(320, 180), PremultipliedColor::fromStraight(0.1, 0.3, 0.6, 1));
    Compositor compositor(QSizeF(320, 180));
    Clip untitled = right;
    untitled.textOverlays.clear();
    // Well into the title's range, past its fade.
    const ProjectTime middle = right.sourceTime(ProjectTime{right.timelineStart.seconds + right.timelineDuration().seconds / 2});
    const QImage titled = compositor.composeFrame(recording, right, middle, CursorTrack{}).qimage();
    const QImage plain = compositor.composeFrame(recording, untitled, middle, CursorTrack{}).qimage();
    EXPECT_GT(titlePixelsApart(titled, plain), 1000) << "the title is drawn";
    const ProjectTime before{right.sourceIn.seconds + 0.5};
    EXPECT_EQ(titlePixelsApart(compositor.composeFrame(recording, right, before, CursorTrack{}).qimage(),
                              compositor.composeFrame(recording, untitled, before, CursorTrack{}).qimage()),
              0)
        << "and only while it lasts";
}
