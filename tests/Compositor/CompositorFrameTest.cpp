/*
 * Checks how a clip becomes a frame. Compositor::lookOf reads the clip and its cursor track at one
 * time into a FrameLook, showsRecordingAsIs decides from clip, look and frame size whether the
 * recording's pixels stay untouched, and composeFrame draws the whole frame. The tests take these
 * steps in turn and end by comparing a reused compositor with fresh ones. The last test changes
 * the shared thread count of ImageThreads and has to put it back.
 */
#include "Compositor/Compositor.h"

#include "Document/Recording/CursorTrack.h"
#include "Document/Clip.h"
#include "TestSupport/EveryLayerClip.h"
#include "Platform/Image/Generators.h"
#include "Platform/Image/ParallelRows.h"

#include "TestSupport/GuiApplication.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

TEST(CompositorFrame, ClipLooksAreReadAtTheFrameTime)
{
    Clip clip;
    clip.sourceVideoPath = "media/clip.mov";
    clip.sourceSize = Size{1920, 1080};
    // The look is read exactly at the second keyframe, so the expected zoom does not depend on the
    // easing between the two.
    clip.zoomTrack = KeyframeTrack<NormalizedRect>(
        {Keyframe<NormalizedRect>{ProjectTime{0}, NormalizedRect{0, 0, 1, 1}, EasingCurve{}},
         Keyframe<NormalizedRect>{ProjectTime{2}, NormalizedRect{0.5, 0.5, 0.5, 0.5}, EasingCurve{}}});
    CursorTrack cursor;
    // Second 2 is halfway between the samples at 0 and 4, so the pointer is expected at ((100 +
    // 500) / 2, (200 + 600) / 2) = (300, 400).
    cursor.samples = {CursorSample{ProjectTime{0}, 100, 200, 0}, CursorSample{ProjectTime{4}, 500, 600, 0}};
    const FrameLook look = Compositor::lookOf(clip, ProjectTime{2}, cursor);
    EXPECT_TRUE(look.hasRecording);
    EXPECT_EQ(look.sourceSize, QSizeF(1920, 1080));
    EXPECT_EQ(look.zoom, QRectF(0.5, 0.5, 0.5, 0.5));
    ASSERT_TRUE(look.cursor.has_value());
    EXPECT_EQ(*look.cursor, QPointF(300, 400));
    // Without samples there is no pointer at all, rather than one at the origin.
    EXPECT_EQ(Compositor::lookOf(clip, ProjectTime{2}, CursorTrack{}).cursor, std::nullopt);
    // Only the path is cleared; the source size stays set, so the path alone decides whether there
    // is a recording.
    clip.sourceVideoPath.clear();
    EXPECT_FALSE(Compositor::lookOf(clip, ProjectTime{0}, cursor).hasRecording);
    // A zoom track without keyframes frames the whole recording.
    clip.zoomTrack = KeyframeTrack<NormalizedRect>();
    EXPECT_EQ(Compositor::lookOf(clip, ProjectTime{1}, cursor).zoom, QRectF(0, 0, 1, 1));
}

