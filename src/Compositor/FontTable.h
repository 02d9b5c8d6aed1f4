#pragma once

#include "Document/TextStyle.h"

#include <QFont>

#include <string_view>

// The one place where font names of the looks meet the families installed here
// (fontconfig, from the packages scripts/install-deps installs).
namespace FontTable {

// The family drawn for a stored font name or design name; unknown names get the system family.
QString family(std::string_view fontName);

// The interface font of overlays, captions and chrome at a size in pixels.
QFont systemFont(double pixelSize, TextStyle::FontWeight weight);

// The badge font: key names and the four arrows.
QFont keystrokeFont(double pixelSize);

QFont::Weight qtWeight(TextStyle::FontWeight weight);

} // namespace FontTable
