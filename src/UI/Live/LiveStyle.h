#pragma once

#include "Live/LiveState.h"
#include "UI/Design/StyleKit.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <string>

class QLabel;
class QWidget;

// Shared pieces of the live screens' look: texts and icons drawn in white at fixed
// opacities on the dark surface, with accents in the brand's colours.

// The status dot's colour: white at 30 % while disconnected, warning while on the way,
// success when connected, destructive after a failure.
QColor statusColor(const LiveState::ConnectionState& state);
