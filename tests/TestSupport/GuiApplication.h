#pragma once

#include <QGuiApplication>

// Text needs the font database, which needs a QGuiApplication (offscreen in tests). One
// is made on first use and never destroyed: as a static it went after the libraries it
// tears down with, and crashed the program at exit.
inline void ensureGuiApplication()
{
    if (QGuiApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "test_compositor";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
}
