/*
 * Paints a clip's bar on the timeline and computes the geometry behind it. paintClipBar takes the
 * part heights from clipBarLayout, draws tint, filmstrip, waveform, shade, labels and speed curve
 * inside the rounded shape, and strokes the border last. The pictures cover the whole source, so
 * framesInRange and waveformRange first pick the part between the clip's in and out points.
 * Symbols and labels are kept in QPixmapCache under string keys, so whatever changes their look
 * must be part of the key.
 */
#include "UI/Timeline/ClipBar.h"

#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Timeline/TimelineGeometry.h"
#include "UI/Timeline/TrackLook.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// The colours are tied to the edges of this area, so the rectangle filled with the gradient has to
// be the same one.
QLinearGradient topToBottom(const QRectF& area, const QColor& top, const QColor& bottom)
{
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

// Symbols are drawn once per look: a long timeline shows hundreds of bars.
QPixmap barSymbol(std::string_view name, double size, double devicePixelRatio)
{
    // The colour is fixed below and so needs no place in the key. The pixel ratio does, or a
    // screen of another density would reuse a pixmap of the wrong resolution.
    const QString key = QStringLiteral("clipbar/%1/%2/%3")
                            .arg(QLatin1String(name.data(), static_cast<qsizetype>(name.size())))
                            .arg(size)
                            .arg(devicePixelRatio);
    QPixmap found;
    if (!QPixmapCache::find(key, &found)) {
        found = Symbols::pixmap(name, size, whiteAt(0.95), devicePixelRatio);
        QPixmapCache::insert(key, found);
    }
    return found;
}

// Each frame fills its cell, cropped to keep its proportions.
// The frames of the source that fall in the clip's range (taken at the middles of equal
// slices of the source, as the strip is made); the nearest one when none does.
std::vector<QImage> framesInRange(const ClipMedia& media, const Clip& clip)
{
    const std::vector<QImage>& all = media.thumbnails;
    const double duration = media.sourceDuration;
    // Without a known length the frames have no source times, and a single frame leaves nothing to
    // choose. The negated test also catches a NaN length.
    if (!(duration > 0) || all.size() < 2)
        return all;
    // For 10 s and 5 frames a slice is 9.95 / 5 = 1.99 s, so the frames stand at 0.995, 2.985,
    // 4.975, 6.965 and 8.955 s; a clip from 3 s to 7 s shows the third and fourth. The lower bound
    // keeps the slice above 0 for a very short source.
    const double usable = std::max(duration - 0.05, 0.05);
    const double slice = usable / static_cast<double>(all.size());
    const double from = clip.sourceIn.seconds;
    const double to = clip.sourceOut.seconds;
    std::vector<QImage> shown;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const double at = slice * (static_cast<double>(i) + 0.5);
        // The out point is excluded, so two clips cut at one source time do not both show a frame
        // that lies exactly there.
        if (at >= from && at < to)
            shown.push_back(all[i]);
    }
    if (shown.empty()) {
        // Solves the formula for a frame's time for its index, at the middle of the range. With
        // slices of 1.99 s, a clip from 3.2 s to 3.6 s gives 3.4 / 1.99 - 0.5 = 1.21, hence index
        // 1. The clamp keeps a middle beyond either end on a real frame.
        const double middle = (from + to) / 2 / slice - 0.5;
        const auto nearest = static_cast<std::size_t>(std::clamp(std::round(middle), 0.0, static_cast<double>(all.size() - 1)));
        shown.push_back(all[nearest]);
    }
    return shown;
}

