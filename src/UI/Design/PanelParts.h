#pragma once

#include <QColor>
#include <QString>

class QFont;
class QFrame;
class QLabel;
class QWidget;

// Small pieces the dark sheets and panels share.

// White at an opacity, the colour of text and symbols on the dark surfaces.
QColor whiteAt(double opacity);

// A plain-text label in a font and colour.
QLabel* textLabel(const QString& content, const QFont& font, const QColor& colour, QWidget* parent);

// The one-pixel divider between a header and its content (white at 0.06).
QFrame* hairlineDivider(QWidget* parent);
