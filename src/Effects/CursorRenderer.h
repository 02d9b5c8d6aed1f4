#pragma once

#include "Document/CursorStyle.h"
#include "Document/RGBAColor.h"
#include "Platform/Image/Image.h"

#include <QPointF>

#include <cstddef>
#include <optional>

// The vector cursor shapes, drawn at any size, colour and tilt with a soft shadow and a
// contrasting outline. Drawn images live in one table shared by the whole process (the
// preview and every export), guarded by its own lock that is never held while drawing.
namespace CursorRenderer {

// The shape in a square box of `size` pixels with a margin for its shadow and tilt,
// turned `rotation` degrees clockwise on screen; nothing when no bitmap can be made or
// size or rotation is not finite. Drawn at the table's steps: size and rotation to the
// nearest half, each colour component to the nearest 1/255.
std::optional<Image> render(CursorShape shape, double size, const RGBAColor& color, double rotation);

// The point of the shape that sits on the cursor position (the arrow's tip), as
// fractions of the shape's box from its top-left corner.
QPointF hotspot(CursorShape shape);
// The same point in pixels of the image that render() makes for this size and tilt
// (the box lies inside a margin and turns with the tilt; both taken at render()'s steps).
QPointF hotspotPixel(CursorShape shape, double size, double rotation);

void clearCache();
std::size_t cacheSize();

// The table's bound: past it, one entry is removed per insertion.
inline constexpr std::size_t kMaxEntries = 256;

} // namespace CursorRenderer
