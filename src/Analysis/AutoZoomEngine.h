#pragma once

#include "Document/Recording/CursorTrack.h"
#include "Document/Recording/InputEvent.h"
#include "Document/Recording/ZoomKeyframes.h"
#include "Document/AutoZoomConfig.h"
#include "Math/Geometry.h"
#include "Support/Result.h"

#include <QFuture>

#include <filesystem>
#include <optional>
#include <span>
#include <string>

struct Clip;

struct AutoZoomError {
    enum class Code {
        eventsUnreadable,   // the clip's event track could not be read or decoded
        invalidZoomLevel,   // not a positive finite magnification
        pictureUnreadable,  // a clip without clicks: its movie could not be analysed
    };
    Code code;
    std::string detail;

    std::string message() const;

    bool operator==(const AutoZoomError&) const = default;
};

// What a run reads of a clip: its track files (resolved against the bundle folder) and
// settings.
struct AutoZoomSources {
    // A clip's: its event and cursor tracks, source size, auto-zoom settings, cursor
    // smoothing, and its out point as the duration.
    static AutoZoomSources of(const Clip& clip, const std::filesystem::path& bundleFolder);

    std::optional<std::filesystem::path> eventsFile;  // absent: the clip has no event track
    std::optional<std::filesystem::path> cursorFile;  // absent: the clip has no cursor track
    // The recording: absent when the clip has no picture; its length also bounds the tracks.
    std::optional<std::filesystem::path> videoFile;
    Size sourceSize;
    AutoZoomConfig config;
    double cursorSmoothing = 0;  // the clip's cursor style smoothing
    ProjectTime duration;        // the clip's out point: the track covers 0 to it
};

// Turns a recording's clicks into its zoom track: clicks close in time and place form
// one zoom that eases in on them, holds while they go on and eases back to the full frame.
class AutoZoomEngine {
public:
    // Runs on a worker thread. Disabled auto-zoom or a clip without an event track gives
    // an empty track. An event track that cannot be read, or an unusable zoom level, is an
    // error rather than an empty track, so that a caller keeps the zoom track it has.
    // A missing or damaged cursor track only means the zooms centre on the clicks.
    QFuture<Result<ZoomTrack, AutoZoomError>> generate(const Clip& clip, const std::filesystem::path& bundleFolder) const;
    QFuture<Result<ZoomTrack, AutoZoomError>> generate(AutoZoomSources sources) const;

    static Result<ZoomTrack, AutoZoomError> generateNow(const AutoZoomSources& sources);

    // The zoom track of `events` (in track order) with focus points taken from `cursor`
    // (already smoothed). A duration, source size or zoom level that is not a positive
    // finite number gives an empty track; without clicks the track is the full frame at
    // 0 and at the duration.
    static ZoomTrack generateKeyframes(std::span<const InputEvent> events, const CursorTrack& cursor, Size sourceSize,
                                       const AutoZoomConfig& config, ProjectTime duration);
};
