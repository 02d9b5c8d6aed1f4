/*
 * Paints the onboarding's buttons, gradient symbol and progress dots by hand with QPainter. The
 * buttons build on QAbstractButton, which supplies clicks, keyboard and focus, while each one
 * measures its text in sizeHint and draws it centred in paintEvent; the padding added in the first
 * is what leaves room around the text in the second. Their size policy is fixed, so a layout
 * follows sizeHint exactly. The dots keep an emphasis from 0 to 1 per step, which an animation
 * moves and from which size and opacity are derived.
 */
#include "UI/Onboarding/OnboardingControls.h"

#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Onboarding/OnboardingView.h"

#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The shadow falls straight down by `down` pixels. The widget it is made for is its parent, and
// setGraphicsEffect then takes it over, so callers don't delete it.
QGraphicsDropShadowEffect* onboardingShadowOf(QWidget* owner, const QColor& color, double blur, double down)
{
    auto* shadow = new QGraphicsDropShadowEffect(owner);
    shadow->setColor(color);
    shadow->setBlurRadius(blur);
    shadow->setOffset(0, down);
    return shadow;
}

} // namespace

QColor onboardingAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// ---- GradientSymbol

GradientSymbol::GradientSymbol(std::string name, double side, QColor from, QColor to, bool diagonal, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), from_(std::move(from)), to_(std::move(to)), diagonal_(diagonal)
{
    // A fractional side is rounded up, for example 20.3 to 21, so the symbol is never squeezed
    // below the size asked for.
    setFixedSize(static_cast<int>(std::ceil(side)), static_cast<int>(std::ceil(side)));
}

void GradientSymbol::paintEvent(QPaintEvent*)
{
    // An unknown symbol leaves the widget blank but still taking up its fixed size.
    const std::optional<QPainterPath> glyph = Symbols::path(name_);
    if (!glyph)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on one unit is the whole widget, so the glyph and the gradient's points are both
    // given in a square from 0 to 1.
    painter.scale(width(), height());
    // With diagonal_ set the colours run from the middle of the left edge to the middle of the
    // right edge, otherwise from the top centre to the bottom centre.
    QLinearGradient gradient(diagonal_ ? QPointF(0, 0.5) : QPointF(0.5, 0), diagonal_ ? QPointF(1, 0.5) : QPointF(0.5, 1));
    gradient.setColorAt(0, from_);
    gradient.setColorAt(1, to_);
    painter.fillPath(*glyph, gradient);
}

// ---- OnboardingPrimaryButton

OnboardingPrimaryButton::OnboardingPrimaryButton(QWidget* parent) : QAbstractButton(parent)
{
    setFont(systemFont(TextRole::callout, FontDesign::standard, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setGraphicsEffect(onboardingShadowOf(this, onboardingAlpha(Brand::primaryHigh(), 0.5), 18, 8));
}

QSize OnboardingPrimaryButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The padding comes to 26 pixels on the left and right and 12 above and below, since the text
    // is drawn centred.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 52)), static_cast<int>(std::ceil(metrics.height() + 24))};
}

void OnboardingPrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, isDown() ? Brand::primary().darker(115) : Brand::primary());
    gradient.setColorAt(1, isDown() ? Brand::primaryHigh().darker(115) : Brand::primaryHigh());
    painter.fillPath(shape, gradient);
    if (hasFocus()) {
        // The painter has no brush, so drawPath adds just the focus outline over the gradient.
        painter.setPen(QPen(whiteAt(0.6), 1));
        painter.drawPath(shape);
    }
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- OnboardingSkipButton

OnboardingSkipButton::OnboardingSkipButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OnboardingSkipButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Leaves 14 pixels beside the text on either side and 6 above and below.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 28)), static_cast<int>(std::ceil(metrics.height() + 12))};
}

void OnboardingSkipButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(plate, whiteAt(isDown() ? 0.12 : 0.06));
    if (hasFocus()) {
        painter.setPen(QPen(whiteAt(0.4), 1));
        painter.drawPath(plate);
    }
    painter.setFont(font());
    painter.setPen(whiteAt(0.55));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- OnboardingLinkButton

OnboardingLinkButton::OnboardingLinkButton(const QString& title, QFont::Weight weight, double opacity, QWidget* parent)
    : QAbstractButton(parent), opacity_(opacity)
{
    setText(title);
    QFont font = systemFont(TextRole::caption, FontDesign::standard, weight);
    // The underline is part of the widget's font, so measuring and drawing both use it.
    font.setUnderline(true);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OnboardingLinkButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 4)), static_cast<int>(std::ceil(metrics.height() + 2))};
}

void OnboardingLinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    // Pressing or focusing brightens the text by 0.3, capped at full opacity: 0.55 becomes 0.85,
    // and 0.8 becomes 1.0.
    painter.setPen(whiteAt(isDown() || hasFocus() ? std::min(1.0, opacity_ + 0.3) : opacity_));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- SampleRecordButton

