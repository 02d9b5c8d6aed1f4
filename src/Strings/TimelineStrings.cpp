/*
 * Supplies the English texts of the timeline (clips, keyframes, track headers, zoom) and the names
 * of its undo steps. Both groups share one table sorted by key, which puts the "undo." keys after
 * the "timeline." ones.
 */
#include "Strings/StringTable.h"

namespace {
// Numbered placeholders tell the caller which value goes where: 80 turns "%1 px/s" into "80 px/s".
// The track header has a text for each direction, such as "Mute %1" and "Unmute %1", while
// "undo.hideTrack" words both directions in one entry.
constexpr StringEntry kTimelineTable[] = {
    {"timeline.clipBar.a11y", "%1, %2"},
    {"timeline.clipBar.hint", "Click to select, drag to move, drag an edge to trim"},
    {"timeline.command.split", "Split Clip at Playhead"},
    {"timeline.command.zoomIn", "Zoom In Timeline"},
    {"timeline.command.zoomInShifted", "Zoom In Timeline (Shifted)"},
    {"timeline.command.zoomOut", "Zoom Out Timeline"},
    {"timeline.content.dragScrubPlayhead", "Drag to scrub the playhead"},
    {"timeline.content.playhead", "Playhead"},
    {"timeline.keyframe.a11y", "Zoom keyframe at %1, %2"},
    {"timeline.keyframe.full", "full frame"},
    {"timeline.keyframe.zoomed", "zoomed in"},
    {"timeline.scale.label", "Timeline zoom"},
    {"timeline.scale.value", "%1 px/s"},
    {"timeline.trackHeader.dragChangeTrackRow", "Drag to change track row height"},
    {"timeline.trackHeader.hide", "Hide %1"},
    {"timeline.trackHeader.lock", "Lock %1"},
    {"timeline.trackHeader.mute", "Mute %1"},
    {"timeline.trackHeader.resizeRow", "Resize %1 row"},
    {"timeline.trackHeader.show", "Show %1"},
    {"timeline.trackHeader.toggleLock", "Toggle edit lock for this track"},
    {"timeline.trackHeader.toggleMute", "Toggle audio mute for this track"},
    {"timeline.trackHeader.toggleVisibility", "Toggle visibility for this track"},
    {"timeline.trackHeader.unlock", "Unlock %1"},
    {"timeline.trackHeader.unmute", "Unmute %1"},
    {"timeline.widget.tracks", "Tracks"},
    {"undo.hideTrack", "Show or Hide Track"},
    {"undo.lockTrack", "Lock Track"},
    {"undo.moveClip", "Move Clip"},
    {"undo.muteTrack", "Mute Track"},
    {"undo.resizeTrack", "Resize Track"},
    {"undo.splitClip", "Split Clip"},
    {"undo.trimClipEnd", "Trim Clip End"},
    {"undo.trimClipStart", "Trim Clip Start"},
};
// Capitals count in the order: "zoomIn" begins "zoomInShifted" and so precedes it, and both come
// before "zoomOut" because 'I' is less than 'O'.
static_assert(isSortedByKey(kTimelineTable));
}

StringTable timelineStrings() { return kTimelineTable; }
