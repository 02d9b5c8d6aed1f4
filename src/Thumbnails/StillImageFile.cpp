/*
 * Encodes an image through a QSaveFile, which replaces the target only on commit, so a failed
 * write leaves an earlier picture as it was.
 */
#include "Thumbnails/StillImageFile.h"

#include <QImageWriter>
#include <QSaveFile>

bool writeStillImage(const QImage& image, const std::filesystem::path& path, const char* format, int quality)
{
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
