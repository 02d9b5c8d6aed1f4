#pragma once

#include "TestSupport/EveryLayerClip.h"

#include <filesystem>

// addEveryLayer with its cursor and event tracks written into the bundle's media folder.
inline void addEveryLayer(Clip& clip, const std::filesystem::path& bundle, double seconds)
{
    addEveryLayer(clip, seconds);
    const auto [cursor, events] = everyLayerTracks(seconds);
    if (cursor.writeAtomically(bundle / "media" / "cursor.json") && events.writeAtomically(bundle / "media" / "events.json")) {
        clip.sourceCursorPath = "media/cursor.json";
        clip.sourceEventsPath = "media/events.json";
    }
}
