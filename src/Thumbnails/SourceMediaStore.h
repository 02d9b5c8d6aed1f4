#pragma once

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The filmstrip and the waveform of a source movie, kept in the bundle's "thumbnails" folder
// so that the next opening reads them instead of decoding the movie again. One file per
// picture kind and source, named after the source's file name and a key of its path, size
// and modification time: a movie that is replaced or changed gets new names, so a stale
// store is never read. Each file says which source it was made of and ends with a digest of
// its content; a damaged, foreign or stale file reads as nothing (the caller makes the
// pictures again and writes over it). Writes go to a fresh file renamed into place, so a
// reader never sees a half-written store. Every name begins with "clip-", as the timeline's
// other pictures do; "recent.jpg" and the rest of the folder are left alone.
namespace SourceMediaStore {

// What identifies the source's content: its path in the bundle, its size and its
// modification time (nanoseconds since 1970).
struct SourceStamp {
    std::string path;
    std::uintmax_t size = 0;
    std::int64_t modified = 0;
    friend bool operator==(const SourceStamp&, const SourceStamp&) = default;
};

// The stamp of the regular file at bundle / relativePath (links followed); none when it is
// missing or not a regular file.
std::optional<SourceStamp> stampOf(const std::filesystem::path& bundle, const std::string& relativePath);

enum class Kind { filmstrip, waveform };

// "thumbnails/clip-<file name>-<path key>-<content key>-strip.store" (or "-wave.store").
std::filesystem::path fileFor(const std::filesystem::path& bundle, const SourceStamp& source, Kind kind);

// A filmstrip: the frames in time order over the whole source, a null image where a frame
// could not be made; the source's length in seconds.
struct Filmstrip {
    std::vector<QImage> frames;
    double duration = 0;
};

struct Waveform {
    QImage picture;
    double duration = 0;
};

// The stored filmstrip of `source` when it holds exactly `frameCount` frames.
std::optional<Filmstrip> readFilmstrip(const std::filesystem::path& bundle, const SourceStamp& source, int frameCount);
// The first frame that is there of any stored filmstrip of `source`, without decoding the others.
std::optional<QImage> readFirstFrame(const std::filesystem::path& bundle, const SourceStamp& source);
std::optional<Waveform> readWaveform(const std::filesystem::path& bundle, const SourceStamp& source);

// Write the store (frames as JPEG, the waveform as PNG) and remove the stores of the same
// kind left from earlier contents of the same path. False when it could not be written.
bool writeFilmstrip(const std::filesystem::path& bundle, const SourceStamp& source, const Filmstrip& strip);
bool writeWaveform(const std::filesystem::path& bundle, const SourceStamp& source, const Waveform& waveform);

} // namespace SourceMediaStore