// The part of the whole-source waveform picture under the clip's range.
QRectF waveformRange(const ClipMedia& media, const Clip& clip)
{
    // The waveform must be present here; paintClipBar calls this only when hasWaveform is true.
    const QImage& picture = *media.waveform;
    const double duration = media.sourceDuration;
    const QRectF whole(0, 0, picture.width(), picture.height());
    if (!(duration > 0))
        return whole;
    // The end is clamped from the start upwards, so a reversed range becomes empty and falls back
    // to the whole picture instead of a negative width. From 5 s to 15 s of a 20 s source, an
    // 800-pixel picture gives x 200 and width 400.
    const double from = std::clamp(clip.sourceIn.seconds / duration, 0.0, 1.0);
    const double to = std::clamp(clip.sourceOut.seconds / duration, from, 1.0);
    if (!(to > from))
        return whole;
    return QRectF(from * picture.width(), 0, (to - from) * picture.width(), picture.height());
}

// Splits the row into equal cells, one for each frame. The division needs at least one frame:
// paintClipBar calls this only when there are thumbnails, and framesInRange then returns one or
// more.
void paintFilmstrip(QPainter& painter, const QRectF& row, const std::vector<QImage>& frames)
{
    const double cell = row.width() / static_cast<double>(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const QRectF target(row.left() + cell * static_cast<double>(i), row.top(), cell, row.height());
        const QImage& frame = frames[i];
        // A null frame has no size to divide by; its cell keeps the bar's tint.
        if (frame.isNull())
            continue;
        // The larger ratio makes the frame cover the cell, and the excess is cut equally from both
        // sides. A 160 × 90 frame in a 60 × 60 cell has scale 0.667, so the middle 90 × 90 pixels
        // are shown, starting at x 35.
        const double scale = std::max(target.width() / frame.width(), target.height() / frame.height());
        const QSizeF shown(target.width() / scale, target.height() / scale);
        const QRectF source(QPointF((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2), shown);
        painter.drawImage(target, frame, source);
    }
}

// The label row over its own soft shadow, so it stays readable over bright frames: drawn once
// per text, size and look and reused, since the timeline repaints while the playhead moves.
QPixmap shadowedLabel(const QSizeF& size, double ratio, const QString& key,
                      const std::function<void(QPainter&, const QRectF&)>& draw)
{
    // A hit returns without calling draw, so the key has to name everything that draw depends on.
    QPixmap found;
    if (QPixmapCache::find(key, &found))
        return found;
    constexpr double margin = 4;   // room for the shadow's spread
    // The layer is sized in device pixels: a 100 × 40 label at ratio 2 gives 108 × 48 times 2, or
    // 216 × 96. Callers place the result 4 units further left and up to make up for the margin.
    QImage layer((QSizeF(size.width() + 2 * margin, size.height() + 2 * margin) * ratio).toSize(),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The inner block ends this painter before the layer is read for its shadow.
        QPainter onLayer(&layer);
        onLayer.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        draw(onLayer, QRectF(QPointF(margin, margin), size));
    }
    // softShadow counts in device pixels, so the radius grows with the ratio and the blur looks
    // equally wide on each screen.
    QImage shadowed = softShadow(layer, 1.5 * ratio, 0.6);
    // The shadow comes back with a ratio of 1, so the layer is set to 1 as well and the two are
    // joined pixel on pixel. The real ratio goes on the finished picture.
    layer.setDevicePixelRatio(1);
    {
        QPainter over(&shadowed);
        over.drawImage(0, 0, layer);
    }
    shadowed.setDevicePixelRatio(ratio);
    found = QPixmap::fromImage(shadowed);
    QPixmapCache::insert(key, found);
    return found;
}

// Draws in the bar's own coordinates after moving the origin to its corner, as speedRampPoints
// returns them. A clip without a usable ramp gets neither curve nor reference line.
void paintSpeedRamp(QPainter& painter, const QRectF& bar, const Clip& clip, const QColor& tint)
{
    const std::vector<QPointF> points = speedRampPoints(clip, bar.width(), bar.height());
    if (points.empty())
        return;
    painter.save();
    painter.translate(bar.topLeft());
    QPen reference(whiteAt(0.1), 0.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    reference.setDashPattern({3 / 0.5, 3 / 0.5});   // in pen widths
    painter.setPen(reference);
    // This is the height of speed 1 on the curve's scale, 1 - 0.75 / 3.75 = 0.8, and has to change
    // together with speedRampPoints.
    painter.drawLine(QPointF(0, 0.8 * bar.height()), QPointF(bar.width(), 0.8 * bar.height()));
    QPainterPath curve;
    curve.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        curve.lineTo(points[i]);
    // The fill works on a closed copy, while the stroke uses the open curve, so no line is drawn
    // down the sides or along the bottom.
    QPainterPath area = curve;
    area.lineTo(bar.width(), bar.height());
    area.lineTo(0, bar.height());
    area.closeSubpath();
    painter.fillPath(area, withAlpha(tint, 0.12));
    painter.strokePath(curve, QPen(withAlpha(tint, 0.6), 1.5));
    painter.restore();
}

} // namespace

// Blurs in two passes with one kernel, along the rows and then down the columns, which gives a
// two-dimensional Gaussian for 2 * reach + 1 samples per pixel and pass instead of the square of
// that.
QImage softShadow(const QImage& layer, double radius, double opacity)
{
    // The conversion guarantees 32-bit pixels, which the reads through QRgb pointers below rely
    // on.
    const QImage source = layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = source.width();
    const int h = source.height();
    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    if (w == 0 || h == 0)
        return shadow;
    // Three radii hold nearly all of a Gaussian's weight: radius 1.5 gives a reach of 5 and 11
    // weights. The radius must be above 0, since the weights divide by its square.
    const int reach = std::max(1, static_cast<int>(std::ceil(3 * radius)));
    std::vector<double> kernel(2 * static_cast<std::size_t>(reach) + 1);
    double sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[static_cast<std::size_t>(i + reach)] = std::exp(-0.5 * i * i / (radius * radius));
    // With weights that add up to 1, the inside of a large opaque area keeps its full alpha.
    for (double& weight : kernel)
        weight /= sum;
    // Alpha only, blurred across then down.
    std::vector<double> alpha(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[static_cast<std::size_t>(y) * w + x] = qAlpha(line[x]) / 255.0;
    }
    // The accessor maps a line and a position to one alpha value, so the same loop serves rows and
    // columns. A line is collected in run before it is written back, because writing in place
    // would feed blurred values into the next sums.
    auto blur = [&](int count, int lines, auto at) {
        std::vector<double> run(static_cast<std::size_t>(count));
        for (int line = 0; line < lines; ++line) {
            for (int i = 0; i < count; ++i) {
                double total = 0;
                for (int k = -reach; k <= reach; ++k) {
                    const int j = i + k;
                    // Positions outside the picture count as transparent, so the shadow also thins
                    // out towards the picture's borders.
                    if (j >= 0 && j < count)
                        total += kernel[static_cast<std::size_t>(k + reach)] * at(line, j);
                }
                run[static_cast<std::size_t>(i)] = total;
            }
            for (int i = 0; i < count; ++i)
                at(line, i) = run[static_cast<std::size_t>(i)];
        }
    };
    blur(w, h, [&](int y, int x) -> double& { return alpha[static_cast<std::size_t>(y) * w + x]; });
    // Works on the result of the first pass; width and height change places because the lines are
    // now columns.
    blur(h, w, [&](int x, int y) -> double& { return alpha[static_cast<std::size_t>(y) * w + x]; });
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        // Black stays black when multiplied by alpha, so these values are already valid
        // premultiplied pixels.
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(0, 0, 0, std::clamp(static_cast<int>(std::lround(alpha[static_cast<std::size_t>(y) * w + x] * opacity * 255)), 0, 255));
    }
    return shadow;
}

