#pragma once

#include <QColor>

#include <algorithm>

// The colour `t` of the way from `from` to `to` (0 gives `from`, 1 gives `to`), every
// channel and the opacity alike: the in-between look of an animated hover or selection.
// A spring's overshoot carries a card's size past its end but not its colour: `t` outside
// 0 to 1 counts as the nearer end.
inline QColor mixedColor(const QColor& from, const QColor& to, double t)
{
    const auto way = static_cast<float>(std::clamp(t, 0.0, 1.0));
    const auto channel = [way](float a, float b) { return a + (b - a) * way; };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}
