/*
 * Gives a push button its text, icon and colours for one of the live roles. The role picks three
 * colours, which go into a style sheet and, for the text colour, into the icon's pixmap as well. A
 * call sets all of these anew, so a button can be switched from one role to another.
 */
#include "UI/Live/LiveButtons.h"

#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Live/LiveStyle.h"

#include <QPushButton>

namespace {

constexpr int kLargeHeight = 32;
constexpr double kButtonIconSize = 14;

// Alpha goes in as QColor's integer from 0 to 255, not as a fraction from 0 to 1.
QString cssRgba(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

} // namespace

void styleLiveButton(QPushButton& button, const QString& title, std::string_view symbol, LiveButtonRole role, const QColor& tint)
{
    struct Colors {
        QColor text;
        QColor fill;
        QColor pressed;
    };
    const auto colors = [&]() -> Colors {
        switch (role) {
        case LiveButtonRole::standard: return {Qt::white, whiteAt(0.12), whiteAt(0.2)};
        case LiveButtonRole::tinted: return {tint, withOpacity(tint, 0.2), withOpacity(tint, 0.32)};
        // darker(120) divides the colour's brightness by 1.2, so a value of 240 becomes 200.
        case LiveButtonRole::prominent: return {Qt::white, tint, tint.darker(120)};
        case LiveButtonRole::destructive:
            return {Brand::destructive(), withOpacity(Brand::destructive(), 0.2), withOpacity(Brand::destructive(), 0.32)};
        }
        // Reached only by a value outside the enum, which gets the standard look.
        return {Qt::white, whiteAt(0.12), whiteAt(0.2)};
    }();
    button.setText(title);
    button.setMinimumHeight(kLargeHeight);
    // The pixmap is drawn in the text colour, so a change of role needs a new one. An empty symbol
    // sets an empty icon, which clears an earlier one.
    button.setIcon(symbol.empty() ? QIcon()
                                  : QIcon(Symbols::pixmap(symbol, kButtonIconSize, colors.text, button.devicePixelRatioF())));
    button.setIconSize(QSize(kButtonIconSize, kButtonIconSize));
    // arg() fills the lowest-numbered markers still left, so the calls must keep the order of %1
    // to %6.
    button.setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px;"
                                        " padding: 6px 16px; font-weight: 600; }"
                                        "QPushButton:pressed { background: %4; }"
                                        "QPushButton:disabled { background: %5; color: %6; }")
                             .arg(cssRgba(colors.fill), cssRgba(colors.text))
                             .arg(Brand::Radius::sm)
                             .arg(cssRgba(colors.pressed), cssRgba(whiteAt(0.06)), cssRgba(whiteAt(0.3))));
}
