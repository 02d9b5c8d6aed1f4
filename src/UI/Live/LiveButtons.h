#pragma once

#include <QColor>

#include <string_view>

class QPushButton;

// The looks of the live screens' push buttons, in the large control size.
// standard: white on a faint fill; tinted: the tint on a fill of the tint; prominent: white
// on the tint (the window's default action); destructive: tinted with the destructive colour.
enum class LiveButtonRole { standard, tinted, prominent, destructive };

// Title, leading symbol (none when empty) and look; `tint` is ignored by the standard and
// destructive roles.
void styleLiveButton(QPushButton& button, const QString& title, std::string_view symbol, LiveButtonRole role,
                     const QColor& tint = {});
