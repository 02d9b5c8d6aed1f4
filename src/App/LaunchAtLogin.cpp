/*
 * Switches starting at login on or off by writing or removing a desktop entry in the user's
 * autostart folder. The entry's text is built around the executable's path, which is escaped for
 * the Exec line. The caller gives both paths and gets a readable message when a file operation
 * fails.
 */
#include "App/LaunchAtLogin.h"

#include <QByteArray>
#include <QDir>
#include <QSaveFile>
#include <QString>

#include <cstdlib>
#include <system_error>

namespace LaunchAtLogin {

namespace {

// An Exec argument as the desktop entry format reads it: quoted when it holds a reserved
// character, with the quoting's own escapes, then '%' and '\' escaped for the string value.
std::string execArgument(const std::string& argument)
{
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    // '%' is not reserved, so it alone brings no quotes; the second pass still doubles it.
    if (argument.find_first_of(reserved) == std::string::npos) {
        quoted = argument;
    } else {
        quoted = "\"";
        for (const char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    std::string escaped;
    // Must run after the quoting, as it also doubles the backslashes added there: a$b becomes
    // "a\$b" and then "a\\$b", and a single backslash ends up as four.
    for (const char c : quoted) {
        if (c == '%')
            escaped += "%%";
        else if (c == '\\')
            escaped += "\\\\";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

std::filesystem::path autostartFolder()
{
    // An unset or empty variable falls back to .config in the home folder too.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as XDG says.
    if (configHome && *configHome == '/')
        return std::filesystem::path(configHome) / "autostart";
    return std::filesystem::path(QDir::homePath().toStdString()) / ".config" / "autostart";
}

std::filesystem::path autostartEntry() { return autostartFolder() / entryFileName; }

std::string entryText(const std::filesystem::path& executable)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velnor Screen\n"
           "GenericName=Screen Recorder\n"
           "Comment=Record the screen and edit the recording\n"
           "Exec=" + execArgument(executable.string()) + "\n"
           "Icon=velnor-screen\n"
           "Terminal=false\n"
           "StartupWMClass=VelnorScreen\n"
           "X-GNOME-Autostart-enabled=true\n";
}

Result<void, std::string> apply(bool launches, const std::filesystem::path& executable,
                                const std::filesystem::path& entry)
{
    std::error_code error;
    if (!launches) {
        // Removing an entry that is not there is no error, so switching off twice succeeds.
        std::filesystem::remove(entry, error);
        if (error)
            return fail("cannot remove " + entry.string() + ": " + error.message());
        return {};
    }
    std::filesystem::create_directories(entry.parent_path(), error);
    if (error)
        return fail("cannot make " + entry.parent_path().string() + ": " + error.message());
    QSaveFile file(QString::fromStdString(entry.string()));
    const std::string text = entryText(executable);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an older entry as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0 || !file.commit())
        return fail("cannot write " + entry.string() + ": " + file.errorString().toStdString());
    return {};
}

} // namespace LaunchAtLogin
