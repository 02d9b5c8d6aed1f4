/*
 * Builds an upload's multipart body on disk. head makes everything before the file's bytes,
 * buildMultipartBody then copies the file behind it and adds the closing boundary, so the order of
 * writes is the format itself. Each step that fails returns at once with a message from fileError.
 */
#include "Ecosystem/UploadBody.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <string_view>

namespace {

constexpr qint64 kChunkBytes = 1024 * 1024;

struct ContentType {
    std::string_view extension;
    std::string_view type;
};
// Extensions must be lower-case here, because mimeType lowers only the file's suffix before
// comparing.
constexpr std::array<ContentType, 6> kContentTypes{{
    {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},
    {"mov", "video/quicktime"},
    {"gif", "image/gif"},
    {"webm", "video/webm"},
    {"mkv", "video/x-matroska"},
}};

QByteArray quotedFileName(const QString& filePath)
{
    // Only the last path component is sent, without its folders.
    QByteArray name = QFileInfo(filePath).fileName().toUtf8();
    name.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return name;
}

// Ends after the disposition line, so the caller can add further header lines; a blank line must
// follow before the part's content.
QByteArray partHeader(const QString& boundary, const QByteArray& disposition)
{
    return "--" + boundary.toUtf8() + "\r\nContent-Disposition: form-data; " + disposition + "\r\n";
}

QByteArray head(const QString& filePath, const QString& title, const std::optional<QString>& description,
                const QString& boundary)
{
    QByteArray text = partHeader(boundary, R"(name="title")") + "\r\n" + title.toUtf8() + "\r\n";
    if (description && !description->isEmpty())
        text += partHeader(boundary, R"(name="description")") + "\r\n" + description->toUtf8() + "\r\n";
    text += partHeader(boundary, R"(name="file"; filename=")" + quotedFileName(filePath) + '"');
    // The double line break ends the headers, so the next byte written must be the file's first.
    text += "Content-Type: " + QByteArray::fromStdString(mimeType(filePath)) + "\r\n\r\n";
    return text;
}

std::string fileError(const QFile& file, const char* what)
{
    return std::string(what) + " '" + file.fileName().toStdString() + "': " + file.errorString().toStdString();
}

bool writeAll(QFile& out, const QByteArray& bytes)
{
    // A failed write returns -1 and a partial one a smaller count; both differ from the size.
    return out.write(bytes) == bytes.size();
}

}  // namespace

std::string mimeType(const QString& filePath)
{
    // The suffix is what follows the last dot: "clip.final.MP4" gives "mp4".
    const QString extension = QFileInfo(filePath).suffix().toLower();
    for (const ContentType& entry : kContentTypes) {
        if (extension == QLatin1String(entry.extension.data(), static_cast<qsizetype>(entry.extension.size())))
            return std::string(entry.type);
    }
    return "application/octet-stream";
}

// The caller's boundary must be the one named in the request's Content-Type and must not occur in
// the parts' contents.
Result<TempFile, std::string> buildMultipartBody(const QString& filePath, const QString& title,
                                                       const std::optional<QString>& description,
                                                       const QString& boundary)
{
    Result<TempFile, std::string> body = TempFile::inPrivateFolder("velnor-upload-", ".bin");
    if (!body)
        return fail(body.error());
    // From here on, returning the error drops `body`, which removes the file.
    QFile out(QString::fromStdString(body->path().string()));
    if (!out.open(QIODevice::WriteOnly))
        return fail(fileError(out, "Cannot open"));
    if (!writeAll(out, head(filePath, title, description, boundary)))
        return fail(fileError(out, "Cannot write"));

    QFile source(filePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(fileError(source, "Cannot open"));
    for (;;) {
        const QByteArray chunk = source.read(kChunkBytes);
        // An empty read means either the end of the file or a failure; only error() tells them
        // apart.
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError)
                return fail(fileError(source, "Cannot read"));
            break;
        }
        if (!writeAll(out, chunk))
            return fail(fileError(out, "Cannot write"));
    }
    // The leading line break belongs to the boundary, not to the file's content.
    if (!writeAll(out, "\r\n--" + boundary.toUtf8() + "--\r\n"))
        return fail(fileError(out, "Cannot write"));
    // Writes are buffered, so a full disk may show only now; without this check the body could be
    // returned cut short.
    if (!out.flush())
        return fail(fileError(out, "Cannot write"));
    return std::move(*body);
}
