/*
 * Takes evenly spaced frames from a movie, either as JPEG files in a folder or as images in
 * memory. generate queues makeStrip on the background pool, which reuses the folder's frames when
 * their count matches and none is older than the movie; otherwise it removes them, opens a
 * StripMaker and writes what that makes. StripMaker keeps one open reader together with the sample
 * times, so frames can be asked for in several batches without opening the movie again.
 */
#include "Thumbnails/ClipThumbnailStripGenerator.h"

#include "Platform/Media/MediaReader.h"
#include "Thumbnails/StillImageFile.h"
#include "Support/DeferredWork.h"


#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace {

constexpr int kStripJpegQuality = 78;
constexpr int kFrameHeight = 288;
constexpr int kMaxFrames = 32;
// How far from its sample time a frame may be taken: far enough to take a key frame near it
// rather than decoding up to a key frame interval of frames to reach the exact time.
constexpr double kFrameToleranceSeconds = 0.4;

bool isFrameFile(const fs::directory_entry& entry)
{
    const std::string name = entry.path().filename().string();
    // Only regular files: anything else there (a FIFO) is not ours and would hold a reader.
    std::error_code error;
    return !name.starts_with(".") && name.starts_with("frame-") && entry.path().extension() == ".jpg"
           && entry.is_regular_file(error);
}

// std::nullopt means the folder could not be opened, for example because it does not exist yet; a
// readable folder without frames gives an empty list.
std::optional<std::vector<fs::path>> listFrames(const fs::path& folder)
{
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
        return std::nullopt;
    std::vector<fs::path> frames;
    for (const fs::directory_entry& entry : entries)
        if (isFrameFile(entry))
            frames.push_back(entry.path());
    // Directory order is unspecified. Name order is time order because makeStrip pads the index to
    // two digits: frame-02 comes before frame-10.
    std::sort(frames.begin(), frames.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return frames;
}

std::vector<fs::path> makeStrip(const fs::path& from, const fs::path& into, int frameCount)
{
    using namespace ClipThumbnailStripGenerator;
    std::error_code error;
    if (!fs::exists(from, error))
        return {};
    const int count = std::clamp(frameCount, 1, kMaxFrames);
    // The count must match exactly, so a strip that lost a frame is made again: 23 files never
    // serve a request for 24.
    if (auto cached = cachedFrames(into, count); cached && isCacheFresh(from, *cached))
        return *cached;

    // The folder may hold the caller's other files: only our own frames go.
    if (auto stale = listFrames(into))
        for (const fs::path& frame : *stale)
            fs::remove(frame, error);
    // This call sets error afresh, so a stale frame that could not be removed does not end the
    // build here.
    fs::create_directories(into, error);
    if (error || !fs::is_directory(into, error))
        return {};

    std::optional<StripMaker> maker = StripMaker::open(from, count);
    if (!maker)
        return {};
    std::vector<int> all(std::size_t(count), 0);
    for (int i = 0; i < count; ++i)
        all[std::size_t(i)] = i;
    std::vector<QImage> frames;
    maker->make(all, frames);
    std::vector<fs::path> written;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].isNull())
            continue;
        // The file takes its number from the slot, so a missing frame leaves a gap and the later
        // frames keep their place in time.
        const fs::path file = into / fmt::format("frame-{:02d}.jpg", i);
        if (writeStillImage(frames[i], file, "jpeg", kStripJpegQuality))
            written.push_back(file);
    }
    return written;
}

} // namespace

