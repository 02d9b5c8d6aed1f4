/*
 * Paints the same timeline twice, straight from a scene and through the cache, and expects equal
 * pixels while counting how often the cache remade its image. View gathers what a scene is made
 * from together with the exposed and visible parts; the tests change it and paint again. The first
 * test runs its changes one upon another on a single cache, so their order matters, while the last
 * gives each change a fresh view and cache to see which region was painted anew. The test between
 * them follows the area the image covers as the view scrolls.
 */
#include "UI/Timeline/TimelinePaintCache.h"

#include "TestSupport/ProjectSamples.h"
#include "TestSupport/WidgetApplication.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr QSize kCanvas{900, 240};

KeyframeTrack<NormalizedRect> threeZoomKeys()
{
    // Full frame, zoomed in, full frame again, with the keys in rising order of time.
    return KeyframeTrack<NormalizedRect>({{ProjectTime{0.5}, NormalizedRect::unit, {}},
                                          {ProjectTime{1.5}, NormalizedRect{0.2, 0.2, 0.5, 0.5}, {}},
                                          {ProjectTime{2.5}, NormalizedRect::unit, {}}});
}

// Three rows, five clips (two overlapping on the first row), zoom keys on two of them.
Project timelineProject()
{
    Project project = sampleProject("Paint");
    // Runs from 0.5 to 3.5 s on the first row.
    Clip intro = sampleClip("Intro", 0.5, 0, 3);
    intro.zoomTrack = threeZoomKeys();
    // Runs from 2.5 to 5.5 s and so lies over the last second of Intro.
    Clip middle = sampleClip("Middle", 2.5, 1, 4, 1, 0);
    Clip voice = sampleClip("Voice", 1, 0, 5, 2, 1);
    // Without a picture this is a clip of sound alone.
    voice.sourceVideoPath.clear();
    voice.sourceAudioPath = "media/voice.m4a";
    Clip music = sampleClip("Music", 0, 0, 8, 1, 2);
    // Runs from 6 to 9 s on the first row, above the last two seconds of Music, which ends at 8 s.
    Clip outro = sampleClip("Outro", 6, 2, 5, 1, 0);
    outro.zoomTrack = threeZoomKeys();
    // The tests address clips by their place in this list, so a new one belongs at the end, and
    // even there it changes which clip pop_back() removes.
    project.timeline.clips = {intro, middle, voice, music, outro};
    return project;
}

// What the view paints: the project, the zoom, the playhead and the selection, with a clip
// lifted or an edge trimmed when asked.
struct View {
    Project project = timelineProject();
    // When false the scene is made from a null project, as when none is open.
    bool hasProject = true;
    double pixelsPerSecond = 80;
    double playheadTime = 2;
    std::optional<Uuid> selected;
    std::optional<Uuid> dragging;
    QPointF dragOffset;
    std::optional<Uuid> trimming;
    bool trimmingLeftEdge = true;
    double trimOffsetX = 0;
    // The part to paint now; both painting helpers clip to it.
    QRect exposed{QPoint(0, 0), kCanvas};
    // The part of the content on screen, around which the cache lays its image. It can be larger
    // than the exposed part.
    QRect visible{QPoint(0, 0), kCanvas};

    // The scene is made from a pointer to this view's own project, so it is used only while the
    // view lives and stays unchanged.
    TimelineScene scene() const
    {
        TimelineScene made = TimelineScene::make(hasProject ? &project : nullptr, pixelsPerSecond, playheadTime, selected);
        made.draggingClipID = dragging;
        made.dragOffset = dragOffset;
        made.trimmingClipID = trimming;
        made.trimmingLeftEdge = trimmingLeftEdge;
        made.trimOffsetX = trimOffsetX;
        return made;
    }
};

QImage blank()
{
    QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without the fill, two equal paintings could differ
    // outside the clip.
    image.fill(Qt::transparent);
    return image;
}

// The exposed part painted straight, and through the cache.
QImage paintedDirectly(const View& view)
{
    QImage image = blank();
    QPainter painter(&image);
    // Keeps everything outside the exposed part blank, so whole images can be compared.
    painter.setClipRect(view.exposed);
    paintTimelineContent(painter, view.scene(), QRectF(view.exposed));
    return image;
}

