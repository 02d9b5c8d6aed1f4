#pragma once

#include "Document/Project.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// Moving and trimming a clip on the timeline, as plain functions of the project. A move
// changes nothing until it ends; a trim rewrites the live project from the snapshot taken
// when it began, so its result depends only on the pointer's total travel.
namespace ClipEdits {

// The edge (start, then end) of another clip strictly nearer than 0.2 s to t, on any row;
// of equally near edges the first met in clip order.
std::optional<double> snappedToClipBoundary(const Timeline& timeline, double t, const Uuid& excludingClipID);

// The row at content y: the row that holds it; above the first row the first, below the
// last row the last, and in the gap between two rows the nearer of the two (the lower one
// at the exact middle). 0 for an empty list.
std::size_t trackIndexAtY(std::span<const Timeline::Track> tracks, double y);

// Where a clip dragged by (dx, dy) pixels lands: the start moved by dx held at 0, its start
// and then its end snapped to other clips' edges less than 0.1 s away (the end decides),
// and a new row only for a vertical travel of more than 30 pixels, found from the centre
// of the row it is drawn on.
struct ClipPlacement {
    double timelineStart = 0;
    std::int64_t trackIndex = 0;
    friend bool operator==(const ClipPlacement&, const ClipPlacement&) = default;
};
ClipPlacement placementAfterDrag(const Timeline& timeline, std::span<const Timeline::Track> tracks, const Clip& clip,
                                 double dx, double dy, double pixelsPerSecond);
// Puts the first clip with this id there; nothing when none has it.
void placeClip(Timeline& timeline, const Uuid& clipID, const ClipPlacement& placement);

// The trim of one edge by `deltaSeconds` of timeline travel, from the clip as it was in
// `snapshot`, written into `live`. The start edge keeps the end in place and the in point
// at 0 or later; both edges keep 0.1 s of source. Nothing when either project lacks the clip.
void applyTrimPreview(Project& live, const Project& snapshot, const Uuid& clipID, bool isLeft, double deltaSeconds);
// After a trim that moved the clip's end: every other clip starting at or after its old
// end (within 0.001 s) moves by the same amount, not before 0, on every row. False when
// nothing had to move.
bool ripple(Project& live, const Project& before, const Uuid& clipID);

// The trim's travel in seconds, signed, to one decimal: "+1.5s", "-0.5s", "+0.0s".
QString trimTooltip(double trimOffsetX, double pixelsPerSecond);

} // namespace ClipEdits
