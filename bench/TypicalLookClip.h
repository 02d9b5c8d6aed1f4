#pragma once

#include "Document/Clip.h"
#include "Document/Recording/CursorTrack.h"
#include "Document/Recording/EventTrack.h"

#include <filesystem>

// The typical look the compositor benches compose (CompositorBenchScene::plainClip: the
// standard background and frame, the pointer not drawn) over a pointer moving at 120 Hz
// through the whole recording, with a click and a shortcut every 0.5 s, their tracks
// written into the bundle's media folder: the scene the export and preview benches play.
inline void addTypicalLook(Clip& clip, const std::filesystem::path& bundle, double seconds)
{
    clip.background = BackgroundStyle::standard();
    clip.frame = FrameStyle::standard();
    clip.cursor = CursorStyle::standard();
    clip.cursor.isVisible = false;
    clip.cursor.clickRipple.isEnabled = false;
    CursorTrack cursor;
    EventTrack events;
    for (int i = 0; i <= static_cast<int>(seconds * 120); ++i)
        cursor.samples.push_back(CursorSample{ProjectTime{i / 120.0}, 400 + (i % 1200) * 1.0, 300 + (i % 240) * 1.5, 0});
    for (double t = 0.25; t < seconds; t += 0.5) {
        events.events.push_back(InputEvent{InputEvent::LeftMouseDown{ProjectTime{t}, 600, 400}});
        events.events.push_back(InputEvent{InputEvent::KeyDown{ProjectTime{t + 0.1}, 1, "s", InputEvent::command}});
    }
    if (cursor.writeAtomically(bundle / "media" / "cursor.json") && events.writeAtomically(bundle / "media" / "events.json")) {
        clip.sourceCursorPath = "media/cursor.json";
        clip.sourceEventsPath = "media/events.json";
    }
}
