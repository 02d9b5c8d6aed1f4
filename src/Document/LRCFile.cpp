#include "Document/LRCFile.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <system_error>

namespace {

LRCFileError tooLarge(const std::filesystem::path& path)
{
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
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return fail(unreadable(path, "it is a folder."));
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > kLRCFileSizeLimit)
        return fail(tooLarge(path));

    std::ifstream file(path, std::ios::binary);
    if (!file)
        return fail(unreadable(path, "it does not exist or cannot be opened."));
    // Read in pieces up to one byte past the limit: a special file or one still growing
    // has no trustworthy size.
    std::string text;
    std::array<char, 64 * 1024> buffer{};
    while (file) {
        file.read(buffer.data(), buffer.size());
        text.append(buffer.data(), static_cast<std::size_t>(file.gcount()));
        if (text.size() > kLRCFileSizeLimit)
            return fail(tooLarge(path));
    }
    if (file.bad())
        return fail(unreadable(path, "a read error occurred."));
    return CaptionsTrack::fromLRC(text);
}

Result<void, LRCFileError> exportLRCFile(const CaptionsTrack& track, const std::filesystem::path& path)
{
    const std::string text = track.toLRC();
    QSaveFile file(QFile::decodeName(path.c_str()));
    const auto size = static_cast<qint64>(text.size());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), size) != size || !file.commit())
        return fail(LRCFileError{fmt::format("The caption file \"{}\" could not be written: {}",
                                             path.filename().string(), file.errorString().toStdString())});
    return {};
}
