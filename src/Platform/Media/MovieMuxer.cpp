#include "Platform/Media/MovieMuxer.h"

#include "Platform/Media/FfmpegHandles.h"

#include "Support/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>

#include <sys/statvfs.h>

namespace {

const Log movieMuxerLog{"MovieWriter"};

// Room a recording leaves on its disk besides twice its largest fragment: for the movie's
// end, the cursor and event tracks and the project file.
constexpr std::int64_t kMuxerDiskReserveBytes = 1 << 20;
// The longest stretch of a recording that a kill can lose once it is written.
constexpr const char* kRecordingFragmentMicroseconds = "250000";

std::string muxerContainerName(MovieContainer container)
{
    return container == MovieContainer::mpeg4 ? "MPEG-4" : "QuickTime";
}

}   // namespace

Result<std::unique_ptr<MovieMuxer>, WriterError> MovieMuxer::create(const std::filesystem::path& path,
                                                                     const MovieWriterSettings& settings, Failure fail)
{
    std::unique_ptr<MovieMuxer> muxer(new MovieMuxer());
    muxer->path_ = path;
    muxer->container_ = settings.container;
    muxer->realTime_ = settings.realTime;
    muxer->fail_ = std::move(fail);
    const char* name = settings.container == MovieContainer::mpeg4 ? "mp4" : "mov";
    if (avformat_alloc_output_context2(&muxer->format_, nullptr, name, path.c_str()) < 0 || !muxer->format_)
        return ::fail(WriterError{"cannot create a " + muxerContainerName(settings.container) + " muxer"});
    return muxer;
}

MovieMuxer::~MovieMuxer()
{
    if (format_) {
        if (fileOpen_)
            avio_closep(&format_->pb);
        avformat_free_context(format_);
    }
}

Result<void, WriterError> MovieMuxer::check(int codecId, const char* kind) const
{
    const auto codec = static_cast<AVCodecID>(codecId);
    // Refused here, before anything is written, rather than by the muxer's header.
    if (avformat_query_codec(format_->oformat, codec, FF_COMPLIANCE_NORMAL) != 1)
        return fail(WriterError{"the " + muxerContainerName(container_) + " container cannot carry "
                                + avcodec_get_name(codec) + " " + kind});
    return {};
}

AVStream* MovieMuxer::addStream() { return avformat_new_stream(format_, nullptr); }

bool MovieMuxer::wantsGlobalHeader() const { return (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0; }

Result<void, std::string> MovieMuxer::open()
{
    if (const int opened = avio_open(&format_->pb, path_.c_str(), AVIO_FLAG_WRITE); opened < 0)
        return fail("cannot open '" + path_.string() + "': " + ffmpegErrorText(opened));
    fileOpen_ = true;
    createdFile_ = true;
    AVDictionary* options = nullptr;
    if (realTime_) {
        // Fragments from the first keyframe on: the file is playable up to the last complete
        // one. A fragment is cut at every keyframe and at least every quarter second besides:
        // the muxer keeps a fragment in memory until it is cut, so with keyframes alone a
        // process killed in its first second would leave a movie with no picture or sound.
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        av_dict_set(&options, "frag_duration", kRecordingFragmentMicroseconds, 0);
        av_dict_set(&options, "flush_packets", "1", 0);
    }
    const int wrote = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (wrote < 0) {
        avio_closep(&format_->pb);
        fileOpen_ = false;
        removeFile();
        return fail("cannot write the movie header: " + ffmpegErrorText(wrote));
    }
    // Audio of a fragment is interleaved with its video; keep the interleaver's wait short.
    format_->max_interleave_delta = 500000;
    headerWritten_ = true;
    if (realTime_) {
        avio_flush(format_->pb);
        keptBytes_ = avio_tell(format_->pb);
    }
    return {};
}

bool MovieMuxer::write(AVPacket* packet, const char* what)
{
    return wentThrough(av_interleaved_write_frame(format_, packet), what);
}

bool MovieMuxer::wentThrough(int result, const char* what)
{
    if (result >= 0 && realTime_) {
        avio_flush(format_->pb);
        result = format_->pb->error;
    }
    if (result >= 0) {
        if (realTime_) {
            const std::int64_t end = avio_tell(format_->pb);
            largestFragment_ = std::max(largestFragment_, end - keptBytes_);
            keptBytes_ = end;
        }
        return true;
    }
    if (result == AVERROR(ENOSPC) || result == AVERROR(EFBIG) || result == AVERROR(EDQUOT))
        diskFull_ = true;
    fail_(what + ffmpegErrorText(result));
    return false;
}

bool MovieMuxer::roomForAnotherFragment() const
{
    struct statvfs disk {};
    if (::statvfs(path_.parent_path().c_str(), &disk) != 0)
        return true;
    const auto room = static_cast<std::int64_t>(disk.f_bavail) * static_cast<std::int64_t>(disk.f_frsize);
    return room >= 2 * largestFragment_ + kMuxerDiskReserveBytes;
}

bool MovieMuxer::finish() { return wentThrough(av_write_trailer(format_), "finishing the movie failed: "); }

void MovieMuxer::close()
{
    if (fileOpen_) {
        avio_closep(&format_->pb);
        fileOpen_ = false;
    }
    headerWritten_ = false;
}

void MovieMuxer::cutToLastFragment()
{
    std::error_code error;
    std::filesystem::resize_file(path_, static_cast<std::uintmax_t>(keptBytes_), error);
    if (error)
        movieMuxerLog.error("cutting '{}' back to its last fragment failed: {}", path_.string(), error.message());
}

void MovieMuxer::removeFile()
{
    if (!createdFile_)
        return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    createdFile_ = false;
}
