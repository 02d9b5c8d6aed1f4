#pragma once

#include "Document/Codec/Json.h"
#include "Document/RGBAColor.h"
#include "Document/TextStyle.h"
#include "Document/Uuid.h"
#include "Math/NormalizedGeometry.h"
#include "Math/ProjectTime.h"
#include "Math/RawValue.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// All times of a track lie on the clip's source-media axis: a word's start is a point on
// that axis, not an offset inside its caption.

struct CaptionWord {
    ProjectTime start;
    ProjectTime duration;
    std::string text; // as recognised, punctuation attached

    ProjectTime endTime() const { return start + duration; }

    friend bool operator==(const CaptionWord&, const CaptionWord&) = default;
};

struct Caption {
    Uuid id;
    ProjectTime time;
    ProjectTime duration;
    std::string text;
    // Absent and empty differ: absent means the caption has no word timings.
    std::optional<std::vector<CaptionWord>> words;

    ProjectTime endTime() const { return time + duration; }

    friend bool operator==(const Caption&, const Caption&) = default;
};

enum class CaptionPosition { top, center, bottom };

template <>
struct RawValueNames<CaptionPosition> {
    static constexpr std::array<std::string_view, 3> names{"top", "center", "bottom"};
    static constexpr std::string_view typeName = "CaptionPosition";
};

// The point the block of caption text is centred on; x is always the canvas middle.
NormalizedPoint anchor(CaptionPosition position);

// The look of every caption of a track, drawn in the system font. Renderers key caches of
// drawn captions on the whole value (hashValue and ==), never on the hash alone.
struct CaptionsStyle {
    double fontSize = 0; // canvas pixels
    TextStyle::FontWeight fontWeight = TextStyle::FontWeight::regular;
    RGBAColor color;
    RGBAColor backgroundColor; // the box behind the text
    CaptionPosition position = CaptionPosition::bottom;
    double maxWidthFraction = 0; // of the canvas width, before the text wraps
    bool wordHighlight = false;  // draw the word being spoken in highlightColor
    RGBAColor highlightColor;

    // The style of every track the system makes (the file format's "default"): 44 px
    // semibold white on black at 72 %, at the bottom, wrapping at 0.82 of the width,
    // the spoken word in amber. Built once, on first use.
    static const CaptionsStyle& standard();

    friend bool operator==(const CaptionsStyle&, const CaptionsStyle&) = default;
};

struct CaptionsTrack {
    // Stored order; never re-sorted here (an edited list keeps the editor's order).
    std::vector<Caption> captions;
    CaptionsStyle style;

    // The captions shown at t, in stored order: time <= t < time + duration. A caption
    // with a NaN time or duration is never shown; overlapping captions are all returned.
    std::vector<Caption> active(ProjectTime t) const;

    // The LRC text of the track: one "[mm:ss.xx]text" line per caption in stored order,
    // joined by line feeds, no line feed at the end. Negative and NaN times write as 0.
    std::string toLRC() const;
    // A new track from LRC text (any text; lines without a usable time tag are skipped),
    // sorted by time, each caption lasting until the next (the last 3 s, none under
    // 0.25 s), fresh ids, no word timings and the standard style.
    static CaptionsTrack fromLRC(std::string_view text);

    friend bool operator==(const CaptionsTrack&, const CaptionsTrack&) = default;
};

// The caption with its text corrected to `text` (trimmed). Each word keeps its timing when
// the number of words is unchanged; otherwise the new words share the caption's time
// evenly. A caption without word timings still has none.
Caption correctedCaption(Caption caption, std::string_view text);

std::size_t hashValue(const CaptionWord& word);
std::size_t hashValue(const Caption& caption);
std::size_t hashValue(const CaptionsStyle& style);
std::size_t hashValue(const CaptionsTrack& track);

// Strict decoders: every key is required except a caption's "words".
Json toJson(const CaptionWord& word);
DecodeResult fromJson(const Json& json, CaptionWord& word);
Json toJson(const Caption& caption);
DecodeResult fromJson(const Json& json, Caption& caption);
Json toJson(const CaptionsStyle& style);
DecodeResult fromJson(const Json& json, CaptionsStyle& style);
Json toJson(const CaptionsTrack& track);
DecodeResult fromJson(const Json& json, CaptionsTrack& track);
