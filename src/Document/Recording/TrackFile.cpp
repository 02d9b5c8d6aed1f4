#include "Document/Recording/TrackFile.h"

#include "Document/BundleFiles.h"
#include "Support/RegularFile.h"

#include <limits>

namespace fs = std::filesystem;

std::string TrackError::message() const
{
    switch (code) {
    case Code::readFailed:
        return "Could not read track file: " + detail;
    case Code::decodeFailed:
        return "Could not decode track file: " + detail;
    case Code::writeFailed:
        return "Could not write track file: " + detail;
    }
    return {};
}

namespace TrackFile {

Result<std::string, TrackError> read(const fs::path& path)
{
    return readRegularFile(path, std::numeric_limits<std::uintmax_t>::max()).map_error([](const RegularFileError& error) {
        return TrackError{TrackError::Code::readFailed, error.reason()};
    });
}

Result<void, TrackError> writeAtomically(const fs::path& path, std::string_view bytes)
{
    return writeFileAtomically(path, bytes).map_error([](const ProjectBundleError& error) {
        return TrackError{TrackError::Code::writeFailed, error.description()};
    });
}

} // namespace TrackFile
