#pragma once

#include "Capture/InputTracking.h"
#include "Document/Recording/CursorTrack.h"
#include "Math/Geometry.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

// The cursor track of a stream that reports the pointer beside its frames (a Wayland
// desktop sharing its screen with cursor metadata). The stream records into the feed on
// its own thread; the engine drives the tracking on the main thread. No input events can
// be followed there: only the cursor file is written.
class StreamCursorTracking : public InputTracking {
public:
    class Feed {
    public:
        // The pointer at `position` (source pixels), handled at `at` (steady clock). Kept
        // only while tracking; the newest position is remembered for the next start.
        void record(std::chrono::nanoseconds at, Point position);

    private:
        friend class StreamCursorTracking;
        std::mutex mutex_;
        std::optional<std::chrono::nanoseconds> origin_;   // set while tracking
        std::optional<Point> newest_;
        CursorTrack track_;
    };

    explicit StreamCursorTracking(std::shared_ptr<Feed> feed);
    ~StreamCursorTracking() override;

    // The track begins with where the pointer was last seen: a desktop reports it only when
    // it moves or the picture changes.
    void start(std::chrono::nanoseconds clockOrigin) override;
    Counts stop() override;
    Result<void, std::string> writeTracks(const std::filesystem::path& cursorFile,
                                          const std::filesystem::path& eventsFile) override;

private:
    std::shared_ptr<Feed> feed_;
};
