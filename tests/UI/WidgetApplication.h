#pragma once

#include "UI/Design/DarkAppearance.h"

#include <QApplication>

// Widgets need a QApplication (offscreen in tests); one is made on first use, dressed
// as the application dresses itself, and never destroyed: Qt's own input-device
// statics (made by simulated key presses) are gone by the time static destructors
// would take the application down.
inline void ensureWidgetApplication()
{
    if (QApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "test_ui";
        static char* argv[] = {name, nullptr};
        applyDarkAppearance(*new QApplication(argc, argv));
    }
}
