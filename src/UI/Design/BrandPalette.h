#pragma once

// The interface's colours as designed: Display P3 components, opacity 1. Brand turns
// them into the colours views draw with; build-time tools that paint in the brand's
// colours read them here without linking the interface.
struct P3Color {
    double red = 0;
    double green = 0;
    double blue = 0;

    friend bool operator==(const P3Color&, const P3Color&) = default;
};

namespace BrandPalette {

inline constexpr P3Color primary{0.7, 0.38, 1.0};
inline constexpr P3Color primaryHigh{0.6, 0.3, 0.95};
inline constexpr P3Color accent{1.0, 0.42, 0.8};
inline constexpr P3Color destructive{0.96, 0.27, 0.32};
inline constexpr P3Color success{0.2, 0.82, 0.52};
inline constexpr P3Color warning{1.0, 0.75, 0.25};
inline constexpr P3Color background{0.05, 0.05, 0.08};
inline constexpr P3Color surface{0.08, 0.08, 0.12};
inline constexpr P3Color surfaceHigh{0.12, 0.12, 0.16};
inline constexpr P3Color trackVideo{0.42, 0.55, 0.95};
inline constexpr P3Color trackAudio{0.36, 0.78, 0.5};
inline constexpr P3Color trackMusic{0.65, 0.42, 0.95};
inline constexpr P3Color trackOverlay{0.98, 0.62, 0.3};

} // namespace BrandPalette
