/*
 * Builds the starting values of a project and of a clip, and derives a folder name from a project
 * name. A new clip takes its background, frame, cursor and auto-zoom from the project it is given
 * and its other looks from fixed presets. Neither builder adds the clip to the project; that is
 * left to the caller.
 */
#include "App/NewProject.h"

#include <QChar>
#include <QList>
#include <QString>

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
    // Fields not assigned below keep the defaults of Clip itself.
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

std::string projectFolderName(const std::string& name)
{
    QString kept;
    // Whole code points are needed: as UTF-16, a letter beyond U+FFFF would be two surrogates,
    // neither of them in a letter category.
    for (const char32_t scalar : QString::fromStdString(name).toUcs4()) {   // scalar by scalar
        // Tab is a control character and the other two are punctuation, so the categories below
        // would drop them.
        bool allowed = scalar == U'\t' || scalar == U'-' || scalar == U'_';
        switch (QChar::category(scalar)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
        case QChar::Separator_Space:
            allowed = true;
            break;
        default:
            break;
        }
        if (allowed)
            kept.append(QString::fromUcs4(&scalar, 1));
    }
    // "../a b" gives "a b" and "..." gives "Untitled". Different names can meet: "a/b" and "ab"
    // both give "ab".
    return kept.isEmpty() ? std::string("Untitled") : kept.toStdString();
}
