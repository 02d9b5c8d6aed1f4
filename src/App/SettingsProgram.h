#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A desktop settings program we know, found on the search path. Linux has no per-program
// screen-recording permission to point at, so the program opens at its start page.
struct SettingsProgram {
    QString executable;   // absolute path

    // The first known program found in `searchPaths` (empty: the PATH), none when the
    // desktop has none of them.
    static std::optional<SettingsProgram> find(const QStringList& searchPaths = {});
    // Starts it detached from us; false when it could not be started.
    bool start() const;
};
