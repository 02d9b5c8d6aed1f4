#pragma once

#include "Document/Clip.h"
#include "Document/Project.h"

#include <string>

// A clip with every required field set and the looks at their presets.
inline Clip sampleClip(std::string name, double timelineStart, double sourceIn, double sourceOut, double speed = 1,
                       std::int64_t trackIndex = 0)
{
    Clip clip;
    clip.id = Uuid::random();
    clip.name = std::move(name);
    clip.trackIndex = trackIndex;
    clip.sourceVideoPath = "media/clip-" + clip.id.uuidString() + ".mov";
    clip.sourceIn = ProjectTime{sourceIn};
    clip.sourceOut = ProjectTime{sourceOut};
    clip.timelineStart = ProjectTime{timelineStart};
    clip.sourceSize = Size{1920, 1080};
    clip.speed = speed;
    clip.background = BackgroundStyle::standard();
    clip.frame = FrameStyle::standard();
    clip.cursor = CursorStyle::standard();
    clip.camera = CameraOverlay::standard();
    clip.autoZoom = AutoZoomConfig::standard();
    clip.audio = AudioConfig::standard();
    clip.colorGrade = ColorGrade::neutral();
    clip.animations = AnimationBag::empty();
    clip.motionBlur = MotionBlurConfig::standard();
    clip.depthOfField = DepthOfFieldConfig::standard();
    clip.chromaticAberration = ChromaticAberrationConfig::standard();
    clip.dynamicVignette = DynamicVignetteConfig::standard();
    clip.filmLook = FilmLookConfig::standard();
    clip.cursorTrail = CursorTrailConfig::standard();
    clip.spotlight = SpotlightConfig::standard();
    return clip;
}

// A project with the standard looks, created at a whole second so that it reads back
// from a file unchanged.
inline Project sampleProject(std::string name)
{
    Project project = Project::create(Uuid::random(), std::move(name), Size{1920, 1080}, RGBAColor::black, 60,
                                      Timeline{{}, Timeline::defaultTracks()}, BackgroundStyle::standard(),
                                      FrameStyle::standard(), CursorStyle::standard(), AutoZoomConfig::standard(), "");
    const Date whole = std::chrono::floor<std::chrono::seconds>(project.createdAt);
    project.createdAt = whole;
    project.modifiedAt = whole;
    return project;
}

// A timeline of these clips on the default tracks.
inline Timeline timelineOf(std::vector<Clip> clips)
{
    return Timeline{std::move(clips), Timeline::defaultTracks()};
}

// The row switches the tables of hidden and locked rows run through.
struct RowFlags {
    const char* name;
    bool hidden;
    bool locked;
};
inline constexpr RowFlags rowFlagCases[] = {{"hidden", true, false}, {"locked", false, true}, {"both", true, true}};
inline void setRowFlags(Timeline::Track& track, const RowFlags& flags)
{
    track.visible = !flags.hidden;
    track.locked = flags.locked;
}
