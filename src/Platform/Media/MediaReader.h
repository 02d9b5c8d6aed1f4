#pragma once

#include "Platform/Media/I420Picture.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/MediaTimestamp.h"
#include "Support/Result.h"

#include <QImage>
#include <QSize>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class MediaTrackKind { video, audio, other };

struct MediaTrackInfo {
    int index = 0;                        // the stream's index in the container
    MediaTrackKind kind = MediaTrackKind::other;
    std::string codecName;
    std::optional<MediaTimestamp> duration;
    // Video only: coded size and the clockwise rotation (0, 90, 180, 270) that shows it upright.
    QSize size;
    int rotationDegrees = 0;
    // Audio only.
    int sampleRate = 0;
    int channels = 0;
    // The track's name as the file stores it (a movie's handler name, else its title);
    // empty when it has none.
    std::string name;

    QSize uprightSize() const { return rotationDegrees % 180 == 0 ? size : size.transposed(); }
};

struct VideoFrame {
    QImage image;                         // Format_ARGB32_Premultiplied (BGRA bytes in memory)
    MediaTimestamp time;
    bool opaque = false;                  // every pixel known opaque: converted from a YUV or grey picture
};

// Interleaved float samples; frames() = samples.size() / channels.
struct AudioChunk {
    std::vector<float> samples;
    int sampleRate = 0;
    int channels = 0;
    MediaTimestamp time;

    std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

struct AVFrame;

// A decoded video frame before its conversion to BGRA: its time now, its picture when
// converted (by the reader that decoded it or by a VideoFrameConverter, on any thread), so
// frames a caller passes over cost no conversion. Copies share the decoded picture.
class DecodedVideoFrame {
public:
    MediaTimestamp time;

    // The same picture, converted to `size` (upright; the frame's own when absent) instead
    // of the size its reader was asked for. Scaling in the conversion costs one pass.
    DecodedVideoFrame resized(std::optional<QSize> size) const
    {
        DecodedVideoFrame copy = *this;
        copy.size_ = size;
        return copy;
    }
    // The decoder's own planes when the picture is 8-bit 4:2:0 in BT.601 at limited range,
    // of even sides, shown upright at its own size, and the reader converts it to the very
    // bytes I420Planes::toBgra gives; nothing otherwise.
    std::optional<I420Planes> i420() const;

private:
    friend class MediaReader;
    friend class VideoFrameConverter;
    std::shared_ptr<const AVFrame> picture_;
    int rotationDegrees_ = 0;      // clockwise, applied when converted
    std::optional<QSize> size_;    // the upright output size asked for; the frame's own when absent
};

// Converts decoded frames to BGRA pictures, writing into the picture of an earlier
// conversion that no one holds any more (a fresh 1080p picture costs 8 MB of page faults
// each frame). A converted picture must not be written to while it is in use elsewhere:
// QImage's copy on write keeps that safe. One thread uses a converter at a time.
class VideoFrameConverter {
public:
    // `source` is named in errors; up to `kept` earlier pictures wait to be written into again
    // (a player that decodes ahead holds more pictures at once than a reader's caller).
    explicit VideoFrameConverter(std::filesystem::path source, std::size_t kept = 3);
    // Where the pictures of frames not turned come from instead: a picture of the size and
    // format with at least `spill` bytes of room after its last row, nobody else's, or null
    // without memory. A pool shared with the frames' other pictures keeps no picture idle
    // here that those could use. Nothing is kept then.
    using PictureSource = std::function<QImage(QSize size, QImage::Format format, std::size_t spill)>;
    VideoFrameConverter(std::filesystem::path source, PictureSource pictures);
    ~VideoFrameConverter();
    VideoFrameConverter(const VideoFrameConverter&) = delete;
    VideoFrameConverter& operator=(const VideoFrameConverter&) = delete;

