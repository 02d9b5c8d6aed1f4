#pragma once

#include "Live/LiveState.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <string>

class QLabel;
class QWidget;

// Shared pieces of the live screens' look: texts and icons drawn in white at fixed
// opacities on the dark surface, with accents in the brand's colours.

// `colour` at `opacity` (0...1) of its own alpha.
QColor withOpacity(const QColor& colour, double opacity);
inline QColor liveWhiteAt(double opacity) { return withOpacity(Qt::white, opacity); }

// The status dot's colour: white at 30 % while disconnected, warning while on the way,
// success when connected, destructive after a failure.
QColor statusColor(const LiveState::ConnectionState& state);

// A one-line plain-text label (names from OBS or the desktop are never read as markup).
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
void setLabelColour(QLabel& label, const QColor& colour);
// A label showing a symbol of the table at `size` logical pixels.
QLabel* symbolLabel(std::string_view symbol, double size, const QColor& colour, QWidget* parent);
void setSymbol(QLabel& label, std::string_view symbol, double size, const QColor& colour);
