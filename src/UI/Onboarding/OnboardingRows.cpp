/*
 * Builds the card rows of the onboarding: permission rows with a status dot and a grant button,
 * and numbered rows that explain a step. A permission row holds the status and hands it down
 * through showStatus to the dot, the button and the button's accessible name, so these change
 * together. A click on the button runs the callback given at construction; the row does not change
 * its own status then, but waits for setStatus. The numbered rows are fixed once built. Both kinds
 * paint the same card behind their child widgets.
 */
#include "UI/Onboarding/OnboardingRows.h"

#include "UI/Design/Brand.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/NumberBadge.h"
#include "UI/Controls/PermissionBadge.h"
#include "UI/Controls/WrappedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Status = PermissionsState::Status;

QColor rowsWithAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The rows' card: white 0.04 with a hairline of white 0.08 inside its edge.
void paintRowCard(QWidget& row)
{
    QPainter painter(&row);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The inset of half a pixel puts the middle of the one-pixel outline inside the widget, so its
    // outer half is not cut off at the edge.
    card.addRoundedRect(QRectF(row.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(card, whiteAt(0.04));
    painter.setPen(QPen(whiteAt(0.08), 1));
    painter.drawPath(card);
}

// A symbol drawn at a fixed size in one colour, unseen by screen readers.
QLabel* rowSymbol(const std::string& icon, double side, const QColor& color, QWidget* parent)
{
    QLabel* symbol = symbolLabel(icon, side, color, parent);
    // Rounded up to whole pixels, and fixed so that the layout can't stretch the symbol.
    symbol->setFixedSize(static_cast<int>(std::ceil(side)), static_cast<int>(std::ceil(side)));
    return symbol;
}

} // namespace

// ---- StatusDot

StatusDot::StatusDot(Status status, QWidget* parent) : QWidget(parent), status_(status)
{
    setFixedSize(8, 8);
}

// Not yet asked and not yet read look the same, both yellow; only a refusal is red.
QColor StatusDot::color(Status status)
{
    switch (status) {
    case Status::granted: return Brand::standardGreen();
    case Status::denied: return Brand::standardRed();
    case Status::unknown:
    case Status::notDetermined: return Brand::standardYellow();
    }
    // Reached only by a value outside the enumerators, which is shown as undecided.
    return Brand::standardYellow();
}

void StatusDot::setStatus(Status status)
{
    status_ = status;
    update();
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color(status_));
    painter.setPen(QPen(whiteAt(0.18), 0.5));
    // Half the pen's width of 0.5 is taken off at each edge, so the outline stays within the 8 by
    // 8 widget.
    painter.drawEllipse(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
}

// ---- PermissionGrantButton

PermissionGrantButton::PermissionGrantButton(QWidget* parent) : QAbstractButton(parent)
{
    setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Starts as not granted so that text and enabled state are set from the beginning;
    // PermissionRow applies the real status at the end of its constructor.
    setGranted(false);
}

// Once granted, the button is disabled and serves as a label; a later setGranted(false) makes it
// clickable again. The text changes width with the state, so the layout is told to measure anew.
void PermissionGrantButton::setGranted(bool granted)
{
    granted_ = granted;
    setText(localizedText(granted ? "onboarding.perm.granted" : "onboarding.perm.grant"));
    setEnabled(!granted);
    updateGeometry();
    update();
}

QColor PermissionGrantButton::labelColor() const { return granted_ ? rowsWithAlpha(Brand::standardGreen(), 0.9) : QColor(Qt::white); }
QColor PermissionGrantButton::plateFill() const { return granted_ ? rowsWithAlpha(Brand::standardGreen(), 0.15) : whiteAt(0.12); }
QColor PermissionGrantButton::plateBorder() const { return granted_ ? rowsWithAlpha(Brand::standardGreen(), 0.4) : whiteAt(0.18); }

QSize PermissionGrantButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Leaves 14 pixels on either side of the text and 7 above and below.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 28)), static_cast<int>(std::ceil(metrics.height() + 14))};
}

void PermissionGrantButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(plate, isDown() ? plateFill().lighter(130) : plateFill());
    // Focus is shown by recolouring the border, not by a second outline.
    painter.setPen(QPen(hasFocus() ? Brand::primary() : plateBorder(), 1));
    painter.drawPath(plate);
    painter.setFont(font());
    painter.setPen(labelColor());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- PermissionRow

