/*
 * Works out where the timeline's rows, clip bars, markers and playhead lie, and paints them in
 * layers. make() builds a scene from the project and the view, and the caller fills in a drag, a
 * trim or the media cache before using it. Measuring, hit testing and painting all take their
 * rectangles from the same geometry functions. The still layers are painted first and the moving
 * ones over them, and draggingClipID decides which of the two passes draws the lifted clip and the
 * markers.
 */
#include "UI/Timeline/TimelineScene.h"

#include "Document/Project.h"
#include "Document/TimeMap.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Timeline/ClipBar.h"
#include "UI/Timeline/TimelineEdits.h"
#include "Thumbnails/ClipMediaCache.h"
#include "UI/Timeline/TrackLook.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>

using namespace TimelineGeometry;

namespace {

// The desktop's purple, behind the keyframe symbols.
const QColor kMarkerPurple(175, 82, 222);

// Symbols are drawn once per look and reused: a long timeline draws hundreds.
QPixmap cachedSymbol(std::string_view name, double size, const QColor& color, double devicePixelRatio)
{
    // The key holds everything that changes the pixels. Leaving out the pixel ratio, for one,
    // would show a symbol made for a ratio of 1 blurred on a screen with a ratio of 2.
    const QString key = QStringLiteral("timeline/%1/%2/%3/%4")
                            .arg(QLatin1String(name.data(), static_cast<qsizetype>(name.size())))
                            .arg(size)
                            .arg(color.rgba())
                            .arg(devicePixelRatio);
    QPixmap found;
    // QPixmapCache may drop entries when it is full, so a symbol drawn before can be missing again
    // and is then simply redrawn.
    if (!QPixmapCache::find(key, &found)) {
        found = Symbols::pixmap(name, size, color, devicePixelRatio);
        QPixmapCache::insert(key, found);
    }
    return found;
}

double devicePixelRatio(const QPainter& painter)
{
    // A painter that is not active has no device; it counts as an ordinary screen with a ratio of
    // 1.
    return painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
}

QColor atOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

void paintRowBackgrounds(QPainter& painter, const TimelineScene& scene)
{
    for (std::size_t i = 0; i < scene.tracks.size(); ++i) {
        QPainterPath row;
        row.addRoundedRect(QRectF(4, trackY(scene.tracks, i), scene.width() - 8, scene.tracks[i].height), 4, 4);
        painter.fillPath(row, atOpacity(trackTint(scene.tracks[i].kind), 0.05));
    }
}

// The travel of the edge being trimmed, in seconds, in a box beside that edge.
struct TrimTip {
    QFont font;
    QString text;
    QRectF rect;
};
TrimTip trimTip(const TimelineScene& scene, const QRectF& bar)
{
    TrimTip tip{systemFont(TextRole::caption2, FontDesign::monospaced, QFont::Bold),
                TimelineEdits::trimTooltip(scene.trimOffsetX, scene.pixelsPerSecond), {}};
    // The box follows the text's size, with 6 pixels at each side and 3 above and below: a text of
    // 30 by 12 gets a box of 42 by 18.
    const QSizeF text = QFontMetricsF(tip.font).size(Qt::TextSingleLine, tip.text);
    const QSizeF box(text.width() + 12, text.height() + 6);
    const double x = scene.trimmingLeftEdge ? bar.left() - 30 : bar.right() + 6;
    tip.rect = QRectF(QPointF(x, bar.center().y() - 4 - box.height() / 2), box);
    return tip;
}

// One clip's element: its bar in the row's look and, while an edge is trimmed, that edge's
// handle and travel.
void paintClipElement(QPainter& painter, const TimelineScene& scene, const Clip& clip, const QRectF& bar)
{
    // The clip's track index goes through clipRow before it picks a row, as the rows shown are
    // what the scene holds.
    const Timeline::TrackKind kind = scene.tracks[clipRow(clip.trackIndex, scene.tracks.size())].kind;
    paintClipBar(painter, bar, clip, kind, scene.selectedClipID == clip.id,
                 scene.media != nullptr ? scene.media->media(clip.id) : nullptr);

    if (scene.trimmingClipID != clip.id)
        return;
    // The edge being trimmed: its handle with three grip marks, and the travel beside it.
    const QRectF handle = trimHandleRect(bar, scene.trimmingLeftEdge);
    painter.fillRect(handle, atOpacity(Brand::primary(), 0.6));
    // The marks are 3 pixels wide, 1 high and 3 apart, so their middles lie at -3, 0 and 3 from
    // the handle's centre.
    for (int mark = -1; mark <= 1; ++mark) {
        QPainterPath grip;
        grip.addRoundedRect(QRectF(handle.center().x() - 1.5, handle.center().y() - 0.5 + mark * 3, 3, 1), 0.5, 0.5);
        painter.fillPath(grip, whiteAt(0.8));
    }
    const TrimTip tip = trimTip(scene, bar);
    QPainterPath back;
    back.addRoundedRect(tip.rect, 4, 4);
    painter.fillPath(back, atOpacity(Brand::surface(), 0.95));
    painter.setFont(tip.font);
    painter.drawText(tip.rect, Qt::AlignCenter, tip.text);
}

// A clip being moved: 5 % larger around its centre, with a shadow, where the pointer has it.
void paintLiftedClipBar(QPainter& painter, const TimelineScene& scene, const Clip& clip)
{
    // The drag offset is added to the rectangle itself, so the shadow, the bar and the centre used
    // for scaling all move with the pointer.
    const QRectF bar = clipBarRect(clip, scene.tracks, scene.pixelsPerSecond).translated(scene.dragOffset);
    QPainterPath shadow;
    // The shadow is 2 pixels wider at each side, starts 2 below the bar's top and ends 6 below its
    // bottom. It is drawn before the scaling and keeps its size.
    shadow.addRoundedRect(bar.adjusted(-2, 2, 2, 6), 10, 10);
    painter.fillPath(shadow, QColor(0, 0, 0, 70));
    painter.save();
    // Scaling works from the origin, so the bar's centre is moved there first and back afterwards.
    // A bar 100 wide then grows by 2.5 at each side instead of sliding away to the right.
    painter.translate(bar.center());
    painter.scale(1.05, 1.05);
    painter.translate(-bar.center());
    paintClipElement(painter, scene, clip, bar);
    painter.restore();
}

void paintMarker(QPainter& painter, const KeyframeMarker& marker)
{
    const QRectF disc = keyframeMarkerRect(marker);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kMarkerPurple);
    painter.drawEllipse(disc);
    const double glyph = 9;
    // Half the glyph's size is taken off both ways because drawPixmap places the top left corner,
    // not the middle.
    painter.drawPixmap(QPointF(marker.centre.x() - glyph / 2, marker.centre.y() - glyph / 2),
                       cachedSymbol(marker.fullFrame ? "rectangle" : "rectangle.dashed", glyph, whiteAt(0.8),
                                    devicePixelRatio(painter)));
}

