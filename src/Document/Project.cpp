/*
 * Creates and hashes the project document and converts it to and from JSON. toJson and fromJson
 * use the same key for each field, and decoding falls back field by field, so an empty JSON object
 * yields a complete default project. A new field has to be added to create(), hashValue, toJson
 * and fromJson by hand; the defaulted operator== picks it up by itself.
 */
#include "Document/Project.h"

#include "Document/Codec/JsonCodec.h"
#include "Math/Hashing.h"

#include <chrono>

namespace {

// These two defaults serve decoding when a key is absent or null; create() takes both values from
// its caller.
constexpr Size kDefaultCanvasSize{1920, 1080};
constexpr std::int64_t kDefaultFrameRate = 60;

Date now()
{
    return std::chrono::system_clock::now();
}

std::size_t hashValue(Date date)
{
    // Hashes the tick count since the epoch at Date's own resolution, not rounded to seconds.
    return hashFields(static_cast<std::int64_t>(date.time_since_epoch().count()));
}

} // namespace

Project Project::create(Uuid id, std::string name, Size canvasSize, RGBAColor canvasBackground,
                        std::int64_t frameRate, Timeline timeline, BackgroundStyle defaultBackground,
                        FrameStyle defaultFrame, CursorStyle defaultCursor, AutoZoomConfig defaultAutoZoom,
                        std::string notes)
{
    // One clock reading serves both dates, so a new project has createdAt equal to modifiedAt.
    const Date created = now();
    // The values are matched to the fields by position, so their order must follow the
    // declarations in Project.
    return Project{currentSchemaVersion,
                   id,
                   std::move(name),
                   created,
                   created,
                   canvasSize,
                   canvasBackground,
                   frameRate,
                   std::move(timeline),
                   std::move(defaultBackground),
                   std::move(defaultFrame),
                   std::move(defaultCursor),
                   std::move(defaultAutoZoom),
                   std::move(notes)};
}

void Project::touch()
{
    modifiedAt = now();
}

std::size_t hashValue(const Project& project)
{
    return hashFields(project.schemaVersion, project.id, project.name, hashValue(project.createdAt),
                      hashValue(project.modifiedAt), project.canvasSize, project.canvasBackground,
                      project.frameRate, project.timeline, project.defaultBackground, project.defaultFrame,
                      project.defaultCursor, project.defaultAutoZoom, project.notes);
}

Json toJson(const Project& project)
{
    JsonObjectWriter out;
    out.write("schemaVersion", project.schemaVersion);
    out.write("id", project.id);
    out.write("name", project.name);
    out.write("createdAt", project.createdAt);
    out.write("modifiedAt", project.modifiedAt);
    out.write("canvasSize", project.canvasSize);
    out.write("canvasBackground", project.canvasBackground);
    out.write("frameRate", project.frameRate);
    out.write("timeline", project.timeline);
    out.write("defaultBackground", project.defaultBackground);
    out.write("defaultFrame", project.defaultFrame);
    out.write("defaultCursor", project.defaultCursor);
    out.write("defaultAutoZoom", project.defaultAutoZoom);
    out.write("notes", project.notes);
    return out.take();
}

DecodeResult fromJson(const Json& json, Project& project)
{
    // Taken once, so a project stored without either date gets two equal ones instead of two
    // readings a moment apart.
    const Date decodedAt = now();
    JsonObjectReader in(json);
    in.lenient("schemaVersion", project.schemaVersion, Project::currentSchemaVersion);
    // The fallback is random, so decoding the same JSON without an id twice gives two projects
    // with different ids, which then also compare unequal.
    in.lenient("id", project.id, Uuid::random());
    in.lenient("name", project.name, "Untitled");
    in.lenient("createdAt", project.createdAt, decodedAt);
    in.lenient("modifiedAt", project.modifiedAt, decodedAt);
    in.lenient("canvasSize", project.canvasSize, kDefaultCanvasSize);
    in.lenient("canvasBackground", project.canvasBackground, RGBAColor::black);
    in.lenient("frameRate", project.frameRate, kDefaultFrameRate);
    in.lenient("timeline", project.timeline, Timeline{{}, Timeline::defaultTracks()});
    in.lenient("defaultBackground", project.defaultBackground, BackgroundStyle::standard());
    in.lenient("defaultFrame", project.defaultFrame, FrameStyle::standard());
    in.lenient("defaultCursor", project.defaultCursor, CursorStyle::standard());
    in.lenient("defaultAutoZoom", project.defaultAutoZoom, AutoZoomConfig::standard());
    in.lenient("notes", project.notes, "");
    return in.finish();
}
