#pragma once

#include "Compositor/Compositor.h"
#include "Platform/Image/Image.h"
#include "Platform/Media/I420Picture.h"

#include <cstdint>
#include <memory>
#include <optional>

// Frames whose recording lies still on its background (Compositor::laysStill), made in the
// encoder's 4:2:0 planes without the round trip through BGRA that a plain encode never
// makes: the background converted once and kept while it does not change, the recording's
// own samples shrunk (or copied) into their place, and only the pixels where the
// recording's edges meet what lies under it (its rounded corners, an edge between two
// chroma samples) composed in BGRA and converted, in the row pass that makes them. What is
// drawn over the recording is the caller's, as for a frame shown as it is. Used from one
// thread at a time, frames in their order.
class LaidPlanes {
public:
    // The frame's picture, of under's size, from the recording's decoded planes; nothing
    // where its shrink cannot be made.
    std::optional<I420Planes> lay(const Compositor::LaidStill& still, const I420Planes& recording);

private:
    // The background the kept planes were converted from, held so its key stays its own.
    Image under_;
    std::shared_ptr<std::uint8_t> underPlanes_;
};
