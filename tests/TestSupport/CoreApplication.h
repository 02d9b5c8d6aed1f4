#pragma once

#include <QCoreApplication>

// Network replies and timers need an event loop; one application object is made on
// first use and lives until the test program ends.
inline void ensureCoreApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "test_ecosystem";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
}
