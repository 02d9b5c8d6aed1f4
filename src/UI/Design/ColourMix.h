#pragma once

#include <QColor>

// The colour `t` of the way from `from` to `to` (0 gives `from`, 1 gives `to`), every
// channel and the opacity alike: the in-between look of an animated hover or selection.
inline QColor mixedColour(const QColor& from, const QColor& to, double t)
{
    const auto channel = [t](float a, float b) { return a + (b - a) * static_cast<float>(t); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}
