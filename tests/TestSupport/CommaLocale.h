#pragma once

#include "TestSupport/TempDir.h"

#include <clocale>
#include <cstdlib>
#include <string>

// Switches the C locale to German (decimal comma), as a Qt application does with the
// user's locale at start-up; compiles the locale into a temporary folder when the
// system has not generated it. Restores the "C" locale when it goes away.
class CommaLocale {
public:
    CommaLocale()
    {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
            return;
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str()); // warnings give a non-zero status
        setenv("LOCPATH", dir_.path().c_str(), 1);
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // True when the decimal separator really is a comma now.
    static bool active() { return std::string(std::localeconv()->decimal_point) == ","; }

private:
    TempDir dir_;
};
