#pragma once

#include <QGuiApplication>

// Text needs the font database, and screens and key events need a QGuiApplication (offscreen
// unless the test asks for a platform). One is made on first use and never destroyed: as a
// static it went after the libraries it tears down with, and crashed the program at exit.
inline void ensureGuiApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_gui";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
}
