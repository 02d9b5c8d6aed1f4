#pragma once

#include <QRgb>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

// A video source on the session's PipeWire daemon, as a desktop sharing its screen offers
// one: BGRx frames of one size that go out when the test sends them, each with the pointer
// as cursor metadata (position, and a new pointer image when the test gives one).
class PipeWireVideoSource {
public:
    struct PointerImage {
        int width = 0;
        int height = 0;
        int hotspotX = 0;
        int hotspotY = 0;
    };

    PipeWireVideoSource(int width, int height);
    ~PipeWireVideoSource();
    PipeWireVideoSource(const PipeWireVideoSource&) = delete;
    PipeWireVideoSource& operator=(const PipeWireVideoSource&) = delete;

    // The source's node, once the daemon has announced it; none when it never is.
    std::optional<std::uint32_t> node();
    // A new connection to the same daemon, for a consumer (what a portal hands over).
    // The caller owns the descriptor; -1 when none could be made.
    int connectionForConsumer();
    // A consumer is linked and the buffers are agreed.
    bool waitUntilStreaming();
    // Sends one frame of `color` with the pointer at (x, y); false when it could not go out.
    bool send(QRgb color, int x, int y, std::optional<PointerImage> image = std::nullopt);
    // Whether the frames sent so far had room for the pointer (the consumer asked for it).
    bool carriesPointer() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
