/*
 * Moves caption tracks between CaptionsTrack and LRC files on disk. Import reads the whole file
 * through readRegularFile, checks its encoding and hands the text to CaptionsTrack::fromLRC;
 * export takes the text of toLRC and writes it through QSaveFile. Failures on both sides come back
 * as an LRCFileError whose message names the file without its folder.
 */
#include "Document/LRCFile.h"
#include "Document/Codec/Utf8.h"
#include "Support/RegularFile.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <fmt/format.h>

#include <system_error>

namespace {

LRCFileError tooLarge(const std::filesystem::path& path)
{
    // The integer division turns the byte limit into whole MiB: 10 * 1024 * 1024 bytes print as
    // 10.
    return LRCFileError{fmt::format("The caption file \"{}\" is larger than {} MiB and was not imported.",
                                    path.filename().string(), kLRCFileSizeLimit / (1024 * 1024))};
}

LRCFileError unreadable(const std::filesystem::path& path, std::string_view reason)
{
    return LRCFileError{fmt::format("The caption file \"{}\" could not be read: {}", path.filename().string(), reason)};
}

} // namespace

Result<CaptionsTrack, LRCFileError> importLRCFile(const std::filesystem::path& path)
{
    const Result<std::string, RegularFileError> text = readRegularFile(path, kLRCFileSizeLimit);
    if (text) {
        // A file in another encoding would turn into replacement characters: refuse it.
        if (!isValidUtf8(*text))
            return fail(unreadable(path, "it is not UTF-8 text."));
        return CaptionsTrack::fromLRC(*text);
    }
    switch (text.error().code) {
    case RegularFileError::Code::tooLarge:
        return fail(tooLarge(path));
    case RegularFileError::Code::notRegular: {
        std::error_code error;
        // The error_code overload does not throw; if the type cannot be read it returns false, and
        // the path is reported as not regular.
        return fail(unreadable(path, std::filesystem::is_directory(path, error) ? "it is a folder."
                                                                                : "it is not a regular file."));
    }
    case RegularFileError::Code::cannotOpen:
        return fail(unreadable(path, "it does not exist or cannot be opened."));
    case RegularFileError::Code::readFailed:
    case RegularFileError::Code::writeFailed:   // reading never writes
        break;
    }
    return fail(unreadable(path, "a read error occurred."));
}

Result<void, LRCFileError> exportLRCFile(const CaptionsTrack& track, const std::filesystem::path& path)
{
    const std::string text = track.toLRC();
    QSaveFile file(QFile::decodeName(path.c_str()));
    const auto size = static_cast<qint64>(text.size());
    // The steps run left to right and stop at the first failure. A short write counts as one, and
    // until commit() succeeds the target keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), size) != size || !file.commit())
        return fail(LRCFileError{fmt::format("The caption file \"{}\" could not be written: {}",
                                             path.filename().string(), file.errorString().toStdString())});
    return {};
}
