#pragma once

#include "Document/Timeline.h"

#include <QColor>

#include <string_view>

// A track kind's look, the same in row backgrounds, track headers and clip bars.
const QColor& trackTint(Timeline::TrackKind kind);
std::string_view trackSymbol(Timeline::TrackKind kind);
