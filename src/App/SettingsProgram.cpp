/*
 * Looks for the first installed program of a fixed list and launches it as a process of its own.
 */
#include "App/SettingsProgram.h"

#include "Support/Log.h"

#include <QProcess>
#include <QStandardPaths>

#include <array>

namespace {

const Log settingsProgramLog{"SettingsProgram"};

// GNOME, KDE Plasma, Xfce, Cinnamon and MATE, in that order.
constexpr std::array kKnownPrograms{"gnome-control-center", "systemsettings", "xfce4-settings-manager",
                                    "cinnamon-settings", "mate-control-center"};

} // namespace

std::optional<SettingsProgram> SettingsProgram::find(const QStringList& searchPaths)
{
    for (const char* name : kKnownPrograms) {
        // An empty result means not found. The list's order decides when several are installed:
        // gnome-control-center wins over systemsettings.
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name), searchPaths);
        if (!found.isEmpty())
            return SettingsProgram{found};
    }
    return std::nullopt;
}

bool SettingsProgram::start() const
{
    // True says only that the process was started; nothing here follows it afterwards.
    if (QProcess::startDetached(executable, {}))
        return true;
    settingsProgramLog.error("Could not start {}", executable.toStdString());
    return false;
}
