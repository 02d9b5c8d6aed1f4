#pragma once

#include <QFont>

#include <optional>

// The desktop's text styles at the sizes the interface was designed at (logical pixels,
// so text keeps its proportion to the layout's point sizes), each with its own weight.
enum class TextRole { largeTitle, title, title2, title3, headline, subheadline, body, callout, footnote, caption, caption2 };

// The three font designs of the interface; their families come from the compositor's
// FontTable, the one place that maps design names to installed fonts.
enum class FontDesign { standard, rounded, monospaced };

// The system font of a text style; `weight` replaces the style's own weight when given.
QFont systemFont(TextRole role, FontDesign design = FontDesign::standard, std::optional<QFont::Weight> weight = {});
