#pragma once

#include "Document/Clip.h"
#include "Document/Recording/CursorTrack.h"
#include "Document/Recording/EventTrack.h"
#include "TestSupport/SampleTitle.h"

#include <utility>
#include <vector>

// Every look layer on a clip of `seconds`: the standard background, frame and cursor, a
// window bar, keystroke badges, a caption every 2 s with its spoken word highlighted, a
// title sliding in, an arrow and a circle, a blur animated from 0 to 4, motion blur and
// film grain.
inline void addEveryLayer(Clip& clip, double seconds)
{
    clip.background = BackgroundStyle::standard();
    clip.frame = FrameStyle::standard();
    clip.frame.chrome.value = ChromeStyle::MacOSWindow{"Notes", ChromeStyle::WindowTheme::dark};
    clip.cursor = CursorStyle::standard();
    clip.showKeystrokes = true;
    const TimeRange whole{ProjectTime{0}, ProjectTime{seconds}};
    clip.textOverlays = {sampleTitle("Getting started", TextStyle::lowerThird(), TextOverlay::Position::lowerThird, whole,
                                     TextOverlay::Animation::slideUp)};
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

// Tracks for such a clip: the cursor moving along, a click and a shortcut every 0.5 s.
inline std::pair<CursorTrack, EventTrack> everyLayerTracks(double seconds)
{
    CursorTrack cursor;
    EventTrack events;
    for (int i = 0; i <= static_cast<int>(seconds * 60); ++i)
        cursor.samples.push_back(CursorSample{ProjectTime{i / 60.0}, 400 + (i % 600) * 2.0, 300 + (i % 120) * 3.0, 0});
    for (double t = 0.25; t < seconds; t += 0.5) {
        events.events.push_back(InputEvent{InputEvent::LeftMouseDown{ProjectTime{t}, 600, 400}});
        events.events.push_back(InputEvent{InputEvent::KeyDown{ProjectTime{t + 0.1}, 1, "s", InputEvent::command}});
    }
    return {std::move(cursor), std::move(events)};
}
