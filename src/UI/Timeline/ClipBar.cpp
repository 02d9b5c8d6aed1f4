#include "UI/Timeline/ClipBar.h"

#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/LocalizedText.h"
#include "UI/PanelParts.h"
#include "UI/Timeline/TimelineGeometry.h"
#include "UI/Timeline/TrackLook.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace {

QColor withAlpha(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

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
void paintFilmstrip(QPainter& painter, const QRectF& row, const std::vector<QImage>& frames)
{
    const double cell = row.width() / static_cast<double>(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const QRectF target(row.left() + cell * static_cast<double>(i), row.top(), cell, row.height());
        const QImage& frame = frames[i];
        if (frame.isNull())
            continue;
        const double scale = std::max(target.width() / frame.width(), target.height() / frame.height());
        const QSizeF shown(target.width() / scale, target.height() / scale);
        const QRectF source(QPointF((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2), shown);
        painter.drawImage(target, frame, source);
    }
}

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
    painter.drawLine(QPointF(0, 0.8 * bar.height()), QPointF(bar.width(), 0.8 * bar.height()));
    QPainterPath curve;
    curve.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        curve.lineTo(points[i]);
    QPainterPath area = curve;
    area.lineTo(bar.width(), bar.height());
    area.lineTo(0, bar.height());
    area.closeSubpath();
    painter.fillPath(area, withAlpha(tint, 0.12));
    painter.strokePath(curve, QPen(withAlpha(tint, 0.6), 1.5));
    painter.restore();
}

} // namespace

ClipBarLayout clipBarLayout(const Clip& clip, double pixelsPerSecond, double rowHeight, bool hasThumbnails, bool hasWaveform)
{
    ClipBarLayout layout;
    layout.width = std::max(clip.timelineDuration().seconds * pixelsPerSecond, TimelineMetrics::minClipWidth);
    if (!clip.isAudioOnly()) {
        const double share = clip.sourceAudioPath && hasWaveform ? 0.6 : 1.0;
        if (hasThumbnails)
            layout.filmstripHeight = share * rowHeight;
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
    return localizedText("timeline.clipBar.a11y")
        .arg(QString::fromStdString(clip.name), QString::fromStdString(clip.timelineDuration().formattedShort()));
}

std::vector<QPointF> speedRampPoints(const Clip& clip, double w, double h)
{
    const double length = clip.sourceOut.seconds - clip.sourceIn.seconds;
    if (clip.speedRamp.count() < 2 || !(length > 0))
        return {};
    const int n = std::max(static_cast<int>(w / 3), 2);
    std::vector<QPointF> points;
    points.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double f = static_cast<double>(i) / n;
        const double s = clip.speedRamp.value(ProjectTime{clip.sourceIn.seconds + length * f}, clip.speed);
        const double y = s < 4 ? h * (1 - (std::max(s, 0.25) - 0.25) / 3.75) : 0;
        points.emplace_back(f * w, y);
    }
    return points;
}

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
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillRect(bar, topToBottom(bar, withAlpha(tint, 0.85), withAlpha(tint, 0.55)));
    if (layout.filmstripHeight > 0)
        paintFilmstrip(painter, QRectF(bar.topLeft(), QSizeF(bar.width(), layout.filmstripHeight)), media->thumbnails);
    if (layout.waveform && hasWaveform)
        painter.drawImage(QRectF(bar.left(), bar.top() + layout.waveform->top(), bar.width(), layout.waveform->height()),
                          *media->waveform);
    painter.fillRect(bar, topToBottom(bar, QColor(0, 0, 0, 115), QColor(0, 0, 0, 46)));

    // The label row: symbol, name, and the length on rows tall enough for it.
    const QRectF row = bar.adjusted(8, 0, -8, 0);
    const double icon = 11;
    painter.drawPixmap(QPointF(row.left(), row.center().y() - icon / 2),
                       barSymbol(trackSymbol(kind), icon, painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0));
    double nameRight = row.right();
    if (layout.duration) {
        const QFont durationFont = systemFont(TextRole::caption2, FontDesign::monospaced, QFont::DemiBold);
        const double durationWidth = QFontMetricsF(durationFont).horizontalAdvance(*layout.duration);
        painter.setFont(durationFont);
        painter.setPen(whiteAt(0.85));
        painter.drawText(QRectF(row.right() - durationWidth, row.top(), durationWidth, row.height()),
                         Qt::AlignRight | Qt::AlignVCenter, *layout.duration);
        nameRight -= durationWidth + 8 + 4;
    }
    const QFont nameFont = systemFont(TextRole::caption, FontDesign::standard, QFont::DemiBold);
    const QRectF nameRect(row.left() + icon + 8, row.top(), std::max(nameRight - row.left() - icon - 8, 0.0), row.height());
    painter.setFont(nameFont);
    painter.setPen(Qt::white);
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(nameFont).elidedText(QString::fromStdString(clip.name), Qt::ElideRight, nameRect.width()));
    paintSpeedRamp(painter, bar, clip, tint);
    painter.restore();

    const double border = selected ? 2 : 1;
    QPainterPath inside;
    inside.addRoundedRect(bar.adjusted(border / 2, border / 2, -border / 2, -border / 2), 8 - border / 2, 8 - border / 2);
    painter.strokePath(inside, QPen(whiteAt(selected ? 0.95 : 0.18), border));
}
