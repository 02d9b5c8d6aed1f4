#pragma once

#include "Capture/ClipMediaPaths.h"

#include "TestSupport/TempDir.h"

#include <string>

// The media paths a bundle names for a new clip, inside a test's folder.
inline ClipMediaPaths clipPathsIn(const TempDir& bundle, const std::string& id)
{
    ClipMediaPaths paths;
    const std::string base = "media/clip-" + id;
    paths.videoRelative = base + ".mov";
    paths.audioRelative = base + ".m4a";
    paths.cursorRelative = base + "-cursor.json";
    paths.eventsRelative = base + "-events.json";
    paths.cameraRelative = base + "-camera.mov";
    paths.videoPath = bundle / paths.videoRelative;
    paths.audioPath = bundle / paths.audioRelative;
    paths.cursorPath = bundle / paths.cursorRelative;
    paths.eventsPath = bundle / paths.eventsRelative;
    paths.cameraPath = bundle / paths.cameraRelative;
    return paths;
}
