#include "UI/Preview/PreviewCanvas.h"

#include "UI/Preview/PreviewRenderer.h"

#include <QPainter>
#include <QTimer>

PreviewCanvas::PreviewCanvas(PreviewRenderer& renderer, QWidget* parent)
    : QWidget(parent), renderer_(renderer), pace_(new QTimer(this))
{
    setObjectName(QStringLiteral("PreviewCanvas"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    pace_->setSingleShot(true);
    pace_->setInterval(1000 / kFramesPerSecond);
    pace_->setTimerType(Qt::PreciseTimer);
    connect(pace_, &QTimer::timeout, this, &PreviewCanvas::renderIfChanged);
}

void PreviewCanvas::markChanged()
{
    changed_ = true;
    if (!pace_->isActive())
        pace_->start();
}

void PreviewCanvas::renderIfChanged()
{
    if (!changed_ || !isVisible())
        return;
    changed_ = false;
    frame_ = renderer_.render((QSizeF(size()) * devicePixelRatioF()).toSize());
    update();
    emit frameRendered();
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
