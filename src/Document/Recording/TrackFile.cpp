#include "Document/Recording/TrackFile.h"

#include "Document/BundleFiles.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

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
namespace {

std::string lastSystemError()
{
    return std::error_code(errno, std::generic_category()).message();
}

} // namespace

Result<std::string, TrackError> read(const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error)
        return fail(TrackError{TrackError::Code::readFailed, error.message()});
    if (!fs::is_regular_file(status))
        return fail(TrackError{TrackError::Code::readFailed, "not a regular file"});
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(TrackError{TrackError::Code::readFailed, lastSystemError()});
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return fail(TrackError{TrackError::Code::readFailed, lastSystemError()});
    return bytes;
}

Result<void, TrackError> writeAtomically(const fs::path& path, std::string_view bytes)
{
    return writeFileAtomically(path, bytes).map_error([](const ProjectBundleError& error) {
        return TrackError{TrackError::Code::writeFailed, error.description()};
    });
}

} // namespace TrackFile
