#pragma once

#include "Document/Clip.h"
#include "Document/Codec/Json.h"
#include "Document/Uuid.h"
#include "Math/ProjectTime.h"
#include "Math/RawValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The arrangement of a project's clips: every clip in the order it was added, each
// placing itself in time and on a row by position (Clip::trackIndex), and the rows from
// top to bottom. No operation sorts, clamps or validates the clip list.
struct Timeline {
    enum class TrackKind { video, audio, music, overlay };

    struct Track {
        Uuid id;
        std::string name;
        TrackKind kind = TrackKind::video;
        double height = 0; // points, in the timeline editor
        // The queries below return clips of every row. A muted row's clips are not heard
        // (soundMuted); their pictures stay.
        bool muted = false;
        bool locked = false;
        bool visible = true;

        friend bool operator==(const Track&, const Track&) = default;
    };

    std::vector<Clip> clips;
    std::vector<Track> tracks;

    // "Video 1", "Audio" and "Music" with fresh ids on every call.
    static std::vector<Track> defaultTracks();

    // The latest clip end over every row; 0 without clips, negative when all clips end
    // before 0.
    ProjectTime duration() const;
    // The clips with timelineStart <= t < their end, in `clips` order.
    std::vector<Clip> activeClips(ProjectTime at) const;
    // The clips whose trackIndex is `track`, earliest start first; equal starts keep
    // their `clips` order.
    std::vector<Clip> clipsInTrack(std::int64_t track) const;
    // The row at a clip's trackIndex, or nullptr when the position lies outside `tracks`:
    // a clip's position is never kept in range, so look its row up only through this.
    const Track* track(std::int64_t position) const;
    // True when the clip lies on a muted row: its sound is left out of what is played and
    // exported. A clip on a row that does not exist is heard.
    bool soundMuted(const Clip& clip) const;

    // The first clip with this id, or nullptr.
    const Clip* clip(const Uuid& id) const;
    // Appends, with no check of id, row or time.
    void add(Clip clip);
    // Replaces the first clip with the same id in place; nothing when none has it.
    void update(const Clip& clip);
    // Removes every clip with this id.
    void remove(const Uuid& id);

    std::optional<std::int64_t> firstTrackIndex(TrackKind kind) const;
    // The first row of this kind, appended when there is none: named `name` when one is
    // given (an empty one included), else after the kind. An existing row keeps its name.
    std::int64_t ensureTrackIndex(TrackKind kind, const std::optional<std::string>& name = std::nullopt);
    // The earliest start at or after `from` where `seconds` fit on row `track` without
    // lying over a clip there: a clip added at the same place as another goes after it.
    double freeStart(std::int64_t track, double from, double seconds) const;

    friend bool operator==(const Timeline&, const Timeline&) = default;
};

template <>
struct RawValueNames<Timeline::TrackKind> {
    static constexpr std::array<std::string_view, 4> names{"video", "audio", "music", "overlay"};
    static constexpr std::string_view typeName = "TrackKind";
};

// The name and height of a row that ensureTrackIndex() creates for a kind.
std::string_view defaultTrackName(Timeline::TrackKind kind);
double defaultTrackHeight(Timeline::TrackKind kind);

std::size_t hashValue(const Timeline::Track& track);
std::size_t hashValue(const Timeline& timeline);
Json toJson(const Timeline::Track& track);
Json toJson(const Timeline& timeline);
// Lenient: "name" and "kind" are required, an absent "id" takes a fresh one, "height"
// 64, "muted" and "locked" false, "visible" true.
DecodeResult fromJson(const Json& json, Timeline::Track& track);
// Lenient: no clips, and defaultTracks() when "tracks" is absent or null (a present
// empty array stays empty).
DecodeResult fromJson(const Json& json, Timeline& timeline);