void paintPlayheadLine(QPainter& painter, double x, double height)
{
    // A soft glow stands in for the line's shadow.
    painter.fillRect(QRectF(x - 3, 0, 6, height), atOpacity(Brand::destructive(), 0.12));
    painter.fillRect(QRectF(x - 1.75, 0, 3.5, height), atOpacity(Brand::destructive(), 0.2));
    painter.fillRect(playheadLine(x, height), Brand::destructive());
}

void paintPlayheadHandle(QPainter& painter, double x)
{
    const QPolygonF outline = playheadHandleOutline(x);
    painter.setPen(Qt::NoPen);
    painter.setBrush(atOpacity(Brand::destructive(), 0.25));
    // The same outline one pixel lower, painted first, shows as a soft shadow under the handle.
    painter.drawPolygon(outline.translated(0, 1));
    painter.setBrush(Brand::destructive());
    QPen edge(whiteAt(0.85), 0.75, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    edge.setMiterLimit(10);
    painter.setPen(edge);
    painter.drawPolygon(outline);
}

} // namespace

TimelineScene TimelineScene::make(const Project* project, double pixelsPerSecond, double playheadTime,
                                  std::optional<Uuid> selectedClipID)
{
    // The values follow the order of the struct's fields, so a field added among them must be
    // added here too. The drag, trim and media fields keep their defaults until the caller sets
    // them.
    return {project, displayedTracks(project), pixelsPerSecond, playheadTime, std::move(selectedClipID)};
}

