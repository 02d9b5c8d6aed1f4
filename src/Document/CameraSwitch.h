#pragma once

#include "Math/ProjectTime.h"

struct Clip;

// Whether a clip's camera shows at a source time: its on/off keyframes say it when there
// are any (above 0.5 is on), else the camera's own switch. The preview and the export both
// go by it.
bool showsCamera(const Clip& clip, ProjectTime source);
// Whether the camera shows at some time, so its recording is worth reading.
bool mayShowCamera(const Clip& clip);
