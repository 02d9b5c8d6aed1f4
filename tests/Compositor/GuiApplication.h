#pragma once

#include <QGuiApplication>

// Text needs the font database, which needs a QGuiApplication (offscreen in tests). One
// is made on first use and lives until the test program ends.
inline void ensureGuiApplication()
{
    if (QGuiApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "test_compositor";
        static char* argv[] = {name, nullptr};
        static QGuiApplication application(argc, argv);
    }
}
