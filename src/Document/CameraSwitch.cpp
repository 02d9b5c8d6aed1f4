/*
 * Resolves a clip's camera switch against its keyframes, exactly for one source time and
 * conservatively for the whole clip.
 */
#include "Document/CameraSwitch.h"

#include "Document/Clip.h"

bool showsCamera(const Clip& clip, ProjectTime source)
{
    if (clip.cameraEnabledTrack.isEmpty())
        return clip.camera.isEnabled;
    return clip.cameraEnabledTrack.value(source, 0.0) > 0.5;
}

bool mayShowCamera(const Clip& clip)
{
    return clip.camera.isEnabled || !clip.cameraEnabledTrack.isEmpty();
}
