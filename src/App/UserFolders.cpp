/*
 * Picks the folder a file dialog opens in and stores the one the user last chose from.
 * rememberFolder() writes under a settings key of the dialog's own, and rememberedFolder() reads
 * the same key back, checking that the folder still exists. Both lookups end at the home folder
 * when nothing better is there.
 */
#include "App/UserFolders.h"

#include "Platform/Settings/UserSettings.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString dialogFolderKey(DialogFolder dialog)
{
    switch (dialog) {
    case DialogFolder::openProject: return QStringLiteral("velnor.screen.lastFolder.openProject");
    case DialogFolder::importVideo: return QStringLiteral("velnor.screen.lastFolder.importVideo");
    case DialogFolder::importAudio: return QStringLiteral("velnor.screen.lastFolder.importAudio");
    case DialogFolder::stickerImage: return QStringLiteral("velnor.screen.lastFolder.stickerImage");
    case DialogFolder::exportMovie: return QStringLiteral("velnor.screen.lastFolder.exportMovie");
    }
    return {};
}

} // namespace

QString userFolder(UserFolder kind)
{
    const QStandardPaths::StandardLocation location = kind == UserFolder::videos  ? QStandardPaths::MoviesLocation
                                                      : kind == UserFolder::music ? QStandardPaths::MusicLocation
                                                                                  : QStandardPaths::PicturesLocation;
    const QString folder = QStandardPaths::writableLocation(location);
    // The empty check matters: QDir takes an empty path as the working directory, which would pass
    // the exists() test.
    if (!folder.isEmpty() && QDir(folder).exists())
        return folder;
    return QDir::homePath();
}

QString rememberedFolder(const UserSettings* defaults, DialogFolder dialog, const QString& fallback)
{
    if (defaults != nullptr) {
        const std::optional<QString> last = defaults->stringValue(dialogFolderKey(dialog));
        if (last && !last->isEmpty() && QDir(*last).exists())
            return *last;
    }
    if (!fallback.isEmpty() && QDir(fallback).exists())
        return fallback;
    return QDir::homePath();
}

void rememberFolder(UserSettings* defaults, DialogFolder dialog, const std::filesystem::path& chosen)
{
    // Normalised as text only, without touching the disk: "/home/u/clips/../a.mp4" becomes
    // "/home/u/a.mp4" and stores "/home/u". A bare "a.mp4" has no parent, so the folder stored
    // before stays.
    const std::filesystem::path folder = chosen.lexically_normal().parent_path();
    if (defaults == nullptr || folder.empty())
        return;
    defaults->setValue(dialogFolderKey(dialog), QString::fromStdString(folder.string()));
}
