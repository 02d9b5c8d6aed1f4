/*
 * Checks a media file for import and brings it into place. probe() turns the first condition that
 * fails into an ImportError carrying the file name, so the order of its checks decides which
 * reason is reported; a file that passes yields its duration and, for video, its size. copy() does
 * not probe, so a caller that wants both calls both.
 */
#include "App/MediaImport.h"

#include "Platform/Media/MediaReader.h"
#include "Support/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace {

ImportError invalidAsset(const std::string& fileName, std::string reason)
{
    return ImportError{ImportError::Code::invalidAsset, fileName, std::move(reason)};
}

std::string notPlayable(MediaKind kind)
{
    return kind == MediaKind::video ? "File is not a playable video asset." : "File is not a playable audio asset.";
}

bool hasPositiveDuration(const MediaReader& reader)
{
    const std::optional<MediaTimestamp> duration = reader.duration();
    // Infinity is above zero too, so the finite test is what turns it away; a missing duration
    // counts as not positive.
    return duration && std::isfinite(duration->seconds()) && duration->seconds() > 0;
}

} // namespace

namespace MediaImport {

const std::set<std::string>& supportedExtensions(MediaKind kind)
{
    static const std::set<std::string> video{"mov", "mp4", "m4v", "mkv"};
    static const std::set<std::string> audio{"mp3", "m4a", "wav", "aiff", "aif", "flac"};
    return kind == MediaKind::video ? video : audio;
}

std::string acceptedFormats(MediaKind kind)
{
    // AIFF stands for both aiff and aif, so five names cover six extensions; a new extension has
    // to be added to both functions.
    return kind == MediaKind::video ? "MOV, MP4, M4V, MKV" : "MP3, M4A, WAV, AIFF, FLAC";
}

Result<ImportedMedia, ImportError> probe(const std::filesystem::path& file, MediaKind kind, const std::string& fileName)
{
    Result<std::unique_ptr<MediaReader>, MediaError> opened = MediaReader::open(file);
    if (!opened)
        return fail(invalidAsset(fileName, opened.error().message));
    const MediaReader& reader = **opened;
    const std::vector<MediaTrackInfo>& tracks = reader.tracks();
    const bool playable = std::any_of(tracks.begin(), tracks.end(), [](const MediaTrackInfo& track) {
        return track.kind == MediaTrackKind::video || track.kind == MediaTrackKind::audio;
    });
    if (!playable)
        return fail(invalidAsset(fileName, notPlayable(kind)));

    const std::string zeroDuration = "File has zero duration.";
    if (kind == MediaKind::audio) {
        // For sound the track comes first: a file without one is that, whatever its length.
        if (reader.audioTrack() == nullptr)
            return fail(ImportError{ImportError::Code::noAudioTrack, fileName, {}});
        if (!hasPositiveDuration(reader))
            return fail(invalidAsset(fileName, zeroDuration));
        // Dereferencing the duration relies on hasPositiveDuration() having just found one.
        return ImportedMedia{ProjectTime{reader.duration()->seconds()}, Size{}};
    }
    // For video the length comes first: an audio-only file of zero length is reported as zero
    // duration, not as noVideoTrack.
    if (!hasPositiveDuration(reader))
        return fail(invalidAsset(fileName, zeroDuration));
    const MediaTrackInfo* video = reader.videoTrack();
    if (video == nullptr)
        return fail(ImportError{ImportError::Code::noVideoTrack, fileName, {}});
    const QSize upright = video->uprightSize();
    return ImportedMedia{ProjectTime{reader.duration()->seconds()},
                         Size{static_cast<double>(std::abs(upright.width())), static_cast<double>(std::abs(upright.height()))}};
}

Result<void, ImportError> copy(const std::filesystem::path& from, const std::filesystem::path& to,
                               const std::string& fileName)
{
    std::filesystem::path partial = to;
    // Appends to the name without a separator: clip.mov becomes clip.mov.part in the same folder,
    // so the rename stays within one directory.
    partial += ".part";
    if (Result<void, RegularFileError> copied = copyRegularFile(from, partial); !copied)
        return fail(ImportError{ImportError::Code::copyFailed, fileName, copied.error().reason()});
    std::error_code error;
    std::filesystem::rename(partial, to, error);
    if (error) {
        // The text is taken first because remove() overwrites error, clearing it on success.
        const std::string reason = error.message();
        std::filesystem::remove(partial, error);
        return fail(ImportError{ImportError::Code::copyFailed, fileName, reason});
    }
    return {};
}

} // namespace MediaImport
