#pragma once

#include "Document/ClipEdits.h"
#include "Document/Project.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The timeline's gestures in pixels turned into the document's edits (ClipEdits): what
// the widget computes before it writes anything.
namespace TimelineEdits {

// The playhead time a press at content x sets: x in seconds, held to the project's length
// (upper bound first, so an empty project always gives 0) and then to 0; with Shift, the
// nearest clip edge strictly within 0.2 s. Without a project there is no upper bound and
// nothing to snap to.
double scrubTime(const Timeline* timeline, double x, double pixelsPerSecond, bool shiftPressed);
// The row at content y: the row that holds it; above the first row the first, below the
// last row the last, and in the gap between two rows the nearer of the two (the lower one
// at the exact middle). 0 for an empty list.
std::size_t trackIndexAtY(std::span<const Timeline::Track> tracks, double y);

// Where a clip dragged by (dx, dy) pixels lands: its start moved by dx and snapped
// (ClipEdits::snappedPlacement), and a new row only for a vertical travel of more than 30
// pixels, found from the centre of the row it is drawn on.
ClipEdits::ClipPlacement placementAfterDrag(const Timeline& timeline, std::span<const Timeline::Track> tracks,
                                            const Clip& clip, double dx, double dy, double pixelsPerSecond);

// The trim's travel in seconds, signed, to one decimal: "+1.5s", "-0.5s", "+0.0s".
QString trimTooltip(double trimOffsetX, double pixelsPerSecond);

// The zoom after a step by `factor`, held to 16 ... 400 pixels per second.
double zoomed(double pixelsPerSecond, double factor);

// One drag of a row's bottom edge. The first move on a row remembers its height; each
// move gives the new height (the start height plus the drag's travel, held to 32 ... 160,
// not rounded). Rows the project does not have are left alone.
class TrackResize {
public:
    // The height to give row `index` now, or none when the project has no such row.
    std::optional<double> move(const Project& project, std::size_t index, double translation);
    // Whether a drag was under way; back to idle.
    bool end();

    std::optional<std::size_t> trackIndex() const { return trackIndex_; }

private:
    std::optional<std::size_t> trackIndex_;
    double initialHeight_ = 0;
};

} // namespace TimelineEdits