// The painter is set up just as in paintedDirectly, so a difference can come only from the cache.
QImage paintedThrough(TimelinePaintCache& cache, const View& view)
{
    QImage image = blank();
    QPainter painter(&image);
    painter.setClipRect(view.exposed);
    cache.paint(painter, view.scene(), view.exposed, view.visible);
    return image;
}

struct ChangeCase {
    const char* name;
    std::function<void(View&)> change;
    // Whether the cache must remake its image for this change or can paint from the one it has.
    bool remakesImage;
    bool changesPicture = true;   // false: only the part painted changes
};

} // namespace

TEST(TimelinePaintCache, AfterEveryChangeTheNextPaintShowsWhatAStraightPaintShows)
{
    ensureDarkWidgetApplication();
    const auto clipID = [](const View& view, std::size_t i) { return view.project.timeline.clips.at(i).id; };
    // Each change works on the view the earlier ones left: "the trim travels on" needs the trim
    // begun before it, and after the clip is removed only indexes 0 to 3 remain.
    const ChangeCase cases[] = {
        {"the playhead moves", [](View& v) { v.playheadTime = 4.25; }, false},
        {"a clip is selected", [&](View& v) { v.selected = clipID(v, 1); }, true},
        {"the selection moves to another clip", [&](View& v) { v.selected = clipID(v, 3); }, true},
        {"a clip moves later", [](View& v) { v.project.timeline.clips[1].timelineStart = ProjectTime{4}; }, true},
        {"a clip moves to another row", [](View& v) { v.project.timeline.clips[0].trackIndex = 1; }, true},
        {"a clip is renamed", [](View& v) { v.project.timeline.clips[3].name = "Theme tune"; }, true},
        {"a clip's zoom keys go", [](View& v) { v.project.timeline.clips[0].zoomTrack = KeyframeTrack<NormalizedRect>(); }, true},
        {"a row grows", [](View& v) { v.project.timeline.tracks[1].height += 30; }, true},
        {"a clip is removed", [](View& v) { v.project.timeline.clips.pop_back(); }, true},
        {"zoom in", [](View& v) { v.pixelsPerSecond = 100; }, true},
        {"zoom out", [](View& v) { v.pixelsPerSecond = 64; }, true},
        {"an edge is trimmed", [&](View& v) { v.trimming = clipID(v, 1); v.trimOffsetX = 12; }, true},
        {"the trim travels on", [](View& v) { v.trimOffsetX = 30; }, true},
        {"the other edge", [](View& v) { v.trimmingLeftEdge = false; }, true},
        {"the trim ends", [](View& v) { v.trimming.reset(); v.trimOffsetX = 0; }, true},
        {"a clip is lifted", [&](View& v) { v.dragging = clipID(v, 0); v.dragOffset = QPointF(6, 3); }, true},
        {"the lifted clip follows the pointer", [](View& v) { v.dragOffset = QPointF(140, 50); }, false},
        {"the playhead moves under the lifted clip", [](View& v) { v.playheadTime = 1; }, false},
        {"the clip is put down", [](View& v) { v.dragging.reset(); v.dragOffset = {}; }, true},
        {"a repaint of a strip only", [](View& v) { v.exposed = QRect(150, 0, 18, kCanvas.height()); }, false, false},
        {"a scroll inside the margin", [](View& v) { v.visible = QRect(200, 0, 600, kCanvas.height()); v.exposed = v.visible; }, false, false},
        {"the project closes", [](View& v) { v.hasProject = false; }, true},
    };
    View view;
    view.visible = QRect(0, 0, 600, kCanvas.height());
    view.exposed = view.visible;
    TimelinePaintCache cache;
    // Fills the cache, so the rebuilds counted below belong to the changes alone.
    ASSERT_EQ(paintedThrough(cache, view), paintedDirectly(view)) << "the first paint";
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy from before the change; painted straight, it is the picture a stale cache would
        // give.
        View unchanged = view;
        const int rebuilds = cache.rebuilds();
        c.change(view);
        // A stale image would show the scene before the change, over the part painted now.
        unchanged.exposed = view.exposed;
        unchanged.visible = view.visible;
        const QImage after = paintedDirectly(view);
        // Proves that the change can be seen at all. Without this, a cache that ignored it would
        // pass the next check.
        EXPECT_EQ(after != paintedDirectly(unchanged), c.changesPicture);
        EXPECT_EQ(paintedThrough(cache, view), after);
        // Exactly one remake or none: two for a single change would fail as well.
        EXPECT_EQ(cache.rebuilds() - rebuilds, c.remakesImage ? 1 : 0);
    }
}

