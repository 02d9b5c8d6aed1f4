#pragma once

#include <QColor>
#include <QString>

#include <string_view>

class QFont;
class QFrame;
class QLabel;
class QPainterPath;
class QProgressBar;
class QRectF;
class QWidget;

// The small pieces every dark surface is built of: its colours, plain labels, symbols and
// dividers. A view that needs one of these calls it here rather than keeping its own.

// `colour` at `opacity` (0...1) of its own alpha.
QColor withOpacity(const QColor& color, double opacity);

// White at an opacity, the colour of text and symbols on the dark surfaces.
QColor whiteAt(double opacity);

// The outline of `rect` with corners of `radius`, to fill or stroke.
QPainterPath roundedRectPath(const QRectF& rect, double radius);

// Fills the widget's background with `colour`.
void fillBackground(QWidget& widget, const QColor& color);

// A plain-text label in a font and colour (texts from users, OBS or the desktop are never
// read as markup).
QLabel* textLabel(const QString& content, const QFont& font, const QColor& color, QWidget* parent);
void setLabelColor(QLabel& label, const QColor& color);

// A label showing a symbol of the table at `size` logical pixels; the symbol's name is its
// "symbol" property.
QLabel* symbolLabel(std::string_view symbol, double size, const QColor& color, QWidget* parent);
void setSymbol(QLabel& label, std::string_view symbol, double size, const QColor& color);

// A one-pixel line of white at `opacity`: across (between a header and its content) or
// upright (between two panes).
QFrame* hairlineDivider(QWidget* parent, double opacity = 0.06, Qt::Orientation orientation = Qt::Horizontal);

// A bar 4 pixels tall of `steps` steps, without text, filled in `fill` on white at 12 %:
// the progress of a long job.
QProgressBar* thinProgressBar(int steps, const QColor& fill, QWidget* parent);
