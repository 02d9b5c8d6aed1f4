/*
 * Converts between timeline and source seconds through the clip's own mapping.
 */
#include "Playback/ClipTime.h"

#include "Document/Clip.h"

#include <algorithm>

double clipSourceTime(const Clip& clip, double timelineSeconds)
{
    const double source = clip.sourceTime(ProjectTime{timelineSeconds}).seconds;
    // std::clamp needs low <= high: in 5 with out 3 gives 5.
    return std::clamp(source, clip.sourceIn.seconds, std::max(clip.sourceIn.seconds, clip.sourceOut.seconds));
}

double clipTimelineTime(const Clip& clip, double sourceSeconds)
{
    return clip.timelineTime(ProjectTime{sourceSeconds}).seconds;
}
