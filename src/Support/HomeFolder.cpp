/*
 * Puts the home folder for a leading "~": "~/a" keeps "/a".
 */
#include "Support/HomeFolder.h"

#include <QDir>

std::string expandingTilde(const std::string& path)
{
    if (path == "~" || path.starts_with("~/"))
        return QDir::homePath().toStdString() + path.substr(1);
    return path;
}
