/*
 * Draws a rounded plate with a mark and a text, and fades it through an opacity effect driven by
 * one animation. The presented flag changes at the start of a fade, and the end of the fade reads
 * it to decide whether to hide the widget.
 */
#include "UI/Shell/SavedToast.h"

#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Localization/LocalizedText.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

constexpr double cornerRadius = 10;
constexpr int kToastSymbolSize = 14;

} // namespace

SavedToast::SavedToast(QWidget* parent)
    : QWidget(parent), opacity_(new QGraphicsOpacityEffect(this)), animation_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("SavedToast"));
    // Clicks pass through to what lies beneath the notice.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    auto* mark = new QLabel;
    mark->setPixmap(Symbols::pixmap("checkmark.circle.fill", kToastSymbolSize, Brand::success(), devicePixelRatioF()));
    auto* text = new QLabel(localizedText("app.toast.saved"));
    QFont font = Brand::Typography::caption();
    font.setWeight(QFont::DemiBold);
    text->setFont(font);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    text->setPalette(palette);
    row->addWidget(mark, 0, Qt::AlignVCenter);
    row->addWidget(text, 0, Qt::AlignVCenter);

    opacity_->setOpacity(0);
    setGraphicsEffect(opacity_);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { opacity_->setOpacity(value.toDouble()); });
    // A fade-in that replaces a fade-out has set the flag again, so the widget stays visible.
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        if (!presented_)
            hide();
    });
    hide();
}

void SavedToast::present()
{
    presented_ = true;
    show();
    raise();
    fade(1, 200);
}

void SavedToast::dismiss()
{
    if (!presented_)
        return;
    presented_ = false;
    fade(0, 300);
}

void SavedToast::fade(double to, int milliseconds)
{
    animation_->stop();
    animation_->setStartValue(opacity_->opacity());
    animation_->setEndValue(to);
    animation_->setDuration(milliseconds);
    animation_->setEasingCurve(QEasingCurve::OutQuad);
    animation_->start();
}

void SavedToast::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side keeps the one-pixel outline inside the widget: at a width of
    // 100 it is centred on 0.5 and 99.5.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(plate, cornerRadius, cornerRadius);
    QColor fill = Brand::surfaceHigh();
    fill.setAlphaF(0.85f);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(QColor(255, 255, 255, 31), 1));   // white at 0.12
    painter.drawPath(shape);
}
