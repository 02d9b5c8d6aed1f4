#pragma once

struct Clip;

// Timeline and source times of a clip, through its speed ramp when it has one, else at its
// constant speed (below 0.01 counted as 0.01). The source time of a timeline time is
// limited to the clip's in and out points.
double clipSourceTime(const Clip& clip, double timelineSeconds);
double clipTimelineTime(const Clip& clip, double sourceSeconds);
