#include "App/UserFolders.h"

#include <QDir>
#include <QStandardPaths>

QString userFolder(UserFolder kind)
{
    const QStandardPaths::StandardLocation location = kind == UserFolder::videos  ? QStandardPaths::MoviesLocation
                                                      : kind == UserFolder::music ? QStandardPaths::MusicLocation
                                                                                  : QStandardPaths::PicturesLocation;
    const QString folder = QStandardPaths::writableLocation(location);
    if (!folder.isEmpty() && QDir(folder).exists())
        return folder;
    return QDir::homePath();
}
