/*
 * Builds a palette from the brand's surface, background and primary colours plus near-white text,
 * and installs it together with the Fusion style on the application. applyDarkAppearance is the
 * step that changes the application; darkPalette only builds and returns a value.
 */
#include "UI/Design/DarkAppearance.h"

#include "UI/Design/Brand.h"

#include <QApplication>
#include <QStyleFactory>

QPalette darkPalette()
{
    const QColor text(236, 236, 242);
    const QColor secondaryText(236, 236, 242, 140);
    const QColor disabledText(236, 236, 242, 90);

    QPalette palette;
    palette.setColor(QPalette::Window, Brand::surface());
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, Brand::background());
    palette.setColor(QPalette::AlternateBase, Brand::surfaceHigh());
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, secondaryText);
    palette.setColor(QPalette::Button, Brand::surfaceHigh());
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, Brand::primary());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, Brand::primary());
    palette.setColor(QPalette::LinkVisited, Brand::primaryHigh());
    palette.setColor(QPalette::ToolTipBase, Brand::surfaceHigh());
    palette.setColor(QPalette::ToolTipText, text);
    // lighter(140) multiplies the colour's HSV value by 1.4, so Light stands above Midlight (1.2),
    // which stands above Mid.
    palette.setColor(QPalette::Light, Brand::surfaceHigh().lighter(140));
    palette.setColor(QPalette::Midlight, Brand::surfaceHigh().lighter(120));
    palette.setColor(QPalette::Mid, Brand::surfaceHigh());
    palette.setColor(QPalette::Dark, Brand::background());
    palette.setColor(QPalette::Shadow, Qt::black);
    // A role set without a group goes to the active, inactive and disabled groups alike, so this
    // loop has to follow the calls above or they would overwrite the disabled shade.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

void applyDarkAppearance(QApplication& application)
{
    // The application takes ownership of the style object.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setPalette(darkPalette());
}
