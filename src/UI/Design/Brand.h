#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QLinearGradient>

#include <chrono>

// The interface's design tokens: colours, gradients, text styles, animation curves,
// spacing and corner radii. Views name a token (Brand::primary(), Brand::Spacing::md)
// and never restate its value. Each colour, gradient, font and curve is made once, on
// first use (thread-safe), and shared; nothing here changes at run time.
namespace Brand {

// Colours: the Display P3 design values of BrandPalette as sRGB (opacity 1).
const QColor& primary();
const QColor& primaryHigh();
const QColor& accent();
const QColor& destructive();
const QColor& success();
const QColor& warning();
const QColor& background();
const QColor& surface();
const QColor& surfaceHigh();
const QColor& trackVideo();
const QColor& trackAudio();
const QColor& trackMusic();
const QColor& trackOverlay();
// Not a brand colour: the desktop's standard red, the colour of a recording mark.
const QColor& standardRed();
// Not a brand colour either: the desktop's standard green, the colour of a good outcome.
const QColor& standardGreen();
// And the desktop's standard yellow, the colour of a warning sign.
const QColor& standardYellow();

// Two-colour linear gradients in the filled shape's own unit coordinates
// (QGradient::ObjectMode): primary to accent from the top-left corner to the bottom-right
// one; destructive to accent from the left edge to the right one, at mid-height.
const QLinearGradient& primaryGradient();
const QLinearGradient& recordingPulse();

namespace Typography {
const QFont& display();   // large title, rounded, bold
const QFont& headline();  // title 3, semibold
const QFont& body();
const QFont& callout();   // medium
const QFont& caption();
const QFont& timecode();  // title 3, monospaced (every digit of equal width), semibold
} // namespace Typography

// An animation curve for a view change: the easing over the duration. Springs overshoot
// 1 before they settle, and run until they have settled.
struct Animation {
    QEasingCurve curve;
    std::chrono::milliseconds duration;
};

namespace Motion {
const Animation& snappy();  // spring, response 0.28 s, damping fraction 0.9
const Animation& smooth();  // spring, response 0.55 s, damping fraction 0.85
const Animation& soft();    // ease in and out, 0.4 s
const Animation& quick();   // ease out, 0.18 s
} // namespace Motion

// Distances in logical pixels.
namespace Spacing {
inline constexpr double xs = 4;
inline constexpr double sm = 8;
inline constexpr double md = 12;
inline constexpr double lg = 16;
inline constexpr double xl = 24;
inline constexpr double xxl = 32;
} // namespace Spacing

// Corner radii in logical pixels.
namespace Radius {
inline constexpr double sm = 6;
inline constexpr double md = 10;
inline constexpr double lg = 14;
inline constexpr double xl = 20;
} // namespace Radius

} // namespace Brand
