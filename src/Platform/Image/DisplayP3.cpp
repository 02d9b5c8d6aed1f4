/*
 * Maps a Display P3 colour to sRGB through a Qt colour transform and clips each channel on its
 * own, so different out-of-gamut inputs can give the same result.
 */
#include "Platform/Image/DisplayP3.h"

#include <QColorSpace>
#include <QColorTransform>

#include <algorithm>

QColor fromDisplayP3(double red, double green, double blue, double alpha)
{
    // Built on the first call and kept, with initialisation that C++ makes thread-safe.
    static const QColorTransform toSrgb =
        QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace(QColorSpace::SRgb));
    // The transform answers out-of-gamut colours in extended range; widgets and 8-bit
    // bitmaps need 0...1.
    const QColor mapped = toSrgb.map(QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                                                      static_cast<float>(blue)));
    const auto clip = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return QColor::fromRgbF(clip(mapped.redF()), clip(mapped.greenF()), clip(mapped.blueF()),
                            std::clamp(static_cast<float>(alpha), 0.0f, 1.0f));
}
