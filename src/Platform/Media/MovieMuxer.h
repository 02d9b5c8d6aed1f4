#pragma once

#include "Platform/Media/MovieWriter.h"

#include "Support/Result.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVPacket;
struct AVStream;

// The mux stage of a MovieWriter: the container and its file. The encode stages add their
// streams to it and hand it their packets; it interleaves them into the file, keeps a
// recording's file ending with whole fragments and tells when the disk runs short.
//
// Threads: created, opened, finished and closed by the writer's owner thread; in between
// write() and roomForAnotherFragment() belong to the writer's muxing thread alone (the
// encode stages call them from there). It has no queue and no thread of its own: a packet
// is in the file (or has failed) when write() returns. diskFull() may be read on any thread.
class MovieMuxer {
public:
    using Failure = std::function<void(const std::string& message)>;

    // The container's muxer; no file is touched until open(). `fail` hears of a failed write.
    static Result<std::unique_ptr<MovieMuxer>, WriterError> create(const std::filesystem::path& path,
                                                                   const MovieWriterSettings& settings, Failure fail);
    ~MovieMuxer();
    MovieMuxer(const MovieMuxer&) = delete;
    MovieMuxer& operator=(const MovieMuxer&) = delete;

    // Refuses a codec the container cannot carry (`kind` is "video" or "audio").
    Result<void, WriterError> check(int codecId, const char* kind) const;
    // A stream for an encode stage, in the order the movie lists them; null without memory.
    AVStream* addStream();
    // Whether encoders for this container keep their headers out of the stream.
    bool wantsGlobalHeader() const;

    // Opens the file and writes the header; a recording's is fragmented from its first
    // keyframe on, a fragment at least every quarter second, so the file plays up to its
    // last complete fragment.
    Result<void, std::string> open();
    bool isOpen() const { return headerWritten_; }

    // Writes a packet, its stream and times already set. False (and the failure told,
    // prefixed by `what`) when the write failed. A recording's file is flushed after each
    // packet, so while writes succeed it ends with whole fragments.
    bool write(AVPacket* packet, const char* what);
    // Whether the recording's disk has room for the fragment being gathered, the next one,
    // and a reserve.
    bool roomForAnotherFragment() const;
    // The disk filled up, or a recording ended before it did.
    bool diskFull() const { return diskFull_; }
    void markDiskFull() { diskFull_ = true; }

    // Writes the movie's end (an export's index with it); false (told) when that failed.
    bool finish();
    // Closes the file, which stays.
    void close();
    // A recording cut back to the end of its last whole fragment: the one the disk had no
    // room for no longer hides the end of the movie, and its room is free again.
    void cutToLastFragment();
    // Removes the file, if this muxer made it.
    void removeFile();

private:
    MovieMuxer() = default;
    // Whether a write into the file went through; told to the failure handler when not.
    bool wentThrough(int result, const char* what);

    std::filesystem::path path_;
    MovieContainer container_ = MovieContainer::quickTime;
    bool realTime_ = true;
    Failure fail_;
    AVFormatContext* format_ = nullptr;
    bool fileOpen_ = false;
    bool createdFile_ = false;   // only a file this muxer opened is ever removed
    bool headerWritten_ = false;
    // A recording's file size after its last complete write: the end of its last whole
    // fragment. Touched by the muxing thread, and by the owner once that has stopped.
    std::int64_t keptBytes_ = 0;
    std::int64_t largestFragment_ = 0;
    std::atomic<bool> diskFull_{false};
};