TEST(TimelinePaintCache, TheImageCoversTheViewWithAMarginAndIsRemadeOutsideIt)
{
    ensureDarkWidgetApplication();
    Project project = timelineProject();
    // At 80 pixels a second the far clip ends at x 5200, which leaves room to scroll well beyond
    // the first image.
    project.timeline.clips.push_back(sampleClip("Far", 60, 0, 5, 1, 1));   // a content of 65 s
    View view;
    view.project = project;
    view.visible = QRect(2000, 0, 600, 200);
    view.exposed = view.visible;
    TimelinePaintCache cache;
    const TimelineScene scene = view.scene();
    // As wide as the content, because the cache paints in content coordinates and the views here
    // lie far beyond the 900 pixels of kCanvas.
    QImage wide(QSize(static_cast<int>(scene.width()), kCanvas.height()), QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::transparent);
    const auto paintWide = [&](const View& v) {
        QPainter painter(&wide);
        cache.paint(painter, v.scene(), v.exposed, v.visible);
    };
    paintWide(view);
    // Half a view each way, cut to the content (its height is less than the view's margin).
    EXPECT_EQ(cache.area(), QRect(1700, 0, 1200, static_cast<int>(std::ceil(scene.height()))));
    EXPECT_EQ(cache.rebuilds(), 1);

    view.visible = QRect(2250, 0, 600, 200);   // scrolled 250 pixels: the new strip is inside
    // Only the strip that scrolled in. It ends at 2850, short of the image's right edge at 2900.
    view.exposed = QRect(2600, 0, 250, 200);
    paintWide(view);
    EXPECT_EQ(cache.rebuilds(), 1);

    view.visible = QRect(4700, 0, 600, 200);   // scrolled far: a fresh image around the new view
    view.exposed = view.visible;
    paintWide(view);
    EXPECT_EQ(cache.rebuilds(), 2);
    // The view's left edge less the margin of 300.
    EXPECT_EQ(cache.area().left(), 4400);

    // What is shown there is what a straight paint shows.
    QImage straight(wide.size(), QImage::Format_ARGB32_Premultiplied);
    straight.fill(Qt::transparent);
    {
        QPainter painter(&straight);
        painter.setClipRect(view.exposed);
        paintTimelineContent(painter, view.scene(), QRectF(view.exposed));
    }
    // Only the last exposed part is compared; elsewhere `wide` still holds the earlier paints.
    EXPECT_EQ(wide.copy(view.exposed), straight.copy(view.exposed));
}

