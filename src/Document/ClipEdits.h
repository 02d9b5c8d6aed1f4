#pragma once

#include "Document/Project.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// Moving, trimming, rippling and splitting clips, as plain functions of the project. A move
// changes nothing until it ends; a trim rewrites the live project from the snapshot taken
// when it began, so its result depends only on the pointer's total travel.
namespace ClipEdits {

// How near, in seconds, a time must come to a clip edge to snap to it.
inline constexpr double snapToleranceSeconds = 0.2;

// Where the clip ends on the timeline.
double clipEnd(const Clip& clip);

// The edge (start, then end) of a clip strictly nearer than 0.2 s to t, on any row and
// whatever the row's flags; of equally near edges the first met in clip order. The clip
// `excludingClipID` names, if any, never attracts.
std::optional<double> snappedToClipBoundary(const Timeline& timeline, double t,
                                            const std::optional<Uuid>& excludingClipID = std::nullopt);

// Where a clip moved to `start` seconds on row `trackIndex` lands: the start held at 0,
// then its start and then its end snapped to other clips' edges less than 0.1 s away
// (the end decides).
struct ClipPlacement {
    double timelineStart = 0;
    std::int64_t trackIndex = 0;
    friend bool operator==(const ClipPlacement&, const ClipPlacement&) = default;
};
ClipPlacement snappedPlacement(const Timeline& timeline, const Clip& clip, double start, std::int64_t trackIndex);
// Puts the first clip with this id there, never over another clip of that row; nothing
// when none has it. Dropped onto a clip of the row, it goes before or after that clip, by
// the half it landed on: with `rippleOn` at once, the later clips of the row moving along
// by what it needs; without, at the nearest place of the row where it fits whole, nothing
// else moving (of two as near, the one on that half's side). Clips of other rows stay.
void placeClip(Timeline& timeline, const Uuid& clipID, const ClipPlacement& placement, bool rippleOn);

// The trim of one edge by `deltaSeconds` of timeline travel, from the clip as it was in
// `snapshot`, written into `live`. The start edge keeps the end in place and the in point
// at 0 or later; both edges keep 0.1 s of source. Nothing when either project lacks the clip.
void applyTrimPreview(Project& live, const Project& snapshot, const Uuid& clipID, bool isLeft, double deltaSeconds);
// After a trim that moved the clip's end: every other clip starting at or after its old
// end (within 0.001 s) moves by the same amount, not before 0, on every row. False when
// nothing had to move.
bool ripple(Project& live, const Project& before, const Uuid& clipID);
// After a clip of row `trackIndex` that ended at `oldEnd` was removed or changed length:
// every other clip of that row starting at or after `oldEnd` (within 0.001 s) moves by
// `delta`, not before 0, so a removal or a faster clip leaves no gap and a slower one runs
// into nothing. Clips of other rows stay. False when nothing had to move.
bool rippleRow(Timeline& timeline, std::int64_t trackIndex, double oldEnd, double delta, const Uuid& except);
// Removes every clip with this id; with `rippleOn`, the later clips of its row close the
// room it took. False when no clip had the id.
bool deleteClip(Timeline& timeline, const Uuid& clipID, bool rippleOn);

// The first clip in list order that holds t more than 0.05 s inside both of its ends.
const Clip* clipToSplit(const Timeline& timeline, double t);
// Cuts the clip with this id at timeline time t: it keeps its id, name and place and ends
// at t; the rest is appended as a copy named "<name> (2)" with `secondID`. Key times stay
// source times, so they are not shifted. Nothing when no clip has the id.
void splitClip(Timeline& timeline, const Uuid& clipID, double t, const Uuid& secondID);

enum class TrackFlag { muted, locked, visible };
// Flips a flag of the project's row `index`; false (and nothing changed) for a row the
// project does not have.
bool toggleTrackFlag(Project& project, std::size_t index, TrackFlag flag);

} // namespace ClipEdits
