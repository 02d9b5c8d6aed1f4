#include "App/NewProject.h"

Project makeNewProject(std::string name, Date now, Size canvasSize, std::int64_t frameRate)
{
    Project project = Project::create(Uuid::random(), std::move(name), canvasSize, RGBAColor::black, frameRate,
                                      Timeline{{}, Timeline::defaultTracks()}, BackgroundStyle::standard(),
                                      FrameStyle::standard(), CursorStyle::standard(), AutoZoomConfig::standard(), "");
    project.createdAt = now;
    project.modifiedAt = now;
    return project;
}

Clip makeNewClip(const Project& project, Uuid id, std::string name)
{
    Clip clip;
    clip.id = id;
    clip.name = std::move(name);
    clip.background = project.defaultBackground;
    clip.frame = project.defaultFrame;
    clip.cursor = project.defaultCursor;
    clip.autoZoom = project.defaultAutoZoom;
    clip.camera = CameraOverlay::standard();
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
