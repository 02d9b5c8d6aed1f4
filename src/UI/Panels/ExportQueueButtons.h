#pragma once

#include <QColor>

#include <string_view>

class QToolButton;
class QWidget;

// The export queue's flat symbol buttons, shared by its header and its job rows.
namespace ExportQueueButtons {

// Glyph sizes of the text styles the symbols take their size from.
inline constexpr double captionGlyph = 12;
inline constexpr double calloutGlyph = 14;
inline constexpr double bodyGlyph = 16;

QToolButton* plainButton(const char* objectName, QWidget* parent);
void setSymbol(QToolButton& button, std::string_view symbol, double size, const QColor& color);

} // namespace ExportQueueButtons