SampleRecordButton::SampleRecordButton(QWidget* parent) : QAbstractButton(parent)
{
    setFont(systemFont(TextRole::headline, FontDesign::standard, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setGraphicsEffect(onboardingShadowOf(this, onboardingAlpha(Brand::destructive(), 0.45), 22, 10));
    // Gives the new button its ready text and symbol; without it the text would stay empty until
    // the first call from outside.
    setStarted(false);
}

void SampleRecordButton::setStarted(bool started)
{
    // Both choices are string literals, so the bare pointer stays valid for as long as the program
    // runs.
    symbol_ = started ? "hourglass" : "record.circle.fill";
    setText(localizedText(started ? "onboarding.tryIt.recording" : "onboarding.tryIt.recordSample"));
    // A disabled button emits no clicks, so a started sample cannot be started again from here
    // until setStarted(false).
    setEnabled(!started);
    // The two texts differ in width, so the layout has to ask for sizeHint again.
    updateGeometry();
    update();
}

QSize SampleRecordButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The symbol's side follows the title3 line height. paintEvent repeats this formula and the
    // gap of 10, so a change to either must be made in both places.
    const double symbol = QFontMetricsF(systemFont(TextRole::title3)).height() * 0.9;
    // The width is 28 pixels of padding on either side, the symbol, the gap of 10 and the text;
    // the height is the taller of symbol and text plus 16 above and below.
    return {static_cast<int>(std::ceil(56 + symbol + 10 + metrics.horizontalAdvance(text()))),
            static_cast<int>(std::ceil(32 + std::max(symbol, metrics.height())))};
}

void SampleRecordButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(shape, isDown() ? Brand::destructive().darker(115) : Brand::destructive());
    if (hasFocus()) {
        painter.setPen(QPen(whiteAt(0.6), 1));
        painter.drawPath(shape);
    }
    const QFontMetricsF metrics(font());
    const double symbol = QFontMetricsF(systemFont(TextRole::title3)).height() * 0.9;
    const double content = symbol + 10 + metrics.horizontalAdvance(text());
    // Symbol and text are centred as one block. With a width of 200, a symbol of 20 and a text of
    // 90, the content is 120, so the symbol starts at 40 and the text at 70.
    const double left = (width() - content) / 2;
    painter.drawPixmap(QPointF(left, (height() - symbol) / 2), Symbols::pixmap(symbol_, symbol, Qt::white, devicePixelRatioF()));
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(QRectF(left + symbol + 10, 0, metrics.horizontalAdvance(text()) + 2, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- OnboardingDots

OnboardingDots::OnboardingDots(int current, QWidget* parent) : QWidget(parent)
{
    // With four steps this is 24 for the dots, 24 for the gaps and 4 for the margins, 52 in all.
    // The margins and the height of 12 leave room for an enlarged dot.
    setFixedSize(OnboardingModel::stepCount * 6 + (OnboardingModel::stepCount - 1) * 8 + 4, 12);
    emphasis_.fill(0);
    from_ = emphasis_;
    // Places the dots without animation; this runs before the connection below, so the first state
    // appears at once.
    setCurrent(current, false);
    animation_.setDuration(OnboardingView::dotMilliseconds);
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    // Each tick blends from the snapshot in from_ to the target. Going from step 0 to step 1, a
    // progress of 0.25 gives dot 0 an emphasis of 0.75 and dot 1 one of 0.25.
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double progress = value.toDouble();
        for (int index = 0; index < OnboardingModel::stepCount; ++index)
            emphasis_[index] = from_[index] + (target(index) - from_[index]) * progress;
        update();
    });
}

void OnboardingDots::setCurrent(int current, bool animated)
{
    // The snapshot takes the emphasis as it is now, even halfway through a move, so a change
    // during an animation goes on from what is shown instead of jumping.
    from_ = emphasis_;
    current_ = current;
    animation_.stop();
    // A hidden widget skips the animation and takes its final state directly.
    if (animated && isVisible()) {
        animation_.start();
        return;
    }
    for (int index = 0; index < OnboardingModel::stepCount; ++index)
        emphasis_[index] = target(index);
    update();
}

void OnboardingDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int index = 0; index < OnboardingModel::stepCount; ++index) {
        // Centres lie 14 pixels apart, at 5, 19, 33 and 47. The current dot grows to a radius of
        // 4.2, so the last one ends at 51.2, still inside the width of 52.
        const QPointF centre(2 + 3 + index * 14, height() / 2.0);
        const double radius = 3 * scale(index);
        painter.setBrush(whiteAt(opacity(index)));
        painter.drawEllipse(centre, radius, radius);
    }
}
