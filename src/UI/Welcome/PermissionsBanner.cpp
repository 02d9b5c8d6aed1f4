/*
 * Lays out a warning symbol, a title over a wrapped message, and a button in one row, and paints a
 * rounded plate with a yellow edge behind them. The constructor does the whole setup; after that a
 * click goes straight to the AppState, and the banner keeps nothing but the pointer to its button.
 * The plate ends up under the texts because Qt paints a parent before its children.
 */
#include "UI/Welcome/PermissionsBanner.h"

#include "App/AppState.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/ProminentButton.h"
#include "UI/Controls/WrappedText.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

PermissionsBanner::PermissionsBanner(AppState& state, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PermissionsBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);

    const QFont symbolFont = systemFont(TextRole::title2);
    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("bannerSymbol"));
    // Sized from the title2 line height, so the symbol follows the font rather than a fixed number
    // of pixels; the pixmap is made for the pixel ratio the widget has at construction.
    symbol->setPixmap(Symbols::pixmap("exclamationmark.triangle.fill", QFontMetricsF(symbolFont).height() * 0.9,
                                      Brand::standardYellow(), devicePixelRatioF()));
    row->addWidget(symbol, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = textLabel(localizedText("welcome.permissions.title"),
                              systemFont(TextRole::subheadline, FontDesign::standard, QFont::DemiBold), Qt::white, this);
    title->setObjectName(QStringLiteral("bannerTitle"));
    texts->addWidget(title);
    auto* message = new WrappedText(localizedText("welcome.permissions.message"), systemFont(TextRole::caption),
                                    whiteAt(0.6), 0, WrappedText::Role::text, this);
    message->setObjectName(QStringLiteral("bannerMessage"));
    texts->addWidget(message);
    // The stretch of 1 gives the texts the width left over by the symbol and the button, which is
    // what the message wraps in.
    row->addLayout(texts, 1);

    button_ = new ProminentButton(localizedText("welcome.permissions.openSettings"), this);
    button_->setObjectName(QStringLiteral("checkPermissions"));
    button_->setAccessibleName(localizedText("welcome.permissions.openSettings"));
    button_->setAccessibleDescription(localizedText("welcome.permissions.openSettings.hint"));
    // Captures the state by reference, so the AppState must outlive the banner; with the banner as
    // context, the connection ends when it is destroyed.
    connect(button_, &QAbstractButton::clicked, this, [&state] { state.checkPermissionsOnLaunch(); });
    row->addWidget(button_, 0, Qt::AlignVCenter);
}

void PermissionsBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half a pixel so that the 1-wide border, centred on the path, stays inside the
    // widget and falls on whole pixels.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, whiteAt(0.06));
    QColor border = Brand::standardYellow();
    border.setAlphaF(0.4f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}
