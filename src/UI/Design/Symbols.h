#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPixmap>

#include <optional>
#include <string_view>
#include <vector>

// The design names its icons by platform symbol names ("arrow.down.circle.fill"); this is
// the one table that maps each name to a glyph we draw. Views that need another symbol
// add its drawing here.
namespace Symbols {

// Every name the table draws, in table order.
std::vector<std::string_view> names();

// The glyph as a filled path inside the unit square (y down); std::nullopt for a name
// the table lacks.
std::optional<QPainterPath> path(std::string_view name);

// The glyph filled with one colour in a square of `size` logical pixels, drawn for the
// device pixel ratio; a null pixmap for a name the table lacks.
QPixmap pixmap(std::string_view name, double size, const QColor& color, double devicePixelRatio = 1.0);

} // namespace Symbols
