#pragma once

#include "Capture/CaptureResult.h"
#include "Document/Project.h"

// The clip of a finished recording, to be appended to `project`'s timeline: "Recording
// <n>" where n counts every clip already there plus this one, on track 0 at the end of the
// timeline (the latest end of any clip), the whole recording from 0 s, the recording's
// media paths (the camera movie only when one was kept), its frame size as the source
// size, the camera bubble on only with a camera movie, and the zoom track of the manual
// zoom marks (empty without marks). A recording whose frames already show the pointer
// gets no drawn cursor.
Clip recordingClip(const Project& project, const CaptureResult& result, Uuid id);
