#pragma once

#include "Platform/Media/MediaError.h"
#include "Support/Result.h"

#include <filesystem>
#include <memory>
#include <span>

struct AudioFileFormat {
    int sampleRate = 44100;
    int channels = 1;
};

// Writes interleaved float audio to a file whose container follows the path's extension
// (".wav", ".caf", ".mov", ".m4a" …). Containers that hold 32-bit float PCM get it
// unchanged; others get their default audio codec (AAC for ".m4a"). An existing file is
// replaced. Not thread-safe.
class AudioFileWriter {
public:
    static Result<std::unique_ptr<AudioFileWriter>, MediaError> create(const std::filesystem::path& path,
                                                                       AudioFileFormat format);
    ~AudioFileWriter();   // an unfinished file is closed as it stands
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    const AudioFileFormat& format() const;

    // Appends whole frames: samples.size() must be a multiple of the channel count.
    Result<void, MediaError> write(std::span<const float> interleaved);
    // Encodes what is pending, writes the trailer and closes the file. A file finished
    // without any write holds zero frames.
    Result<void, MediaError> finish();

private:
    AudioFileWriter();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
