/*
 * Lets FFmpeg read a media file through callbacks over a descriptor that was opened and checked
 * here. openMediaInput() hangs the descriptor on an AVIOContext and that on the format context,
 * which the returned MediaInput owns. FFmpeg does not free reading supplied by its caller, so both
 * MediaInputClose and the failure paths release it with freeMediaInputReading().
 */
#include "Platform/Media/MediaInput.h"

#include "Platform/Media/FfmpegHandles.h"
#include "Support/FileDescriptor.h"
#include "Support/RegularFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMediaInputBufferBytes = 1 << 15;   // what FFmpeg's own file reading uses

int readMediaInput(void* opaque, std::uint8_t* buffer, int size)
{
    const int fd = static_cast<FileDescriptor*>(opaque)->get();
    for (;;) {
        const ssize_t count = ::read(fd, buffer, static_cast<std::size_t>(size));
        if (count > 0)
            return static_cast<int>(count);
        // FFmpeg wants the end of the file as an error code of its own, not as a count of zero.
        if (count == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

std::int64_t seekMediaInput(void* opaque, std::int64_t offset, int whence)
{
    const int fd = static_cast<FileDescriptor*>(opaque)->get();
    // A question for the file's size, which must leave the reading position where it is.
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own flag and means nothing to lseek, so it is masked out.
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

// Nested files are refused: see openMediaInput().
int refuseNestedInput(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

void freeMediaInputReading(AVIOContext* io)
{
    if (!io)
        return;
    delete static_cast<FileDescriptor*>(io->opaque);
    // Freed through the context, since FFmpeg may have replaced the buffer it was first given.
    av_freep(&io->buffer);
    avio_context_free(&io);
}

} // namespace

void MediaInputClose::operator()(AVFormatContext* c) const
{
    // Fetched first: closing frees the format context that holds the pointer.
    AVIOContext* io = c->pb;
    avformat_close_input(&c);   // leaves the reading of our own file to us
    freeMediaInputReading(io);
}

Result<MediaInput, MediaError> openMediaInput(const std::filesystem::path& path)
{
    Result<FileDescriptor, RegularFileError> file = openRegularFile(path);
    if (!file) {
        if (file.error().code == RegularFileError::Code::notRegular)
            return fail(MediaError{path.string(), "Not a regular file"});
        return fail(MediaError{path.string(), "Could not open: " + file.error().reason()});
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kMediaInputBufferBytes));
    if (!buffer)
        return fail(MediaError{path.string(), "Out of memory"});
    // On the heap because the callbacks use it long after this function returns.
    auto* opened = new FileDescriptor(std::move(*file));
    AVIOContext* io = avio_alloc_context(buffer, kMediaInputBufferBytes, 0, opened, readMediaInput, nullptr, seekMediaInput);
    // Without a context nothing owns the buffer or the descriptor yet, so each is released by
    // hand.
    if (!io) {
        av_free(buffer);
        delete opened;
        return fail(MediaError{path.string(), "Out of memory"});
    }
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        freeMediaInputReading(io);
        return fail(MediaError{path.string(), "Out of memory"});
    }
    context->pb = io;
    // Set before opening, as reading the header can already ask for nested files.
    context->io_open = refuseNestedInput;
    // Frees the context, not the reading we gave it, when it fails.
    const int rc = avformat_open_input(&context, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        freeMediaInputReading(io);
        return fail(MediaError{path.string(), "Could not open: " + ffmpegErrorText(rc)});
    }
    return MediaInput(context);
}
