#pragma once

#include <QString>

class QLabel;
class QWidget;

// The small upper-case title that opens a section of a sheet or inspector: caption2 bold,
// letter spacing 1.2, white at 0.4. Screen readers announce it as a heading, also when the
// title is empty.
QLabel* sectionHeader(const QString& title, QWidget* parent = nullptr);