ClipBarLayout clipBarLayout(const Clip& clip, double pixelsPerSecond, double rowHeight, bool hasThumbnails, bool hasWaveform)
{
    ClipBarLayout layout;
    // Half a second at 20 pixels per second would be 10 pixels wide and is raised to the minimum
    // of 60.
    layout.width = std::max(clip.timelineDuration().seconds * pixelsPerSecond, TimelineMetrics::minClipWidth);
    if (!clip.isAudioOnly()) {
        // The split waits for the waveform itself, not just for a sound path, so the filmstrip
        // fills the bar until the picture is there. A row of 60 is then split into 36 and 24.
        const double share = clip.sourceAudioPath && hasWaveform ? 0.6 : 1.0;
        if (hasThumbnails)
            layout.filmstripHeight = share * rowHeight;
        // The waveform stays in the lower band even when there are no thumbnails to fill the upper
        // one.
        if (share < 1)
            layout.waveform = QRectF(0, 0.6 * rowHeight, layout.width, 0.4 * rowHeight);
    } else if (hasWaveform) {
        layout.waveform = QRectF(0, 0, layout.width, rowHeight);
    }
    if (rowHeight >= 48)
        layout.duration = QString::fromStdString(clip.timelineDuration().formattedShort());
    return layout;
}

QString clipBarAccessibleText(const Clip& clip)
{
    // Passing both texts to one arg() call fills them in a single pass, so a percent sign and
    // digit in the clip's name is not taken for a placeholder.
    return localizedText("timeline.clipBar.a11y")
        .arg(QString::fromStdString(clip.name), QString::fromStdString(clip.timelineDuration().formattedShort()));
}

