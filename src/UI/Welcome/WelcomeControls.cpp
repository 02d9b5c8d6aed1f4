/*
 * Paints three kinds of button by hand: a large tinted one, a footer link that opens its address,
 * and an outlined one. They share drawSymbolAndText(), which centres a symbol and a title as one
 * group, so the padding around the group comes from sizeHint() and not from the drawing. Fonts and
 * gaps must therefore match between each sizeHint() and its paintEvent(). The first two take their
 * hover look from hoverProgress(); the third reacts to being pressed and focused.
 */
#include "UI/Welcome/WelcomeControls.h"

#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Design/StyleKit.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kBigPaddingX = 28;
constexpr double kBigPaddingY = 18;
constexpr double kBigSpacing = 12;
constexpr double kBigRadius = 14;
// What a disabled large button is drawn at.
constexpr double kDisabledOpacity = 0.45;

QFont bigTitleFont() { return systemFont(TextRole::headline, FontDesign::standard, QFont::DemiBold); }
QFont bigSymbolFont() { return systemFont(TextRole::title3, FontDesign::standard, QFont::DemiBold); }
QFont footerFont() { return systemFont(TextRole::caption, FontDesign::standard, QFont::Medium); }
QFont sampleTitleFont() { return systemFont(TextRole::body, FontDesign::standard, QFont::DemiBold); }
QFont sampleSymbolFont() { return systemFont(TextRole::callout, FontDesign::standard, QFont::DemiBold); }

// A symbol as tall as the capitals of `font`, roughly as the desktop sizes glyphs in text.
double symbolSize(const QFont& font) { return QFontMetricsF(font).height() * 0.85; }

// Room on each side for the 1.03 growth of a button of this size.
double growthMargin(double length) { return std::ceil(length * (BigActionButton::hoverScale - 1) / 2) + 1; }