std::span<const Clip> TimelineScene::clips() const
{
    if (project == nullptr)
        return {};
    // The span points into the project's own clips and copies nothing: it must not outlive the
    // project or be used after clips were added or removed.
    return project->timeline.clips;
}

double TimelineScene::width() const
{
    // Without a project the content covers 10 seconds.
    return contentWidth(project != nullptr ? project->timeline.duration().seconds : 10, pixelsPerSecond);
}

double TimelineScene::height() const { return contentHeight(tracks); }

std::vector<ClipBarPlace> TimelineScene::clipBars() const
{
    std::vector<ClipBarPlace> bars;
    for (const Clip& clip : clips())
        bars.push_back({clip.id, clipBarRect(clip, tracks, pixelsPerSecond)});
    return bars;
}

std::vector<ClipBarPlace> TimelineScene::coveredStretches() const
{
    return project == nullptr ? std::vector<ClipBarPlace>{} : coveredStretches(project->timeline, tracks, pixelsPerSecond);
}

std::vector<ClipBarPlace> TimelineScene::coveredStretches(const Timeline& timeline, const std::vector<Timeline::Track>& tracks,
                                                          double pixelsPerSecond)
{
    std::vector<ClipBarPlace> stretches;
    if (tracks.empty())
        return stretches;
    // A cover names its clip by the index in this timeline's clips, so the time map and the lookup
    // below must use the same timeline.
    for (const TimeMapCover& cover : timeMap(timeline).covers) {
        const QRectF bar = clipBarRect(timeline.clips[cover.clipIndex], tracks, pixelsPerSecond);
        // Time gives the stretch its left and width, the bar gives it the rest. A cover from 2 s
        // lasting 1.5 s at 50 pixels per second starts at x 100 and is 75 wide.
        const QRectF stretch(cover.timelineStart * pixelsPerSecond, bar.top(), cover.duration * pixelsPerSecond,
                             bar.height());
        // Clipping to the bar keeps the veil from being painted over the row beside it.
        stretches.push_back({cover.clipID, stretch.intersected(bar)});
    }
    return stretches;
}

std::vector<KeyframeMarker> TimelineScene::markers() const { return keyframeMarkers(clips(), tracks, pixelsPerSecond); }

TimelineHit TimelineScene::hitTest(QPointF point) const
{
    return TimelineGeometry::hitTest(point, playheadX(), height(), markers(), clipBars());
}

QRectF clipElementArea(const TimelineScene& scene, const Clip& clip)
{
    // This is the bar's place in the project, without the drag offset, since the still layers do
    // not draw the lifted clip.
    const QRectF bar = clipBarRect(clip, scene.tracks, scene.pixelsPerSecond);
    // The bar's border and the antialiased edges reach a pixel further.
    QRectF area = bar.adjusted(-2, -2, 2, 2);
    if (scene.trimmingClipID == clip.id)
        area |= trimTip(scene, bar).rect.adjusted(-2, -2, 2, 2);
    // A span over this one clip gives its markers alone, without going through the whole
    // timeline's.
    for (const KeyframeMarker& marker : keyframeMarkers(std::span<const Clip>(&clip, 1), scene.tracks, scene.pixelsPerSecond))
        area |= keyframeMarkerRect(marker).adjusted(-2, -2, 2, 2);
    return area;
}

