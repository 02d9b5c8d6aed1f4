#include "UI/Preview/PreviewCanvas.h"

#include "Playback/PreviewRenderer.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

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

void PreviewCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (frame_.isNull())
        return;
    const PreviewRenderer::Fit fit = PreviewRenderer::aspectFit(QSizeF(frame_.size()), QSizeF(size()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(fit.offset, QSizeF(frame_.size()) * fit.scale), frame_.qimage());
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
