#pragma once

#include "Support/TempFile.h"
#include "Support/Result.h"

#include <QString>

#include <optional>
#include <string>

// The content type an upload declares for a file, from its extension in any case:
// "mp4"/"m4v" video/mp4, "mov" video/quicktime, "gif" image/gif, "webm" video/webm,
// "mkv" video/x-matroska, anything else application/octet-stream.
std::string mimeType(const QString& filePath);

// Writes the multipart/form-data body of an upload (parts "title", "description" when
// given and not empty, and "file" with the file's bytes) into a new private temporary
// file "velnor-upload-<UUID>.bin", copying the file in 1 MiB chunks so that its size never
// matters. The body file goes when the returned object goes; on failure it is already
// gone. Title and description are written unchanged; in the file name, '"', CR and LF
// become %22, %0D and %0A so that it cannot end its header line.
// The error is the file system's description.
Result<TempFile, std::string> buildMultipartBody(const QString& filePath, const QString& title,
                                                       const std::optional<QString>& description,
                                                       const QString& boundary);
