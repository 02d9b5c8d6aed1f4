#pragma once

#include <QString>

#include <string_view>

class QLabel;
class QPushButton;
class QWidget;

// Pieces the effect panels share.

// The red message under a panel's first control (caption2, red at 85 %); hidden while empty.
QLabel* inspectorErrorLine(QWidget* parent);

// A small bordered button of a symbol and a text in the caption font at medium weight.
QPushButton* inspectorButton(const QString& text, std::string_view symbol, QWidget* parent);
