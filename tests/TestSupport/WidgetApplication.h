#pragma once

#include "UI/Design/DarkAppearance.h"

#include <QApplication>

// The test program's one QApplication, offscreen unless the test asks for a platform. It is
// made on first use and never destroyed: Qt's own input-device statics (made by simulated
// key presses) are gone by the time static destructors would take the application down.
inline void ensureWidgetApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_widgets";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The application on the real xcb platform of the test X server ($DISPLAY), for tests that
// need what only a real display has: a window manager's focus, the desktop's key bindings.
inline void ensureX11WidgetApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        ensureWidgetApplication();
    }
}

// The same application dressed as the application dresses itself (Fusion on the dark
// palette), for tests that look at colours or take screenshots. Its widgets need velnor_ui.
inline void ensureDarkWidgetApplication()
{
    ensureWidgetApplication();
    static const bool dressed = [] {
        applyDarkAppearance(*qApp);
        return true;
    }();
    (void)dressed;
}