    // The frame as Format_ARGB32_Premultiplied at its output size and orientation. The same
    // decoded frame asked for twice in a row is converted once.
    Result<VideoFrame, MediaError> convert(const DecodedVideoFrame& frame);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

enum class FrameOrientation { upright, stored };

struct VideoOutput {
    std::optional<QSize> size;            // exact output size (upright); the track's own when absent
    FrameOrientation orientation = FrameOrientation::upright;
    // The video decoder's threads, taken when it opens (at the first frame read); 0 gives one
    // per processor the program may use and one more, each holding frames and state.
    int decoderThreads = 0;
};

struct AudioOutput {
    int sampleRate = 48000;
    int channels = 2;
};

// The largest size inside `bounds` with the aspect ratio of `source`, never larger than
// `source`; each side at least 1 pixel. A bound of 0 leaves that side unconstrained.
QSize fittedSize(QSize source, QSize bounds);

// Reads one movie or audio file. Video is decoded from the first video track, audio from
// the first audio track unless another is selected; reading one kind skips the other's
// packets, so a caller that wants both in step opens two readers. Not thread-safe: one thread uses a reader at a time.
class MediaReader {
public:
    static Result<std::unique_ptr<MediaReader>, MediaError> open(const std::filesystem::path& path);
    ~MediaReader();
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    const std::filesystem::path& path() const;
    const std::vector<MediaTrackInfo>& tracks() const;
    // The container's duration, else the longest track's; std::nullopt when neither is known.
    std::optional<MediaTimestamp> duration() const;
    const MediaTrackInfo* videoTrack() const;    // first video track, nullptr without one
    const MediaTrackInfo* audioTrack() const;    // the selected audio track (the first unless
                                                 // chosen otherwise), nullptr without one
    // Chooses the audio track that audio reading decodes: `ordinal` counts audio tracks
    // only, from 0, in the file's order. Fails for a track the file lacks, and for a change
    // once audio has been read.
    Result<void, MediaError> selectAudioTrack(int ordinal);

    // Applies to frames decoded from now on. Fails without a video track.
    Result<void, MediaError> setVideoOutput(const VideoOutput& output);
    // Applies to samples decoded from now on. Fails without an audio track or on a
    // rate or channel count below 1.
    Result<void, MediaError> setAudioOutput(const AudioOutput& output);

    // The next video frame in decode order, std::nullopt once the track has ended.
    Result<std::optional<VideoFrame>, MediaError> readVideoFrame();
    // The same, not converted yet.
    Result<std::optional<DecodedVideoFrame>, MediaError> decodeVideoFrame();
    // The frame on screen at `time`: the last one at or before it, the first one when the
    // track starts after it (the last frame when `time` is past the end); std::nullopt when
    // the track has no frame at all. Later readVideoFrame() calls go on from there.
    Result<std::optional<VideoFrame>, MediaError> videoFrameAt(MediaTimestamp time);
    // The same, not converted yet.
    Result<std::optional<DecodedVideoFrame>, MediaError> decodedVideoFrameAt(MediaTimestamp time);
    // A frame shown within `tolerance` of `time`, found with as little decoding as the key
    // frames allow: the key frame at or before time + tolerance when it is no earlier than
    // time - tolerance, else the first frame from it that is. A frame picked this way costs
    // one decode where videoFrameAt may decode up to a key frame interval. Past the track's
    // end, its last frame; std::nullopt when the track has no frame at all.
    Result<std::optional<VideoFrame>, MediaError> videoFrameNear(MediaTimestamp time, MediaTimestamp tolerance);

    // The next chunk of audio, std::nullopt once the track has ended (the resampler's tail
    // included). A chunk holds what one packet decodes to, a few thousand frames at most.
    Result<std::optional<AudioChunk>, MediaError> readAudio();
    // Positions audio reading so the next chunk starts at `time` (samples before it dropped),
    // each sample as reading from the start gives it: a coded track is decoded from a little
    // before `time`, so that its decoder has settled there.
    Result<void, MediaError> seekAudio(MediaTimestamp time);

private:
    MediaReader();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