std::vector<QPointF> speedRampPoints(const Clip& clip, double w, double h)
{
    const double length = clip.sourceOut.seconds - clip.sourceIn.seconds;
    if (clip.speedRamp.count() < 2 || !(length > 0))
        return {};
    // A bar 300 pixels wide gets 100 steps and 101 points; a very narrow one still gets 2 steps.
    const int n = std::max(static_cast<int>(w / 3), 2);
    std::vector<QPointF> points;
    points.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double f = static_cast<double>(i) / n;
        const double s = clip.speedRamp.value(ProjectTime{clip.sourceIn.seconds + length * f}, clip.speed);
        // Height is linear in speed between 0.25 and 4: speed 2 lies at 1 - 1.75 / 3.75 = 0.53 of
        // the height from the top.
        const double y = s < 4 ? h * (1 - (std::max(s, 0.25) - 0.25) / 3.75) : 0;
        points.emplace_back(f * w, y);
    }
    return points;
}

// Media may be null or still lack one of its pictures; the bar is then drawn from what there is.
// The painter's own state is the same afterwards as before.
void paintClipBar(QPainter& painter, const QRectF& bar, const Clip& clip, Timeline::TrackKind kind, bool selected,
                  const ClipMedia* media)
{
    const QColor& tint = trackTint(kind);
    const bool hasThumbnails = media != nullptr && !media->thumbnails.empty();
    const bool hasWaveform = media != nullptr && media->waveform && !media->waveform->isNull();
    // The bar's place and width come with `bar`; the layout gives the parts' heights.
    const ClipBarLayout layout = clipBarLayout(clip, 1, bar.height(), hasThumbnails, hasWaveform);
    QPainterPath shape;
    shape.addRoundedRect(bar, 8, 8);

    painter.save();
    // Intersecting keeps any clip the caller has set; replacing it would let the bar paint outside
    // that area.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillRect(bar, topToBottom(bar, withAlpha(tint, 0.85), withAlpha(tint, 0.55)));
    if (layout.filmstripHeight > 0)
        paintFilmstrip(painter, QRectF(bar.topLeft(), QSizeF(bar.width(), layout.filmstripHeight)),
                       framesInRange(*media, clip));
    // Only the top and height come from the layout. Its width was worked out at 1 pixel per second
    // and does not fit this bar.
    if (layout.waveform && hasWaveform)
        painter.drawImage(QRectF(bar.left(), bar.top() + layout.waveform->top(), bar.width(), layout.waveform->height()),
                          *media->waveform, waveformRange(*media, clip));
    // Comes after the media, to darken them behind the text, and before the labels and curve,
    // which would be dimmed too.
    painter.fillRect(bar, topToBottom(bar, QColor(0, 0, 0, 115), QColor(0, 0, 0, 46)));

    // The label row: symbol, name, and the length on rows tall enough for it, over their shadow.
    const QRectF row = bar.adjusted(8, 0, -8, 0);
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // The symbol and name at the start and the length at the end are shadowed apart, so a
    // long bar never blurs the empty width between them.
    const double icon = 11;
    double nameRight = row.right();
    if (layout.duration) {
        const QFont durationFont = systemFont(TextRole::caption2, FontDesign::monospaced, QFont::DemiBold);
        const double durationWidth = QFontMetricsF(durationFont).horizontalAdvance(*layout.duration);
        // Font and colour are fixed, so text, ratio and row height settle the look, and clips of
        // equal length share one pixmap.
        const QString key = QStringLiteral("clipbar/length/%1/%2/%3").arg(*layout.duration).arg(ratio).arg(row.height());
        const QPixmap length = shadowedLabel(QSizeF(durationWidth, row.height()), ratio, key, [&](QPainter& text, const QRectF& area) {
            text.setFont(durationFont);
            text.setPen(whiteAt(0.85));
            text.drawText(area, Qt::AlignRight | Qt::AlignVCenter, *layout.duration);
        });
        // The 4 taken off each coordinate is the margin in shadowedLabel, so the text itself ends
        // at the row's right edge. The two numbers must change together.
        painter.drawPixmap(QPointF(row.right() - durationWidth - 4, row.top() - 4), length);
        nameRight -= durationWidth + 8 + 4;
    }
    const QFont nameFont = systemFont(TextRole::caption, FontDesign::standard, QFont::DemiBold);
    // In a 60-pixel bar the row is 44 wide; a 30-pixel length leaves 44 - 42 - 19 = -17 for the
    // name, which is held at 0.
    const double nameRoom = std::max(nameRight - row.left() - icon - 8, 0.0);
    const QString name = QFontMetricsF(nameFont).elidedText(QString::fromStdString(clip.name), Qt::ElideRight, nameRoom);
    // Uses the text's own width rather than the room, so the cached pixmap is no wider than
    // needed; rounding up and the extra pixel keep the last letter whole.
    const double nameWidth = std::min(std::ceil(QFontMetricsF(nameFont).horizontalAdvance(name)) + 1, nameRoom);
    // The name is appended after the arg() calls, so a percent sign in it cannot be read as a
    // placeholder.
    const QString key = QStringLiteral("clipbar/label/%1/%2/%3x%4/")
                            .arg(static_cast<int>(kind))
                            .arg(ratio)
                            .arg(nameWidth)
                            .arg(row.height()) +
                        name;
    const QPixmap label = shadowedLabel(QSizeF(icon + 8 + nameWidth, row.height()), ratio, key, [&](QPainter& text, const QRectF& area) {
        text.drawPixmap(QPointF(area.left(), area.center().y() - icon / 2), barSymbol(trackSymbol(kind), icon, ratio));
        text.setFont(nameFont);
        text.setPen(Qt::white);
        text.drawText(QRectF(area.left() + icon + 8, area.top(), nameWidth, area.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    });
    painter.drawPixmap(row.topLeft() - QPointF(4, 4), label);
    // Still inside the rounded clip, so the area under the curve follows the bar's bottom corners.
    paintSpeedRamp(painter, bar, clip, tint);
    painter.restore();

    // A stroke is centred on its path, so the path is inset by half the width to stay within the
    // bar: selected, 2 pixels wide, it is inset by 1 with a corner radius of 7. It comes after
    // restore() so that the rounded clip does not trim it.
    const double border = selected ? 2 : 1;
    QPainterPath inside;
    inside.addRoundedRect(bar.adjusted(border / 2, border / 2, -border / 2, -border / 2), 8 - border / 2, 8 - border / 2);
    painter.strokePath(inside, QPen(whiteAt(selected ? 0.95 : 0.18), border));
}