namespace ClipThumbnailStripGenerator {

QFuture<std::vector<fs::path>> generate(const fs::path& from, const fs::path& into, int frameCount)
{
    return DeferredWork::run([from, into, frameCount] { return makeStrip(from, into, frameCount); });
}

std::optional<StripMaker> StripMaker::open(const fs::path& movie, int frameCount)
{
    auto reader = MediaReader::open(movie);
    if (!reader || !(*reader)->videoTrack() || !(*reader)->duration())
        return std::nullopt;
    const double duration = (*reader)->duration()->seconds();
    if (!std::isfinite(duration) || duration <= 0)
        return std::nullopt;
    const QSize size = fittedSize((*reader)->videoTrack()->uprightSize(), QSize(0, kFrameHeight));
    // One thread: a frame taken near a key frame is one decode, which more threads would
    // only delay by a frame each after every seek.
    if (!(*reader)->setVideoOutput({size, FrameOrientation::upright, 1}))
        return std::nullopt;
    // The count is limited here too: 0 gives one sample time, 100 gives 32.
    return StripMaker(std::move(*reader), duration, sampleTimes(duration, std::clamp(frameCount, 1, kMaxFrames)));
}

StripMaker::StripMaker(std::unique_ptr<MediaReader> reader, double duration, std::vector<double> times)
    : reader_(std::move(reader)), duration_(duration), times_(std::move(times))
{
}

StripMaker::StripMaker(StripMaker&&) noexcept = default;
StripMaker& StripMaker::operator=(StripMaker&&) noexcept = default;
StripMaker::~StripMaker() = default;

void StripMaker::make(const std::vector<int>& indices, std::vector<QImage>& frames, const std::atomic<bool>* stop)
{
    // Slots filled by an earlier call keep their images, since the size stays the same from batch
    // to batch.
    frames.resize(times_.size());
    for (const int i : indices) {
        // Looked at between frames only: a decode under way is finished and the frames made so far
        // stay.
        if (stop != nullptr && stop->load())
            return;
        if (i < 0 || std::size_t(i) >= times_.size())
            continue;
        DeferredWork::pauseWhileHeld();   // a recording that began meanwhile goes first
        auto frame = reader_->videoFrameNear(MediaTimestamp::fromSeconds(times_[std::size_t(i)]),
                                             MediaTimestamp::fromSeconds(kFrameToleranceSeconds));
        if (frame && *frame)
            frames[std::size_t(i)] = (*frame)->image;
    }
}

int recommendedFrameCount(double forWidth)
{
    // A width of 1000 gives 12.5, so 13 frames; 100 gives 2, raised to 3. Limiting comes before
    // the conversion, so a huge width cannot overflow the int.
    return int(std::clamp(std::ceil(forWidth / 80.0), 3.0, 24.0));
}

std::vector<double> sampleTimes(double duration, int count)
{
    // Written as a negation so that a NaN duration is turned away as well.
    if (count < 1 || !(duration > 0))
        return {};
    if (count == 1)
        return {duration * 0.5};
    // With 10.05 s and 4 frames, usable is 10 and slice 2.5, giving 1.25, 3.75, 6.25 and 8.75. The
    // lower bound keeps the slices above zero for very short movies.
    const double usable = std::max(duration - 0.05, 0.05);
    const double slice = usable / count;
    std::vector<double> times;
    times.reserve(count);
    for (int i = 0; i < count; ++i)
        times.push_back(std::min(slice * (i + 0.5), usable));
    return times;
}

std::optional<std::vector<fs::path>> cachedFrames(const fs::path& in, int expecting)
{
    auto frames = listFrames(in);
    // The sign is tested before the conversion, which would turn a negative number into a huge
    // one.
    if (!frames || expecting < 0 || frames->size() != std::size_t(expecting))
        return std::nullopt;
    return frames;
}

bool isCacheFresh(const fs::path& source, const std::vector<fs::path>& frames)
{
    // all_of holds for an empty list, which would make a folder without frames count as fresh.
    if (frames.empty())
        return false;
    std::error_code error;
    const auto movieTime = fs::last_write_time(source, error);
    if (error)
        return false;
    return std::all_of(frames.begin(), frames.end(), [&](const fs::path& frame) {
        std::error_code frameError;
        const auto frameTime = fs::last_write_time(frame, frameError);
        // Equal times count as fresh; a frame whose time cannot be read does not.
        return !frameError && frameTime >= movieTime;
    });
}

} // namespace ClipThumbnailStripGenerator