PermissionRow::PermissionRow(std::string icon, const QString& title, const QString& subtitle, Status status,
                             std::function<void()> grant, QWidget* parent)
    : QWidget(parent), title_(title), status_(status)
{
    // Screen readers get title and subtitle as one name, joined by a colon; setSubtitle must
    // rebuild it in the same form.
    setAccessibleName(title + QStringLiteral(": ") + subtitle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    row->addWidget(new PermissionBadge(std::move(icon), this), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    QLabel* titleLabel = textLabel(title, systemFont(TextRole::callout, FontDesign::standard, QFont::DemiBold), Qt::white, this);
    titleLabel->setObjectName(QStringLiteral("permissionTitle"));
    titleLine->addWidget(titleLabel);
    dot_ = new StatusDot(status, this);
    titleLine->addWidget(dot_, 0, Qt::AlignVCenter);
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    // The subtitle sits in the column that takes all spare width, so the badge and the button keep
    // their own sizes.
    subtitle_ = new WrappedText(subtitle, systemFont(TextRole::caption), whiteAt(0.55), 0, WrappedText::Role::text, this);
    subtitle_->setObjectName(QStringLiteral("permissionSubtitle"));
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);

    button_ = new PermissionGrantButton(this);
    button_->setObjectName(QStringLiteral("grant"));
    // The lambda owns the callback for the life of the button. An empty callback is allowed, and a
    // click then does nothing.
    connect(button_, &QAbstractButton::clicked, this, [grant = std::move(grant)] {
        if (grant)
            grant();
    });
    row->addWidget(button_, 0, Qt::AlignVCenter);
    // Called directly because status_ already holds the initial value, so setStatus would return
    // early. It needs dot_ and button_, so it must come after both are made.
    showStatus();
}

void PermissionRow::setStatus(Status status)
{
    // Reading the same status again changes nothing and is not announced to screen readers.
    if (status == status_)
        return;
    status_ = status;
    showStatus();
    // Comes last because accessibleValue answers from status_, which must already hold the new
    // status.
    announceAccessibleValue(*this);
}

void PermissionRow::setSubtitle(const QString& subtitle)
{
    subtitle_->setText(subtitle);
    setAccessibleName(title_ + QStringLiteral(": ") + subtitle);
}

void PermissionRow::showStatus()
{
    // Only a granted status changes the button; denied, unknown and undecided all offer to grant,
    // and the dot alone tells a refusal from the others.
    const bool granted = status_ == Status::granted;
    dot_->setStatus(status_);
    button_->setGranted(granted);
    // Plain words, as screen readers of the desktop expect beside the title.
    const QString state = localizedText(granted ? "onboarding.perm.button.granted" : "onboarding.perm.button.grant");
    // Giving both texts to one arg call fills the placeholders in a single pass, so a percent sign
    // and digit inside the title is not taken for a placeholder.
    button_->setAccessibleName(localizedText("onboarding.perm.button.a11y").arg(title_, state));
}

// Speaks of granted or not granted only, so a refusal and an undecided permission read the same
// here.
QString PermissionRow::accessibleValue() const
{
    return localizedText(status_ == Status::granted ? "onboarding.perm.granted" : "onboarding.perm.notGranted");
}

void PermissionRow::paintEvent(QPaintEvent*) { paintRowCard(*this); }

// ---- HowItWorksRow

HowItWorksRow::HowItWorksRow(int number, std::string icon, const QString& title, const QString& subtitle,
                             const QColor& accent, QWidget* parent)
    : QWidget(parent)
{
    // The number takes the lowest placeholder, then title and subtitle fill the next two together,
    // so the catalogue text needs three.
    setAccessibleName(localizedText("onboarding.howItWorks.step.a11y").arg(number).arg(title, subtitle));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    row->addWidget(new NumberBadge(number, accent, this), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    const QFont symbolFont = systemFont(TextRole::body, FontDesign::standard, QFont::DemiBold);
    // The symbol's side is 0.9 of the body font's line height, so it scales with the font: a line
    // of 20 gives 18 pixels.
    titleLine->addWidget(rowSymbol(icon, QFontMetricsF(symbolFont).height() * 0.9, accent, this), 0, Qt::AlignVCenter);
    QLabel* titleLabel = textLabel(title, systemFont(TextRole::callout, FontDesign::standard, QFont::DemiBold), Qt::white, this);
    titleLabel->setObjectName(QStringLiteral("stepTitle"));
    titleLine->addWidget(titleLabel);
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    auto* subtitleText = new WrappedText(subtitle, systemFont(TextRole::caption), whiteAt(0.6), 0, WrappedText::Role::text, this);
    subtitleText->setObjectName(QStringLiteral("stepSubtitle"));
    texts->addWidget(subtitleText);
    row->addLayout(texts, 1);
}

void HowItWorksRow::paintEvent(QPaintEvent*) { paintRowCard(*this); }
