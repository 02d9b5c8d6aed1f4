#pragma once

#include "Document/AutoZoomConfig.h"
#include "Document/BackgroundStyle.h"
#include "Document/Codec/Json.h"
#include "Document/CursorStyle.h"
#include "Document/FrameStyle.h"
#include "Document/RGBAColor.h"
#include "Document/Timeline.h"
#include "Document/Uuid.h"
#include "Math/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The root of the document: one per project bundle, and the whole of its project file.
// Nothing is validated: any size, colour, frame rate or name is kept.
struct Project {
    static constexpr std::int64_t currentSchemaVersion = 1;

    std::int64_t schemaVersion = currentSchemaVersion; // kept as read; the bundle refuses newer files
    Uuid id;
    std::string name;
    Date createdAt;
    Date modifiedAt;
    Size canvasSize;                 // pixels of the composed frame
    RGBAColor canvasBackground;
    std::int64_t frameRate = 0;      // frames per second
    Timeline timeline;
    // Looks that whoever creates a clip starts it from; existing clips never read them.
    BackgroundStyle defaultBackground;
    FrameStyle defaultFrame;
    CursorStyle defaultCursor;
    AutoZoomConfig defaultAutoZoom;
    std::string notes;

    // A new project of the current schema, created and modified now.
    static Project create(Uuid id, std::string name, Size canvasSize, RGBAColor canvasBackground,
                          std::int64_t frameRate, Timeline timeline, BackgroundStyle defaultBackground,
                          FrameStyle defaultFrame, CursorStyle defaultCursor, AutoZoomConfig defaultAutoZoom,
                          std::string notes);

    // modifiedAt becomes now; nothing else changes.
    void touch();

    friend bool operator==(const Project&, const Project&) = default;
};

std::size_t hashValue(const Project& project);
Json toJson(const Project& project);
// Lenient for every key: an absent or null key takes its default ("Untitled", a fresh
// id, now, 1920 x 1080, opaque black, 60 fps, an empty timeline with the default rows,
// the looks' standard presets); a present value of the wrong kind fails.
DecodeResult fromJson(const Json& json, Project& project);
