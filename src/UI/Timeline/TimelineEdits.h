#pragma once

#include "Document/Project.h"

#include <cstddef>
#include <optional>

// The timeline's edits as plain functions of the project: what the widget's gestures and
// commands compute before they write anything.
namespace TimelineEdits {

// The playhead time a press at content x sets: x in seconds, held to the project's length
// (upper bound first, so an empty project always gives 0) and then to 0; with Shift, the
// nearest clip edge strictly within 0.2 s. Without a project there is no upper bound and
// nothing to snap to.
double scrubTime(const Timeline* timeline, double x, double pixelsPerSecond, bool shiftPressed);
// The clip start or end strictly nearer than 0.2 s to t; of equally near ones the first
// met (clips in list order, a clip's start before its end). Every row counts, whatever its
// flags.
std::optional<double> snappedToClipBoundary(const Timeline* timeline, double t);

// The first clip in list order that holds t more than 0.05 s inside both of its ends.
const Clip* clipToSplit(const Timeline& timeline, double t);
// Cuts the clip with this id at timeline time t: it keeps its id, name and place and ends
// at t; the rest is appended as a copy named "<name> (2)" with `secondID`. Key times stay
// source times, so they are not shifted. Nothing when no clip has the id.
void splitClip(Timeline& timeline, const Uuid& clipID, double t, const Uuid& secondID);

// The zoom after a step by `factor`, held to 16 ... 400 pixels per second.
double zoomed(double pixelsPerSecond, double factor);

enum class TrackFlag { muted, locked, visible };
// Flips a flag of the project's row `index`; false (and nothing changed) for a row the
// project does not have.
bool toggleTrackFlag(Project& project, std::size_t index, TrackFlag flag);

// One drag of a row's bottom edge. The first move on a row remembers its height and the
// whole project; each move gives the new height (the start height plus the drag's travel,
// held to 32 ... 160, not rounded); the end hands back the remembered project for the one
// undo step. Rows the project does not have are left alone.
class TrackResize {
public:
    // The height to give row `index` now, or none when the project has no such row.
    std::optional<double> move(const Project& project, std::size_t index, double translation);
    // The project as it was when the drag began (none when no drag was under way); back
    // to idle.
    std::optional<Project> end();

    std::optional<std::size_t> trackIndex() const { return trackIndex_; }

private:
    std::optional<std::size_t> trackIndex_;
    double initialHeight_ = 0;
    std::optional<Project> snapshot_;
};

} // namespace TimelineEdits
