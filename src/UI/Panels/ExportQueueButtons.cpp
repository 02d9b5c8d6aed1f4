/*
 * Makes frameless tool buttons that take no keyboard focus and paints a coloured symbol on them as
 * their icon.
 */
#include "UI/Panels/ExportQueueButtons.h"

#include "UI/Design/Symbols.h"

#include <QIcon>
#include <QToolButton>

namespace ExportQueueButtons {

QToolButton* plainButton(const char* objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
    return button;
}

void setSymbol(QToolButton& button, std::string_view symbol, double size, const QColor& color)
{
    // Drawn for the button's present pixel ratio and colour, so a change of either needs another
    // call.
    button.setIcon(QIcon(Symbols::pixmap(symbol, size, color, button.devicePixelRatioF())));
    button.setIconSize(QSize(static_cast<int>(size), static_cast<int>(size)));
    // The length is passed along because a string_view need not end in a null character.
    button.setProperty("symbol", QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())));
}

} // namespace ExportQueueButtons