// A frame shows the recording as it is only when it is laid over exactly the whole canvas
// with nothing over it but sprites (the pointer, its spotlight, the rings, captions,
// annotations, keystrokes): every layer that changes the recording's own pixels anywhere
// else makes it composed.
TEST(CompositorFrame, AFrameShowsTheRecordingAsItIsOnlyUnderSpritesAlone)
{
    const QSize canvas(320, 180);
    // A donor clip: the cases below copy single layers out of it, so each one tests its layer
    // apart from the others.
    Clip every;
    addEveryLayer(every, 2);
    struct Case {
        const char* name;
        std::function<void(Clip&)> change;
        bool asIs;
        // Cases that leave this out get a frame of the canvas size; only the one about another
        // size sets it.
        QSize frame = QSize(320, 180);
    };
    TextOverlay later = every.textOverlays.front();
    // The looks are taken at second 1, before this range begins, so the text is part of the clip
    // but not of the frame.
    later.timeRange = TimeRange::fromStartEnd(ProjectTime{1.5}, ProjectTime{2});
    const Case cases[] = {
        {"as recorded", [](Clip&) {}, true},
        {"the pointer, its spotlight and rings", [](Clip& c) { c.cursor.spotlight = SpotlightStyle::subtle(); }, true},
        {"a background hidden under it", [&](Clip& c) { c.background = every.background; }, true},
        {"a text shown later", [&](Clip& c) { c.textOverlays = {later}; }, true},
        {"captions", [&](Clip& c) { c.captions = every.captions; }, true},
        {"annotations", [&](Clip& c) { c.annotations = every.annotations; }, true},
        {"keystrokes", [](Clip& c) { c.showKeystrokes = true; }, true},
        {"a frame of another size", [](Clip&) {}, false, QSize(640, 360)},
        {"padding", [](Clip& c) { c.frame.paddingFraction = 0.1; }, false},
        {"round corners", [](Clip& c) { c.frame.cornerRadius = 12; }, false},
        {"a window bar", [&](Clip& c) { c.frame.chrome = every.frame.chrome; }, false},
        {"a tilt", [](Clip& c) { c.frame.perspective = PerspectiveStyle{true, 0.4, 0.2, 0.35}; }, false},
        {"a zoom", [](Clip& c) {
             // The keyframe lies at 0 and the look is read at 1, so a zoom set before the frame
             // must still count for it.
             c.zoomTrack.insert(Keyframe<NormalizedRect>{ProjectTime{0}, NormalizedRect{0.1, 0.1, 0.5, 0.5}, EasingCurve::linear});
         }, false},
        {"a grade", [](Clip& c) { c.colorGrade.exposure = 0.3; }, false},
        {"an animation", [&](Clip& c) { c.animations = every.animations; }, false},
        {"motion blur", [&](Clip& c) { c.motionBlur = every.motionBlur; }, false},
        {"film grain", [&](Clip& c) { c.filmLook = every.filmLook; }, false},
        {"a vignette", [](Clip& c) { c.dynamicVignette.isEnabled = true; }, false},
        {"depth of field", [](Clip& c) { c.depthOfField.isEnabled = true; }, false},
        {"a spotlight on the frame", [](Clip& c) { c.spotlight.isEnabled = true; }, false},
        {"fringes", [](Clip& c) { c.chromaticAberration.isEnabled = true; }, false},
        {"a text shown now", [&](Clip& c) { c.textOverlays = every.textOverlays; }, false},
        {"a picture shown now", [](Clip& c) {
             ImageOverlay picture;
             // Second 1 falls inside this range, and being shown then is enough to make the frame
             // composed.
             picture.timeRange = TimeRange::fromStartEnd(ProjectTime{0}, ProjectTime{2});
             c.imageOverlays = {picture};
         }, false},
        {"no recording", [](Clip& c) { c.sourceVideoPath.clear(); }, false},
    };
    Compositor compositor{QSizeF(canvas)};
    for (const Case& c : cases) {
        // A new clip for each case keeps one change from leaking into the next. Its recording has
        // the size of the canvas, so before the change it covers the canvas exactly.
        Clip clip;
        clip.sourceVideoPath = "media/clip.mov";
        clip.sourceSize = Size{320, 180};
        clip.cursor = CursorStyle::standard();
        c.change(clip);
        // Taken after the change, because the look is read from the clip: a cleared path or a new
        // zoom would otherwise be missed.
        const FrameLook look = Compositor::lookOf(clip, ProjectTime{1}, CursorTrack{});
        EXPECT_EQ(compositor.showsRecordingAsIs(clip, look, c.frame), c.asIs) << c.name;
    }
    // An odd canvas cannot take the planes' two-by-two blocks.
    Clip clip;
    clip.sourceVideoPath = "media/clip.mov";
    // Recording, canvas and frame all have the same size, so only the odd sides are left as a
    // reason to refuse.
    clip.sourceSize = Size{321, 181};
    EXPECT_FALSE(Compositor{QSizeF(321, 181)}.showsRecordingAsIs(clip, Compositor::lookOf(clip, ProjectTime{1}, {}),
                                                                 QSize(321, 181)));
}

