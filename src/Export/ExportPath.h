#pragma once

#include "Document/Clip.h"
#include "Export/ExportConfiguration.h"
#include "Playback/ExporterError.h"
#include "Support/Result.h"

#include <variant>
#include <vector>

struct Project;

// The way one export goes: a GIF of the timeline, one video clip rendered alone, or a
// timeline of several clips. The clips with a picture are the pieces of the timeline's
// time map (see TimeMap), each as the clip that shows just its piece, in the order they
// play, each at its place in the file (its timelineStart).
struct ExportPath {
    struct Gif {
        std::vector<Clip> pieces;
        bool operator==(const Gif&) const = default;
    };
    struct SingleClip {
        Clip clip;
        bool operator==(const SingleClip&) const = default;
    };
    struct MultiClip {
        std::vector<Clip> clips;            // the pieces, in the order they play
        std::vector<Clip> clipSounds;       // the clips with a picture, whole, by start: their sound
        std::vector<Clip> audioOnlyClips;   // earliest timeline start first
        double length = 0;                  // seconds of the file: the time map's
        bool operator==(const MultiClip&) const = default;
    };
    std::variant<Gif, SingleClip, MultiClip> value;

    bool operator==(const ExportPath&) const = default;
};

// A gif container always takes the GIF path (with no piece it fails there). Otherwise no
// piece is noClips; one piece that is the whole file (from 0, no other clip) is a
// single-clip render; anything else a multi-clip export, whose gaps are black. Clips are
// sorted by start (stable: equal starts keep their stored order). Whether the files exist
// is not checked here.
Result<ExportPath, ExporterError> chooseExportPath(const Project& project, const ExportConfiguration& config);
