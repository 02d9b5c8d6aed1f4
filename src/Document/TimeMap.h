#pragma once

#include "Document/Uuid.h"
#include "Math/ProjectTime.h"

#include <cstddef>
#include <optional>
#include <vector>

struct Clip;
struct Timeline;

// One stretch of the file: a clip with a picture playing without a break.
struct TimeMapPiece {
    Uuid clipID;
    std::size_t clipIndex = 0;   // the clip's position in Timeline::clips
    double outputStart = 0;      // seconds from the file's start: the same as on the timeline
    double timelineStart = 0;    // where the stretch begins on the timeline
    double duration = 0;         // seconds; the same on the timeline and in the file
    TimeRange source;            // the part of the recording shown, on its own time axis
    bool startsClip = true;      // the stretch begins where its clip begins

    double outputEnd() const { return outputStart + duration; }
    double timelineEnd() const { return timelineStart + duration; }
    friend bool operator==(const TimeMapPiece&, const TimeMapPiece&) = default;
};

// A stretch where a clip's picture lies under another clip's and is not seen.
struct TimeMapCover {
    Uuid clipID;                 // the clip not seen
    std::size_t clipIndex = 0;
    Uuid byClipID;               // the clip seen there
    double timelineStart = 0;
    double duration = 0;

    double timelineEnd() const { return timelineStart + duration; }
    friend bool operator==(const TimeMapCover&, const TimeMapCover&) = default;
};

// The layout of the file, decided once from the timeline: the timeline's drawing, the
// export, the GIF, the export sheet, the preview and the sound all read it, so the file
// holds what the timeline shows. The file runs from the timeline's 0 to the end of its
// last clip, at the same times: a gap between clips is black and silent. Where clips with
// a picture overlap, one on a shown row before one on a hidden row (whose picture is
// black), then the one on the upper row (the lower track index; on one row the one stored
// first) plays and the other is covered there (`covers`). Every clip's sound plays where
// it lies unless its row is muted, whether its picture is seen or not; audio-only clips
// have no picture and make no piece.
struct TimeMap {
    std::vector<TimeMapPiece> pieces;   // in timeline order
    std::vector<TimeMapCover> covers;   // by start
    double length = 0;                  // seconds of the file
    bool overlaps = false;              // clips with a picture overlap somewhere

    // The piece playing at a timeline time (start inclusive, end exclusive); none in a gap.
    const TimeMapPiece* pieceAt(double timelineSeconds) const;
    // Where a timeline time lands in the file: the same time, within 0 … length.
    double outputSeconds(double timelineSeconds) const;
};

TimeMap timeMap(const Timeline& timeline);

// The clip as one piece of the map shows it: its in and out points narrowed to the piece's
// source range and its start moved to the piece's, every look kept but the entry transition
// of a piece that does not begin the clip. The whole clip when the piece is all of it.
Clip pieceClip(const Clip& clip, const TimeMapPiece& piece);

// Where the editor puts a new overlay on a clip: `seconds` as the viewer sees them (all of
// the clip when it is shorter), centred on the middle of what the clip shows, as a range
// on the recording's axis. A clip with no length gets `seconds` from its in point.
TimeRange overlayPlacement(const Clip& clip, double seconds);
// The same when the playhead stands at `playheadSeconds` on the timeline: within the clip,
// the overlay begins at the playhead, moved back only as far as needed to end with the
// clip; outside it (or with no playhead), as overlayPlacement.
TimeRange overlayPlacementAt(const Clip& clip, double seconds, std::optional<double> playheadSeconds);

// A clip's own time, counted from its first shown frame in seconds as the viewer sees them
// (speed and ramp applied), as a time on its recording's axis, where its overlays, captions
// and ramp keyframes live. Before its start the clip's first speed carries on backwards.
double recordingSeconds(const Clip& clip, double clipSeconds);
// The other way: a recording time as seconds from the clip's first shown frame.
double clipSeconds(const Clip& clip, double recordingSeconds);
// A stretch of the clip's own time (start and length as the viewer sees them) on the
// recording's axis. Nothing is limited: a negative start or a stretch past the end maps too.
TimeRange recordingRange(const Clip& clip, double clipStart, double clipDuration);

// `after` is `before` with its pace changed (its speed or its ramp): its titles and pictures
// that the change left as they were are moved on the recording's axis so that each keeps its
// start and length as the viewer sees them, whatever the new pace, as they were laid out
// (a 3 s title lasts 3 s under a ramp as at any speed). Captions, marks and zoom keyframes
// follow what was recorded and stay. Nothing changes when the pace did not.
void keepOverlaysOnScreen(const Clip& before, Clip& after);
