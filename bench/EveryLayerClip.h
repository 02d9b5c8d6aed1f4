#pragma once

// A clip of a 1920x1080 recording with every look layer on, for the preview and export
// benchmarks: the standard background and frame, a window bar, the cursor with click
// rings, keystroke badges, a caption with its spoken word highlighted, a title sliding
// in, an arrow and a circle, an animated blur, motion blur and film grain. Its cursor and
// event tracks are written into the bundle's media folder.
#include "Document/Clip.h"
#include "Document/Recording/CursorTrack.h"
#include "Document/Recording/EventTrack.h"

#include <filesystem>
#include <string>
#include <vector>

inline void addEveryLayer(Clip& clip, const std::filesystem::path& bundle, double seconds)
{
    CursorTrack cursor;
    EventTrack events;
    for (int i = 0; i <= static_cast<int>(seconds * 60); ++i)
        cursor.samples.push_back(CursorSample{ProjectTime{i / 60.0}, 400 + (i % 600) * 2.0, 300 + (i % 120) * 3.0, 0});
    for (double t = 0.25; t < seconds; t += 0.5) {
        events.events.push_back(InputEvent{InputEvent::LeftMouseDown{ProjectTime{t}, 600, 400}});
        events.events.push_back(InputEvent{InputEvent::KeyDown{ProjectTime{t + 0.1}, 1, "s", InputEvent::command}});
    }
    if (!cursor.writeAtomically(bundle / "media" / "cursor.json") || !events.writeAtomically(bundle / "media" / "events.json"))
        return;
    clip.sourceCursorPath = "media/cursor.json";
    clip.sourceEventsPath = "media/events.json";
    clip.background = BackgroundStyle::standard();
    clip.frame = FrameStyle::standard();
    clip.frame.chrome.value = ChromeStyle::MacOSWindow{"Notes", ChromeStyle::WindowTheme::dark};
    clip.cursor = CursorStyle::standard();
    clip.showKeystrokes = true;
    const TimeRange whole{ProjectTime{0}, ProjectTime{seconds}};
    TextOverlay title;
    title.id = Uuid::random();
    title.text = "Getting started";
    title.timeRange = whole;
    title.style = TextStyle::lowerThird();
    title.position = TextOverlay::Position::lowerThird;
    title.animation = TextOverlay::Animation::slideUp;
    clip.textOverlays = {title};
    std::vector<Caption> captions;
    for (double t = 0; t < seconds; t += 2) {
        Caption caption{Uuid::random(), ProjectTime{t}, ProjectTime{2}, "Open the settings panel", std::nullopt};
        caption.words = std::vector<CaptionWord>{{ProjectTime{t}, ProjectTime{0.5}, "Open"},
                                                 {ProjectTime{t + 0.5}, ProjectTime{0.5}, "the"},
                                                 {ProjectTime{t + 1}, ProjectTime{0.5}, "settings"},
                                                 {ProjectTime{t + 1.5}, ProjectTime{0.5}, "panel"}};
        captions.push_back(caption);
    }
    clip.captions = CaptionsTrack{captions, CaptionsStyle::standard()};
    Annotation arrow{Uuid::random(), Annotation::AnnotationKind::arrow, whole, NormalizedPoint{0.2, 0.2},
                     NormalizedPoint{0.35, 0.3}, RGBAColor{1, 0.2, 0.2, 1}, 6, 0, Annotation::AnnotationAnimation::none};
    Annotation circle = arrow;
    circle.kind = Annotation::AnnotationKind::circle;
    circle.position = NormalizedPoint{0.7, 0.35};
    circle.size = 0.05;
    clip.annotations = {arrow, circle};
    clip.animations.tracks[AnimatablePropertyID::blur].insert(Keyframe<double>{ProjectTime{0}, 0, EasingCurve::linear});
    clip.animations.tracks[AnimatablePropertyID::blur].insert(Keyframe<double>{ProjectTime{seconds}, 4, EasingCurve::linear});
    clip.motionBlur = MotionBlurConfig::corvane();
    clip.filmLook = FilmLookConfig{true, 0.3, 2, 0.5, 0};
}