TEST(CompositorFrame, TheZoomOfTheFrameBeforeComesFromTheTrack)
{
    Clip clip;
    clip.zoomTrack = KeyframeTrack<NormalizedRect>(
        {Keyframe<NormalizedRect>{ProjectTime{0}, NormalizedRect{0, 0, 1, 1}, EasingCurve::linear},
         Keyframe<NormalizedRect>{ProjectTime{1}, NormalizedRect{0.5, 0.5, 0.5, 0.5}, EasingCurve::linear}});
    EXPECT_EQ(Compositor::lookOf(clip, ProjectTime{0}, {}).previousZoom, std::nullopt) << "the first frame";
    const FrameLook look = Compositor::lookOf(clip, ProjectTime{0.5}, {});
    ASSERT_TRUE(look.previousZoom.has_value());
    // The frame before lies 1 / 60 second earlier, here at about 0.4833, whatever frame was really
    // composed last.
    const FrameLook before = Compositor::lookOf(clip, ProjectTime{0.5 - 1.0 / 60}, {});
    EXPECT_EQ(*look.previousZoom, before.zoom);
    // Both second 3 and the frame before it lie past the last keyframe at 1, so the previous zoom
    // is still given and equals the current one.
    EXPECT_EQ(Compositor::lookOf(clip, ProjectTime{3}, {}).previousZoom, QRectF(0.5, 0.5, 0.5, 0.5)) << "held";
}

// Every look layer with a zoom that moves (motion blur, fringes): a frame composed after any
// others, in any order, is the frame a fresh compositor makes, on one thread and on all.
TEST(CompositorFrame, AFrameDoesNotDependOnTheFramesComposedBeforeIt)
{
    // Qt needs a QGuiApplication before it can use fonts, and the layers added below include text.
    ensureGuiApplication();
    // Two pixels larger each way than the recording, so the frame cannot simply be the recording
    // as it is.
    const QSize canvas(322, 182);
    Clip clip;
    clip.sourceVideoPath = "media/clip.mov";
    clip.sourceSize = Size{320, 180};
    // Comes before the settings below, so that their zoom track and effects are the ones that
    // stand.
    addEveryLayer(clip, 2);
    // The zoom moves through all of the two seconds, so at each time tested after 0 it differs
    // from that of the frame before, which the fringes depend on.
    clip.zoomTrack = KeyframeTrack<NormalizedRect>(
        {Keyframe<NormalizedRect>{ProjectTime{0}, NormalizedRect{0, 0, 1, 1}, EasingCurve::linear},
         Keyframe<NormalizedRect>{ProjectTime{2}, NormalizedRect{0.2, 0.3, 0.5, 0.5}, EasingCurve::linear}});
    clip.chromaticAberration = ChromaticAberrationConfig::standard();
    clip.chromaticAberration.isEnabled = true;
    clip.depthOfField.isEnabled = true;
    clip.dynamicVignette.isEnabled = true;
    const auto [cursor, events] = everyLayerTracks(2);
    // Noise gives neighbouring pixels different values, so even a small shift or a stale area
    // shows up in the comparison.
    const Image source = Generators::noise(QSize(320, 180), 7);
    // The times jump forwards and backwards, and 1.0 comes twice with others between, so anything
    // wrongly kept from another time would show. At 0 there is no frame before.
    const std::vector<double> times{0, 1.0, 0.25, 1.0 / 60, 1.75, 1.0, 0.5};
    for (const int threads : {1, 0}) {
        SCOPED_TRACE(threads == 1 ? "one thread" : "every thread");
        ImageThreads::setThreadCount(threads);
        // Lives through all the times, while its rival below is built anew for each one and can
        // carry nothing over.
        Compositor inTurn{QSizeF(canvas)};
        for (const double seconds : times) {
            SCOPED_TRACE(seconds);
            const Image after = inTurn.composeFrame(source, clip, ProjectTime{seconds}, cursor, events);
            Compositor fresh{QSizeF(canvas)};
            // QImage compares contents here, not buffer addresses, so two separately made frames
            // can be equal.
            EXPECT_EQ(after.qimage(), fresh.composeFrame(source, clip, ProjectTime{seconds}, cursor, events).qimage());
        }
    }
    // The count outlives this test, so it goes back to every thread. The loops use only EXPECT
    // checks, which do not return early, so a mismatch still reaches this line.
    ImageThreads::setThreadCount(0);
}
