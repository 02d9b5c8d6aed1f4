#pragma once

#include "Document/Clip.h"
#include "Export/ExportConfiguration.h"
#include "Export/ExporterError.h"
#include "Support/Result.h"

#include <variant>
#include <vector>

struct Project;

// The way one export goes: a GIF of the first clip, one video clip rendered alone, or a
// timeline of several clips.
struct ExportPath {
    struct Gif {
        bool operator==(const Gif&) const = default;
    };
    struct SingleClip {
        Clip clip;
        bool operator==(const SingleClip&) const = default;
    };
    struct MultiClip {
        std::vector<Clip> clips;            // video clips, earliest timeline start first
        std::vector<Clip> audioOnlyClips;   // in the same order
        bool operator==(const MultiClip&) const = default;
    };
    std::variant<Gif, SingleClip, MultiClip> value;

    bool operator==(const ExportPath&) const = default;
};

// A gif container always takes the GIF path. Otherwise the timeline's clips are sorted
// by start (stable: equal starts keep their stored order) and split into video and
// audio-only clips; no video clip is noClips, one video clip alone is a single-clip
// render, anything else a multi-clip export. Whether the files exist is not checked here.
Result<ExportPath, ExporterError> chooseExportPath(const Project& project, const ExportConfiguration& config);
