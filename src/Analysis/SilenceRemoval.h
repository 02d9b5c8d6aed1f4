#pragma once

#include "Analysis/SilenceDetector.h"
#include "Document/Clip.h"
#include "Document/Uuid.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

struct Project;

// Cutting the chosen regions out of one clip. Works on source time only: the clip's
// keyframes, speed ramp, captions and overlays are copied into every piece, not re-timed.
struct SilenceRemoval {
    // A stretch of the clip's source media, in seconds from the file's start, that survives.
    struct Stretch {
        double start = 0;
        double end = 0;
        friend bool operator==(const Stretch&, const Stretch&) = default;
    };

    // A kept stretch must be longer than this to become a piece.
    static constexpr double minimumPieceSeconds = 0.05;

    std::vector<Stretch> kept;   // in source order, before the length rule
    // One copy of the clip per kept stretch longer than the minimum: a new id, the stretch
    // as its source range, laid end to end from the clip's timeline start, each as long as
    // it plays (through the clip's speed ramp when it has one).
    std::vector<Clip> pieces;
    std::int64_t row = 0;    // the replaced clip's row
    double oldEnd = 0;       // where the replaced clip ended on the timeline
    double newEnd = 0;       // where the last piece ends (the clip's start when none is left)

    // The selected regions (sorted by start; overlapping and touching ones merge), clamped
    // to the clip's source range, and what lies between them. None when nothing is
    // selected or the selection covers the whole range: there is nothing to do.
    static std::optional<SilenceRemoval> plan(const Clip& clip,
                                              const std::vector<SilenceDetector::SilentRegion>& regions,
                                              const std::set<Uuid>& selected);

    // The regions as a cut would take them out of a clip whose range is `in` to `out`
    // seconds: each within the range, and each silence `margin` seconds short of the sound
    // on either side of it (the clip's in and out points border no sound). A silence that
    // ends within one detector window of `out` runs to it, since the detector measures
    // whole windows only. A region left with no length is dropped; filler words are spoken
    // and keep their times.
    static std::vector<SilenceDetector::SilentRegion> keepingSpeech(std::vector<SilenceDetector::SilentRegion> regions,
                                                                    double margin, double in, double out);

    // Takes every clip with `clipID` out of the timeline and appends the pieces after the
    // other clips. With `rippleOn` the later clips of its row move up by the time cut out,
    // so the row stays closed; otherwise they keep their places and the cut time stays a gap.
    void apply(Project& project, const Uuid& clipID, bool rippleOn) const;
};