TEST(TimelinePaintCache, AnEditPaintsAfreshOnlyWhereItsClipsWereAndAre)
{
    ensureDarkWidgetApplication();
    // none keeps the image as it is, part paints some of it anew, and whole makes all of it again.
    enum class Repaint { none, part, whole };
    struct PartCase {
        const char* name;
        std::function<void(View&)> change;
        Repaint repaint;
        std::vector<std::size_t> covered;   // clips whose places before and after are painted afresh
        std::vector<std::size_t> spared;    // clips whose bars are not
        bool everyMarker = false;           // and every keyframe marker is
    };
    // Intro (0) and Middle (1) overlap on the first row, Outro (4) follows them; Voice (2) on
    // the second row, Music (3) on the third. Intro and Outro have zoom keys.
    const PartCase cases[] = {
        {"a clip moves along its row", [](View& v) { v.project.timeline.clips[2].timelineStart = ProjectTime{6}; },
         Repaint::part, {2}, {0, 3}},
        // Music, on the third row, is veiled where Outro covers it: the veil follows.
        {"a clip moves off part of a clip on a lower row", [](View& v) { v.project.timeline.clips[4].timelineStart = ProjectTime{6.5}; },
         Repaint::part, {4}, {0, 2}},
        {"a clip is selected", [](View& v) { v.selected = v.project.timeline.clips[4].id; }, Repaint::part, {4}, {0, 2, 3}},
        {"a clip's zoom keys go", [](View& v) { v.project.timeline.clips[0].zoomTrack = KeyframeTrack<NormalizedRect>(); },
         Repaint::part, {0}, {2, 3, 4}},
        {"an edge is trimmed", [](View& v) { v.trimming = v.project.timeline.clips[4].id; v.trimmingLeftEdge = false; v.trimOffsetX = 40; },
         Repaint::part, {4}, {0, 2, 3}},
        {"a clip is lifted", [](View& v) { v.dragging = v.project.timeline.clips[2].id; }, Repaint::part, {2}, {3}, true},
        {"a row is muted", [](View& v) { v.project.timeline.tracks[1].muted = true; }, Repaint::none, {}, {}},
        {"a row grows", [](View& v) { v.project.timeline.tracks[1].height += 30; }, Repaint::whole, {}, {}},
        {"zoom in", [](View& v) { v.pixelsPerSecond = 100; }, Repaint::whole, {}, {}},
        {"two overlapping clips swap places in the list",
         [](View& v) { std::swap(v.project.timeline.clips[0], v.project.timeline.clips[1]); }, Repaint::whole, {}, {}},
    };
    // Where a clip's bar and its markers lie in a view.
    const auto place = [](const View& v, std::size_t clip) {
        // Gathers one clip's bar and its keyframe markers into a region. toAlignedRect rounds
        // outwards, so a pixel touched only in part belongs to it too.
        const TimelineScene scene = v.scene();
        const Clip& shown = v.project.timeline.clips.at(clip);
        QRegion at(TimelineGeometry::clipBarRect(shown, scene.tracks, scene.pixelsPerSecond).toAlignedRect());
        for (const auto& marker : TimelineGeometry::keyframeMarkers(std::span<const Clip>(&shown, 1), scene.tracks, scene.pixelsPerSecond))
            at += TimelineGeometry::keyframeMarkerRect(marker).toAlignedRect();
        return at;
    };
    for (const PartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view and cache for each case, so a region painted anew can only come from the
        // change under test.
        View view;
        TimelinePaintCache cache;
        // The first paint makes the whole image and must be over before the counts are read.
        ASSERT_EQ(paintedThrough(cache, view), paintedDirectly(view));
        const View before = view;
        c.change(view);
        const int rebuilds = cache.rebuilds();
        const int wholeRebuilds = cache.wholeRebuilds();
        EXPECT_EQ(paintedThrough(cache, view), paintedDirectly(view));
        // rebuilds() counts a partial remake as well as a whole one; wholeRebuilds() below counts
        // only the latter.
        EXPECT_EQ(cache.rebuilds() - rebuilds, c.repaint == Repaint::none ? 0 : 1);
        EXPECT_EQ(cache.wholeRebuilds() - wholeRebuilds, c.repaint == Repaint::whole ? 1 : 0);
        if (c.repaint != Repaint::part)
            continue;
        for (const std::size_t clip : c.covered) {
            // Nothing may be left when the repainted region is taken away. The old place counts
            // too, since a moved clip must vanish from there.
            EXPECT_TRUE((place(before, clip) + place(view, clip)).subtracted(cache.lastRepainted()).isEmpty())
                << view.project.timeline.clips[clip].name;
        }
        // The spared clips stand where they stood before, so one place is enough to test.
        for (const std::size_t clip : c.spared)
            EXPECT_FALSE(cache.lastRepainted().intersects(place(view, clip))) << view.project.timeline.clips[clip].name;
        if (c.everyMarker) {
            for (const auto& marker : before.scene().markers())
                EXPECT_TRUE(QRegion(TimelineGeometry::keyframeMarkerRect(marker).toAlignedRect()).subtracted(cache.lastRepainted()).isEmpty());
        }
    }
}
