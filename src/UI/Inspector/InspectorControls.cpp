/*
 * Makes two small styled widgets for inspector panels, an error label and an icon button, and
 * leaves later text changes, signals and layout to the caller.
 */
#include "UI/Inspector/InspectorControls.h"

#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Design/StyleKit.h"

#include <QLabel>
#include <QPushButton>

QLabel* inspectorErrorLine(QWidget* parent)
{
    QColor red = Brand::standardRed();
    red.setAlphaF(0.85f);
    QLabel* line = textLabel({}, systemFont(TextRole::caption2), red, parent);
    line->setObjectName(QStringLiteral("inspectorErrorLine"));
    line->setWordWrap(true);
    // Starts hidden because it has no text yet; whoever sets a message must also show the line.
    line->hide();
    return line;
}

QPushButton* inspectorButton(const QString& text, std::string_view symbol, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::Medium));
    // Without a parent there is no widget to ask for its pixel ratio, so 1 is used.
    button->setIcon(QIcon(Symbols::pixmap(symbol, 12, Qt::white, parent ? parent->devicePixelRatioF() : 1.0)));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
