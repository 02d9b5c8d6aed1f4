#pragma once

#include <QColor>

// Colours designed in the Display P3 space, as the sRGB colours our bitmaps and widgets
// are drawn in. Components outside the sRGB gamut are clipped to 0...1 per channel.
QColor fromDisplayP3(double red, double green, double blue, double alpha = 1.0);