QString keyframeMarkerDescription(const KeyframeMarker& marker)
{
    // Both texts go into one arg call, which fills the places in a single pass, so a percent sign
    // in the first text is not taken for a place of the second.
    return localizedText("timeline.keyframe.a11y")
        .arg(formatSeconds(marker.keyTime),
             localizedText(marker.fullFrame ? "timeline.keyframe.full" : "timeline.keyframe.zoomed"));
}

void paintTimelineContent(QPainter& painter, const TimelineScene& scene, const QRectF& exposed)
{
    paintStillLayers(painter, scene, exposed);
    paintMovingLayers(painter, scene, exposed);
}

void paintStillLayers(QPainter& painter, const TimelineScene& scene, const QRectF& exposed)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintRowBackgrounds(painter, scene);
    bool skippedLifted = false;
    for (const Clip& clip : scene.clips()) {
        // Only the first clip with the dragged id is left out. paintMovingLayers lifts the first
        // match as well, so each clip is still painted once.
        if (scene.draggingClipID == clip.id && !skippedLifted) {
            skippedLifted = true;
            continue;
        }
        const QRectF bar = clipBarRect(clip, scene.tracks, scene.pixelsPerSecond);
        // Room for the trim travel drawn beside a trimmed bar.
        if (bar.adjusted(-40, 0, 80, 0).intersects(exposed))
            paintClipElement(painter, scene, clip, bar);
    }
    // What the file does not show of a clip: veiled and hatched.
    for (const ClipBarPlace& covered : scene.coveredStretches()) {
        // The covers are worked out from the project, where a dragged clip still lies at its old
        // place; its veil would stay behind on an empty row.
        if (!covered.rect.intersects(exposed) || scene.draggingClipID == covered.clipID)
            continue;
        painter.fillRect(covered.rect, QColor(0, 0, 0, 150));
        painter.fillRect(covered.rect, QBrush(whiteAt(0.25), Qt::BDiagPattern));
    }
    // The markers lie over a lifted clip: with one, they move up to the moving layers.
    if (!scene.draggingClipID) {
        for (const KeyframeMarker& marker : scene.markers()) {
            if (keyframeMarkerRect(marker).intersects(exposed))
                paintMarker(painter, marker);
        }
    }
    painter.restore();
}

void paintMovingLayers(QPainter& painter, const TimelineScene& scene, const QRectF& exposed)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (scene.draggingClipID) {
        const std::span<const Clip> clips = scene.clips();
        // The id may no longer be in the project. Then nothing is lifted, but the markers are
        // still painted here, because the still layers leave them out whenever an id is set.
        const auto lifted = std::find_if(clips.begin(), clips.end(), [&](const Clip& clip) { return clip.id == *scene.draggingClipID; });
        if (lifted != clips.end())
            paintLiftedClipBar(painter, scene, *lifted);
        // These markers come from the project's clips, so they keep their places while the lifted
        // clip moves beneath them.
        for (const KeyframeMarker& marker : scene.markers()) {
            if (keyframeMarkerRect(marker).intersects(exposed))
                paintMarker(painter, marker);
        }
    }
    const double x = scene.playheadX();
    // The test band reaches 8 pixels to each side of the playhead, more than the 3 of the line's
    // glow, so that the wider handle has room too.
    if (exposed.intersects(QRectF(x - 8, 0, 16, scene.height()))) {
        paintPlayheadLine(painter, x, scene.height());
        paintPlayheadHandle(painter, x);
    }
    painter.restore();
}

void paintAboveContent(QPainter& painter, const TimelineScene& scene)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const KeyframeMarker& marker : scene.markers()) {
        // Markers that lie wholly inside the content are left to the content's own paint; the rest
        // show their upper part in the ruler.
        if (keyframeMarkerRect(marker).top() < 0)
            paintMarker(painter, marker);
    }
    paintPlayheadHandle(painter, scene.playheadX());
    painter.restore();
}
