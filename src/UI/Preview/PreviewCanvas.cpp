#include "UI/Preview/PreviewCanvas.h"

#include "Playback/PreviewRenderer.h"
#include "UI/Design/Brand.h"
#include "UI/Design/SystemFont.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kNoticeMargin = 12;
constexpr int kNoticePadding = 10;

QFont noticeFont() { return systemFont(TextRole::callout, FontDesign::standard, QFont::DemiBold); }

} // namespace

static_assert(FramePacing::kInterval == 1'000'000'000 / PreviewCanvas::kFramesPerSecond);

qint64 FramePacing::schedule(qint64 now, std::optional<qint64> pictureChange)
{
    // While playing, the picture sets the grid point, not the time the frame is asked for:
    // a frame asked for once a slow one is in would otherwise move the grid, and every
    // frame after it, that much later for good.
    scheduled = pictureChange ? std::max(allowed, *pictureChange + kAfterPictureChange) : std::max(now, allowed);
    return std::max(now, scheduled);
}

void FramePacing::begin(qint64 now)
{
    const qint64 late = std::max<qint64>(now - scheduled, 0);
    allowed = scheduled + (late / kInterval + 1) * kInterval;
}

PreviewCanvas::PreviewCanvas(PreviewRenderer& renderer, QWidget* parent)
    : QWidget(parent), renderer_(renderer), pace_(new QTimer(this))
{
    setObjectName(QStringLiteral("PreviewCanvas"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    pace_->setSingleShot(true);
    pace_->setTimerType(Qt::PreciseTimer);
    clock_.start();
    connect(pace_, &QTimer::timeout, this, &PreviewCanvas::renderIfChanged);
    worker_.setMaxThreadCount(1);
}

PreviewCanvas::~PreviewCanvas()
{
    // Its result, posted to this canvas, goes with it.
    worker_.waitForDone();
}

void PreviewCanvas::markChanged()
{
    changed_ = true;
    if (!composing_ && !pace_->isActive())
        schedule();
}

void PreviewCanvas::schedule()
{
    // The player's next picture is not decoded yet: its arrival marks the change again.
    // Composing the same picture meanwhile would hold the next one back by a whole frame.
    if (renderer_.awaitsNextFrame())
        return;
    const qint64 now = clock_.nsecsElapsed();
    std::optional<qint64> pictureChange;
    if (const std::optional<double> seconds = renderer_.secondsToNextFrame())
        pictureChange = now + static_cast<qint64>(*seconds * 1e9);
    const qint64 at = pacing_.schedule(now, pictureChange);
    // Whole milliseconds, rounded up: never before the time asked for.
    pace_->start(static_cast<int>((at - now + 999'999) / 1'000'000));
}

void PreviewCanvas::renderIfChanged()
{
    if (!changed_ || composing_ || !isVisible())
        return;
    changed_ = false;
    composing_ = true;
    pacing_.begin(clock_.nsecsElapsed());
    worker_.start([this, job = renderer_.prepare((QSizeF(size()) * devicePixelRatioF()).toSize())] {
        Image frame = job.compose();
        QMetaObject::invokeMethod(this, [this, frame = std::move(frame)]() mutable { composed(std::move(frame)); },
                                  Qt::QueuedConnection);
    });
}

void PreviewCanvas::composed(Image frame)
{
    composing_ = false;
    frame_ = std::move(frame);
    update();
    emit frameRendered();
    // While the player plays forward its next picture is a change of its own: waiting for a
    // tick to mark it would begin that frame as late as the tick comes.
    if (renderer_.secondsToNextFrame())
        changed_ = true;
    // What changed meanwhile.
    if (changed_ && !pace_->isActive())
        schedule();
}

void PreviewCanvas::setNotice(const QString& notice)
{
    if (notice == notice_)
        return;
    notice_ = notice;
    update();
}

QRect PreviewCanvas::noticeRect() const
{
    if (notice_.isEmpty() || frame_.isNull())
        return {};
    const PreviewRenderer::Fit fit = PreviewRenderer::aspectFit(QSizeF(frame_.size()), QSizeF(size()));
    const QRect picture = QRectF(fit.offset, QSizeF(frame_.size()) * fit.scale).toAlignedRect();
    const QFontMetricsF metrics(noticeFont(), this);
    // Whole pixels past the text's advance, so that the painter does not elide it.
    const int textWidth = static_cast<int>(std::ceil(metrics.horizontalAdvance(notice_))) + 2;
    const int width = std::min(textWidth + 2 * kNoticePadding, picture.width() - 2 * kNoticeMargin);
    const int height = static_cast<int>(std::ceil(metrics.height())) + kNoticePadding;
    if (width <= 2 * kNoticePadding)
        return {};
    return {picture.center().x() - width / 2, picture.top() + kNoticeMargin, width, height};
}

void PreviewCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (frame_.isNull())
        return;
    const PreviewRenderer::Fit fit = PreviewRenderer::aspectFit(QSizeF(frame_.size()), QSizeF(size()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(fit.offset, QSizeF(frame_.size()) * fit.scale), frame_.qimage());
    // Over the picture, not in it: the export writes the frame alone.
    if (const QRect box = noticeRect(); !box.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(box), box.height() / 2.0, box.height() / 2.0);
        painter.fillPath(pill, QColor(0, 0, 0, 200));
        painter.setFont(noticeFont());
        painter.setPen(Brand::primary());
        const QRect text = box.adjusted(kNoticePadding, 0, -kNoticePadding, 0);
        painter.drawText(text, Qt::AlignCenter, painter.fontMetrics().elidedText(notice_, Qt::ElideRight, text.width()));
    }
}

void PreviewCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    markChanged();
}

void PreviewCanvas::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    markChanged();
}
