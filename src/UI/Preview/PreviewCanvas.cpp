#include "UI/Preview/PreviewCanvas.h"

#include "UI/Preview/PreviewRenderer.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kFrameInterval = 1000 / PreviewCanvas::kFramesPerSecond;

}   // namespace

PreviewCanvas::PreviewCanvas(PreviewRenderer& renderer, QWidget* parent)
    : QWidget(parent), renderer_(renderer), pace_(new QTimer(this))
{
    setObjectName(QStringLiteral("PreviewCanvas"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    pace_->setSingleShot(true);
    pace_->setInterval(kFrameInterval);
    pace_->setTimerType(Qt::PreciseTimer);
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
        pace_->start(kFrameInterval);
}

void PreviewCanvas::renderIfChanged()
{
    if (!changed_ || composing_ || !isVisible())
        return;
    changed_ = false;
    composing_ = true;
    sinceStart_.start();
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
    // What changed meanwhile, no sooner than a frame's time after the last one began.
    if (changed_ && !pace_->isActive())
        pace_->start(static_cast<int>(std::max<qint64>(0, kFrameInterval - sinceStart_.elapsed())));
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
