/*
 * Hands out the timeline's texts and two undo names as a constant table; %1 and %2 are stored as
 * written and not filled in here.
 */
#include "Document/Strings/StringTable.h"

namespace {
constexpr StringEntry kTable[] = {
    {"timeline.keyframe.a11y", "Zoom keyframe at %1, %2"},
    {"timeline.keyframe.full", "full frame"},
    {"timeline.keyframe.zoomed", "zoomed in"},
    {"timeline.scale.label", "Timeline zoom"},
    {"timeline.scale.value", "%1 px/s"},
    {"undo.resizeTrack", "Resize Track"},
    {"undo.splitClip", "Split Clip"},
};
static_assert(isSortedByKey(kTable));
}

StringTable timelineStrings() { return kTable; }