// Centres symbol, gap and text together and does not shorten a text that is too wide. In an area
// 240 wide from 0, a symbol of 20, a gap of 12 and a text of 100 make 132, so the symbol starts at
// 54 and the text at 86.
void drawSymbolAndText(QPainter& painter, const QRectF& area, const std::string& symbol, double symbolSide,
                       double spacing, const QFont& font, const QString& text, const QColor& color, double dpr)
{
    const QFontMetricsF metrics(font);
    const double contentWidth = symbolSide + spacing + metrics.horizontalAdvance(text);
    const double left = area.center().x() - contentWidth / 2;
    painter.drawPixmap(QPointF(left, area.center().y() - symbolSide / 2), Symbols::pixmap(symbol, symbolSide, color, dpr));
    painter.setFont(font);
    painter.setPen(color);
    // The extra 2 keeps rounding from cutting the last letter; it is not counted in the centring.
    painter.drawText(QRectF(left + symbolSide + spacing, area.top(), metrics.horizontalAdvance(text) + 2, area.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace

// ---- BigActionButton

BigActionButton::BigActionButton(const QString& title, std::string icon, const QColor& tint, bool isPrimary, QWidget* parent)
    : HoverButton(parent), icon_(std::move(icon)), tint_(tint), isPrimary_(isPrimary)
{
    setText(title);
    setFont(bigTitleFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (isPrimary_) {
        // Created before the updateGlow() call below, which does nothing without it. Installing
        // the effect hands it over to the widget.
        glow_ = new QGraphicsDropShadowEffect(this);
        setGraphicsEffect(glow_);
    }
    // The glow belongs to the effect and not to paintEvent(), so it has to be updated separately
    // at each step of the hover.
    connect(this, &HoverButton::hoverProgressChanged, this, &BigActionButton::updateGlow);
    updateGlow();
}

QSize BigActionButton::sizeHint() const
{
    const QFontMetricsF metrics(bigTitleFont());
    const double width = kBigPaddingX * 2 + symbolSize(bigSymbolFont()) + kBigSpacing + metrics.horizontalAdvance(text());
    // The taller of the text and the symbol decides, so neither reaches into the padding.
    const double height = kBigPaddingY * 2 + std::max(metrics.height(), symbolSize(bigSymbolFont()));
    // Adds the room for the growth around the plate. At a scale of 1.03 a plate 240 wide has a
    // margin of ceil(3.6) + 1 = 5, so the button asks for 250.
    return {static_cast<int>(std::ceil(width + 2 * growthMargin(width))),
            static_cast<int>(std::ceil(height + 2 * growthMargin(height)))};
}

void BigActionButton::changeEvent(QEvent* event)
{
    // Enabling or disabling brings no hover step, so the glow's colour and the painted opacity are
    // both refreshed from here.
    if (event->type() == QEvent::EnabledChange) {
        updateGlow();
        update();
    }
    HoverButton::changeEvent(event);
}

void BigActionButton::updateGlow()
{
    if (glow_ == nullptr)
        return;
    const double hover = hoverProgress();
    QColor color = tint_;
    // Half opaque when enabled; a disabled button gets 0.5 * 0.45 = 0.225.
    color.setAlphaF(static_cast<float>(0.5 * (isEnabled() ? 1.0 : kDisabledOpacity)));
    glow_->setColor(color);
    // Over the hover the blur goes from 12 to 24 and the drop from 6 to 12, so the button seems to
    // lift.
    glow_->setBlurRadius(12 + 12 * hover);
    glow_->setOffset(0, 6 + 6 * hover);
}

void BigActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted below, so plate, symbol, title and focus ring fade together.
    painter.setOpacity(isEnabled() ? 1.0 : kDisabledOpacity);
    const QRectF whole(rect());
    // Takes the margins off again, from the full size this time: 250 gives 5 on each side and a
    // plate of 240.
    const QRectF plate = whole.adjusted(growthMargin(whole.width()), growthMargin(whole.height()),
                                        -growthMargin(whole.width()), -growthMargin(whole.height()));
    const double scale = 1 + (hoverScale - 1) * hoverProgress();
    // Scales about the centre, so the growth spreads evenly into the margins.
    painter.translate(whole.center());
    painter.scale(scale, scale);
    painter.translate(-whole.center());

    QPainterPath shape;
    shape.addRoundedRect(plate, kBigRadius, kBigRadius);
    painter.fillPath(shape, isDown() ? tint_.darker(115) : tint_);
    drawSymbolAndText(painter, plate, icon_, symbolSize(bigSymbolFont()), kBigSpacing, bigTitleFont(), text(), Qt::white,
                      devicePixelRatioF());
    // Drawn last and under the same scaling, so the ring lies on top of the plate and grows with
    // it.
    if (hasFocus()) {
        painter.setPen(QPen(whiteAt(0.6), 1));
        painter.drawPath(shape);
    }
}

// ---- FooterLink

FooterLink::FooterLink(const QString& label, std::string icon, QUrl url, QWidget* parent)
    : HoverButton(parent), icon_(std::move(icon)), url_(std::move(url))
{
    setText(label);
    setFont(footerFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A link with an empty or malformed address ignores the click instead of passing it to the
        // desktop.
        if (url_.isValid() && !url_.isEmpty())
            QDesktopServices::openUrl(url_);
    });
}

// Goes from 0.5 at rest to 0.9 when hovered, for the symbol and the text alike.
QColor FooterLink::foreground() const { return whiteAt(0.5 + 0.4 * hoverProgress()); }

QSize FooterLink::sizeHint() const
{
    const QFontMetricsF metrics(footerFont());
    // The 6 is the gap paintEvent() passes on, and the 2 matches the spare width
    // drawSymbolAndText() gives the text.
    return {static_cast<int>(std::ceil(symbolSize(footerFont()) + 6 + metrics.horizontalAdvance(text()) + 2)),
            static_cast<int>(std::ceil(metrics.height() + 4))};
}

void FooterLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawSymbolAndText(painter, QRectF(rect()), icon_, symbolSize(footerFont()), 6, footerFont(), text(), foreground(),
                      devicePixelRatioF());
}

// ---- SampleProjectButton

SampleProjectButton::SampleProjectButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setFont(sampleTitleFont());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Fixed both ways, so a layout neither stretches nor squeezes the button and the padding stays
    // as measured.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SampleProjectButton::sizeHint() const
{
    const QFontMetricsF metrics(sampleTitleFont());
    // 18 on each side and a gap of 10 across, 10 above and below; the gap must equal the one used
    // in painting.
    return {static_cast<int>(std::ceil(18 * 2 + symbolSize(sampleSymbolFont()) + 10 + metrics.horizontalAdvance(text()))),
            static_cast<int>(std::ceil(10 * 2 + metrics.height()))};
}

void SampleProjectButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1-wide outline is not cut off at the widget's edge.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(plate, 10, 10);
    painter.fillPath(shape, whiteAt(isDown() ? 0.1 : 0.06));
    // Focus is shown by a brighter outline of the same width, so nothing moves when it arrives.
    painter.setPen(QPen(hasFocus() ? whiteAt(0.5) : whiteAt(0.18), 1));
    painter.drawPath(shape);
    drawSymbolAndText(painter, QRectF(rect()), "sparkles", symbolSize(sampleSymbolFont()), 10, sampleTitleFont(), text(),
                      Qt::white, devicePixelRatioF());
}
