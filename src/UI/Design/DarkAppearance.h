#pragma once

#include <QPalette>

class QApplication;

// The interface is dark whatever the desktop prefers: Qt's Fusion style with a palette
// made of the brand's colours. Secondary text (captions, release notes) takes the
// palette's PlaceholderText colour.
QPalette darkPalette();
void applyDarkAppearance(QApplication& application);
