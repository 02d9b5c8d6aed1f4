/*
 * Checks a clip from its JSON form to its time mapping. The decoding tests take one minimal object
 * and add, spoil or remove a key, while the encoding tests look at which keys are written and
 * whether a richly filled clip survives a round trip. The mapping tests relate timeline time,
 * source time and speed, first with a constant speed and then with a speed ramp, which replaces
 * the constant speed once it has keyframes.
 */
#include "Document/Clip.h"
#include "Document/Codec/JsonCodec.h"

#include "TestSupport/ProjectSamples.h"
#include "RoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The ten keys a clip cannot be read without, with the looks at their presets.
Json requiredKeysOnly()
{
    Json json = Json::object();
    json["id"] = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    json["name"] = "Intro";
    json["sourceVideoPath"] = "media/intro.mov";
    // The braces make different JSON here: a list of pairs that start with a string becomes an
    // object, so each time is {"seconds": n}, while the two numbers of sourceSize become an array
    // with the width first.
    json["sourceIn"] = {{"seconds", 0}};
    json["sourceOut"] = {{"seconds", 4}};
    json["timelineStart"] = {{"seconds", 1}};
    json["sourceSize"] = {1280, 720};
    json["background"] = toJson(BackgroundStyle::standard());
    json["frame"] = toJson(FrameStyle::standard());
    json["cursor"] = toJson(CursorStyle::standard());
    return json;
}

TEST(Clip, OnlyTheRequiredKeysReadWithEveryPreset)
{
    const auto clip = decodeValue<Clip>(requiredKeysOnly());
    // Has to end the test on failure, because the lines below dereference the result. The
    // decoder's description then says which key was at fault.
    ASSERT_TRUE(clip) << clip.error().description();
    EXPECT_EQ(clip->id.uuidString(), "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    EXPECT_EQ(clip->name, "Intro");
    // From here on the values come from defaults, not from the JSON. They decide how a document
    // that lacks these keys is read, so changing a preset also changes what such a document means.
    EXPECT_EQ(clip->trackIndex, 0);
    EXPECT_EQ(clip->sourceSize, (Size{1280, 720}));
    EXPECT_EQ(clip->speed, 1.0);
    EXPECT_FALSE(clip->sourceAudioPath || clip->sourceCursorPath || clip->sourceEventsPath || clip->sourceCameraPath);
    EXPECT_TRUE(clip->cameraEnabledTrack.isEmpty() && clip->zoomTrack.isEmpty() && clip->speedRamp.isEmpty());
    EXPECT_EQ(clip->autoZoom, AutoZoomConfig::standard());
    EXPECT_EQ(clip->audio, AudioConfig::standard());
    EXPECT_FALSE(clip->transitionIn);
    EXPECT_EQ(clip->animations, AnimationBag::empty());
    EXPECT_EQ(clip->camera, CameraOverlay::standard());
    EXPECT_TRUE(clip->textOverlays.empty() && clip->imageOverlays.empty() && clip->annotations.empty());
    EXPECT_FALSE(clip->captions);
    EXPECT_EQ(clip->colorGrade, ColorGrade::neutral());
    EXPECT_EQ(clip->motionBlur, MotionBlurConfig::standard());
    EXPECT_FALSE(clip->showKeystrokes);
    EXPECT_EQ(clip->cameraLayout, CameraLayout::pip);
    EXPECT_EQ(clip->depthOfField, DepthOfFieldConfig::standard());
    EXPECT_EQ(clip->chromaticAberration, ChromaticAberrationConfig::standard());
    EXPECT_EQ(clip->dynamicVignette, DynamicVignetteConfig::standard());
    EXPECT_EQ(clip->filmLook, FilmLookConfig::standard());
    EXPECT_EQ(clip->cursorTrail, CursorTrailConfig::standard());
    EXPECT_EQ(clip->spotlight, SpotlightConfig::standard());
    EXPECT_FALSE(clip->cursorInPicture);
}

TEST(Clip, LenientAndStrictKeys)
{
    // A null failsAt means that decoding must succeed. In a row with two nullptr entries, the
    // first becomes a JSON null stored under the key and the second is this marker.
    struct Case { const char* name; const char* key; Json value; const char* failsAt; };
    // Leniency ends at the key itself. A missing autoZoom reads as the preset, but one that is
    // present must be complete, and its error path leads into the nested object. A null is
    // accepted for speed, captions, camera and cursorInPicture, while a value of the wrong kind is
    // refused.
    const Case cases[] = {
        {"speed null reads as 1", "speed", nullptr, nullptr},
        {"speed as text fails", "speed", "2", "$.speed"},
        {"a fractional track index fails", "trackIndex", 1.5, "$.trackIndex"},
        {"captions null is none", "captions", nullptr, nullptr},
        {"camera null is the preset", "camera", nullptr, nullptr},
        {"an auto-zoom object without centerPull fails", "autoZoom",
         [] { Json j = toJson(AutoZoomConfig::standard()); j.erase("centerPull"); return j; }(), "$.autoZoom.centerPull"},
        {"an unknown camera layout fails", "cameraLayout", "pictureInPicture", "$.cameraLayout"},
        {"a background with two cases fails", "background",
         Json{{"solid", {{"_0", toJson(RGBAColor::white)}}}, {"wallpaper", {{"name", "x"}}}}, "$.background"},
        {"a present wrong-kind optional path fails", "sourceAudioPath", 3, "$.sourceAudioPath"},
        {"an unknown key is ignored", "somethingNew", true, nullptr},
        {"the cursor in the picture null is false", "cursorInPicture", nullptr, nullptr},
        {"the cursor in the picture as text fails", "cursorInPicture", "yes", "$.cursorInPicture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json json = requiredKeysOnly();
        json[c.key] = c.value;
        const auto clip = decodeValue<Clip>(json);
        if (c.failsAt) {
            ASSERT_FALSE(clip);
            EXPECT_EQ(clip.error().path, c.failsAt);
        } else {
            ASSERT_TRUE(clip) << clip.error().description();
            // These three checks run for each row that succeeds, whichever key it changed. That
            // works because the accepted rows either put null under one of these keys or leave all
            // three out, and both ways lead to the default.
            EXPECT_EQ(clip->speed, 1.0);
            EXPECT_FALSE(clip->captions);
            EXPECT_EQ(clip->camera, CameraOverlay::standard());
        }
    }
}

TEST(Clip, EachRequiredKeyIsRequired)
{
    for (const char* key : {"id", "name", "sourceVideoPath", "sourceIn", "sourceOut", "timelineStart", "sourceSize",
                            "background", "frame", "cursor"}) {
        SCOPED_TRACE(key);
        Json absent = requiredKeysOnly();
        absent.erase(key);
        EXPECT_FALSE(decodeValue<Clip>(absent));
        // Null counts as missing for these ten keys; it does not select a preset as it does for
        // "camera". Only the failure is checked here, not its path.
        Json null = requiredKeysOnly();
        null[key] = nullptr;
        EXPECT_FALSE(decodeValue<Clip>(null));
    }
}

TEST(Clip, TimeMapping)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double sourceIn, sourceOut, start, speed;
        double duration;
        double at, source; // sourceTime(at)
    };
    // The duration is (out - in) / max(speed, 0.01), and the source time is in + max(0, at -
    // start) · speed with the speed as given. For the first row that is 10 / 2 = 5 and 2 + 1 · 2 =
    // 4. Nothing is clamped at the end: at 30 s the result is 2 + 20 · 2 = 42, far past the out
    // point of 12.
    const Case cases[] = {
        {"double speed, inside", 2, 12, 10, 2, 5, 11, 4},
        {"double speed, before the start", 2, 12, 10, 2, 5, 9, 2},
        {"double speed, past the end", 2, 12, 10, 2, 5, 30, 42},
        {"speed 0 plays as 0.01 but maps with 0", 1, 4, 0, 0, 300, 50, 1},
        {"negative speed", 0, 3, 0, -1, 300, 1, -1},
        {"speed 0.005 divides by 0.01, multiplies by 0.005", 0, 1, 0, 0.005, 100, 10, 0.05},
        {"out before in", 5, 3, 0, 1, -2, 1, 6},
        {"a NaN time maps to the in point", 2, 12, 10, 2, 5, nan, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Clip clip = sampleClip("c", c.start, c.sourceIn, c.sourceOut, c.speed);
        EXPECT_DOUBLE_EQ(clip.timelineDuration().seconds, c.duration);
        EXPECT_EQ(clip.timelineRange(), (TimeRange{ProjectTime{c.start}, clip.timelineDuration()}));
        EXPECT_DOUBLE_EQ(clip.sourceTime(ProjectTime{c.at}).seconds, c.source);
    }
    const Clip nanSpeed = sampleClip("nan", 0, 0, 1, nan);
    // A NaN speed has to end at the 0.01 floor as well, so 1 s of source lasts 100 s. Comparisons
    // with NaN are false, so the way the floor is written decides whether this holds.
    EXPECT_DOUBLE_EQ(nanSpeed.timelineDuration().seconds, 100);
}

// The Speed panel's three presets (keyframes at recording times, so a clip trimmed past
// them plays at the last keyframe's speed), on a clip placed at 10 s of the timeline.
TEST(Clip, RampedTimeMapping)
{
    // Each pair is a recording time in seconds and the speed at that time.
    const std::vector<std::pair<double, double>> speedUp{{0, 1}, {1, 2}};
    const std::vector<std::pair<double, double>> slowMoIn{{0, 1}, {1, 0.25}};
    const std::vector<std::pair<double, double>> freeze{{0, 1}, {4.5, 0.01}, {5.5, 1}};
    struct Moment {
        double timeline, source;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> keys;
        double sourceIn, sourceOut;
        double duration;
        std::vector<Moment> moments;
    };
    // Going from speed 1 to 2 over one second averages 1.5, and 1 / 1.5 s is 400 steps of 1/600 s.
    const double firstSecond = 400.0 / 600;   // 1 s at 1.5x, on the 1/600 s grid
    // Both stretches around the freeze average (1 + 0.01) / 2 = 0.505. Each length is rounded to
    // the grid by itself before adding: 5347 and 1188 steps, about 10.89 s together. Rounding the
    // sum instead could land on another step and miss the 1e-9 tolerance.
    const double frozen = std::round(4.5 / 0.505 * 600) / 600 + std::round(1 / 0.505 * 600) / 600;
    // Between two keyframes the source advances evenly at the average speed instead of gradually
    // changing pace. That is why the freeze has reached 0.505 s after one second on the timeline.
    // After the last keyframe its speed holds: Speed Up covers the remaining 9 s at 2x in 4.5 s.
    const Case cases[] = {
        {"Speed Up", speedUp, 0, 10, firstSecond + 4.5, {{10, 0}, {10 + firstSecond, 1}, {10 + firstSecond + 2, 5}}},
        {"Speed Up, trimmed", speedUp, 3, 9, 3, {{10, 3}, {11, 5}, {13, 9}}},
        {"Slow Mo In", slowMoIn, 0, 10, 1.6 + 36, {{10, 0}, {11.6, 1}, {21.6, 3.5}}},
        {"Slow Mo In, trimmed", slowMoIn, 2, 4, 8, {{10, 2}, {12, 2.5}, {18, 4}}},
        {"Freeze", freeze, 0, 10, frozen + 4.5, {{10, 0}, {11, 0.505}, {10 + frozen + 2, 7.5}}},
        {"Freeze, trimmed", freeze, 5.5, 10, 4.5, {{10, 5.5}, {12, 7.5}, {14.5, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = sampleClip("ramped", 10, c.sourceIn, c.sourceOut, 3);   // the constant speed gives way
        std::vector<Keyframe<double>> keys;
        for (auto [time, speed] : c.keys)
            keys.push_back({ProjectTime{time}, speed, {}});
        clip.speedRamp = KeyframeTrack<double>(std::move(keys));
        EXPECT_NEAR(clip.timelineDuration().seconds, c.duration, 1e-9);
        for (const Moment& m : c.moments) {
            SCOPED_TRACE(m.timeline);
            EXPECT_NEAR(clip.sourceTime(ProjectTime{m.timeline}).seconds, m.source, 1e-9);
            // timelineTime must undo sourceTime, so each moment is checked in both directions.
            EXPECT_NEAR(clip.timelineTime(ProjectTime{m.source}).seconds, m.timeline, 1e-9);
        }
        // Past the end the last speed carries on.
        const double last = clip.playbackSpeed(clip.sourceOut);
        // One more second on the timeline adds as many source seconds as the last speed: Slow Mo
        // In reaches 10.25 s and Speed Up reaches 12 s.
        EXPECT_NEAR(clip.sourceTime(ProjectTime{10 + c.duration + 1}).seconds, c.sourceOut + last, 1e-9);
    }
}

TEST(Clip, SpeedDisplayNameAndAudioOnly)
{
    struct Case { double speed; bool rampKeyframe; const char* expected; };
    // A keyframe in the ramp wins over the constant speed, even when that is 1. Other speeds show
    // two significant digits, as printf's %.2g does: 1.33 becomes "1.3x", and 100 switches to
    // exponent form.
    const Case cases[] = {
        {1.0, true, "Variable"}, {1.0, false, "Normal"}, {2, false, "2x"},    {0.5, false, "0.5x"},
        {1.5, false, "1.5x"},    {0.25, false, "0.25x"}, {1.33, false, "1.3x"}, {100, false, "1e+02x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Clip clip = sampleClip("c", 0, 0, 1, c.speed);
        if (c.rampKeyframe)
            clip.speedRamp.insert({ProjectTime{0.5}, 2.0, EasingCurve::linear});
        EXPECT_EQ(clip.speedDisplayName(), c.expected);
    }
    Clip clip = sampleClip("c", 0, 0, 1);
    clip.sourceVideoPath = "";
    EXPECT_TRUE(clip.isAudioOnly());
    clip.sourceVideoPath = " ";
    EXPECT_FALSE(clip.isAudioOnly());
}

TEST(Clip, OptionalsAreLeftOutAndEveryOtherKeyWritten)
{
    Clip clip = sampleClip("c", 0, 0, 1);
    clip.sourceCursorPath = "";
    const Json json = toJson(clip);
    for (const char* absent :
         {"sourceAudioPath", "sourceEventsPath", "sourceCameraPath", "transitionIn", "captions", "cursorInPicture"})
        EXPECT_FALSE(json.contains(absent)) << absent;
    EXPECT_EQ(json.at("sourceCursorPath"), "");
    // The sample clip leaves five of the 38 keys unset. cursorInPicture is not part of the 38,
    // because it is written only when true. A new key that is written unconditionally has to raise
    // this count.
    EXPECT_EQ(json.size(), 38u - 5u);

    // A captions track without any lines is still a value, so its key must be written; only an
    // unset optional is left out.
    clip.captions = CaptionsTrack{{}, CaptionsStyle::standard()};
    EXPECT_TRUE(toJson(clip).contains("captions"));
    Clip drawnIn = clip;   // a Wayland recording: the key only where it says something
    drawnIn.cursorInPicture = true;
    EXPECT_EQ(toJson(drawnIn).at("cursorInPicture"), true);
    // The flag has to take part in the hash too, or this change would go unnoticed wherever hashes
    // are compared.
    EXPECT_NE(hashValue(drawnIn), hashValue(clip));
    const auto back = decodeValue<Clip>(toJson(clip));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sourceCursorPath, std::optional<std::string>(""));
}

TEST(Clip, RoundTripWithEveryFieldSet)
{
    // A key that the codec dropped would be read back as its preset, and a field left at its
    // preset would hide that. A new field therefore needs a value here that differs from its
    // preset.
    Clip clip = sampleClip("Everything", 3.25, 1, 9.5, 1.5, 2);
    clip.sourceAudioPath = "media/a.m4a";
    clip.sourceCursorPath = "media/a-cursor.json";
    clip.sourceEventsPath = "media/a-events.json";
    clip.sourceCameraPath = "media/a-camera.mov";
    clip.background = BackgroundStyle{BackgroundStyle::Solid{RGBAColor{0.1, 0.2, 0.3, 1}}};
    clip.camera.isEnabled = true;
    clip.cameraEnabledTrack.insert({ProjectTime{1}, 1.0, EasingCurve::linear});
    clip.zoomTrack.insert({ProjectTime{2}, NormalizedRect{0.25, 0.25, 0.5, 0.5}, EasingCurve::linear});
    clip.speedRamp.insert({ProjectTime{0}, 2.0, EasingCurve::linear});
    clip.transitionIn = Transition{TransitionKind::crossDissolve, ProjectTime{0.5}, EasingCurve::linear};
    clip.captions = CaptionsTrack::fromLRC("[00:01.00]Hello\n[00:02.50]there");
    clip.animations.tracks[AnimatablePropertyID::opacity].insert({ProjectTime{1}, 0.5, EasingCurve::linear});
    clip.motionBlur = MotionBlurConfig::corvane();
    clip.showKeystrokes = true;
    clip.cameraLayout = CameraLayout::hidden;
    clip.cursorInPicture = true;
    clip.annotations.push_back(Annotation{Uuid::random(), Annotation::AnnotationKind::circle,
                                          TimeRange{ProjectTime{1}, ProjectTime{2}}, NormalizedPoint{0.5, 0.5},
                                          std::nullopt, RGBAColor::white, 3, 0.1,
                                          Annotation::AnnotationAnimation::pulse});
    expectRoundTrip(clip);

    Clip changed = clip;
    // Equality has to reach into the elements of the lists: a stroke width of 4 instead of 3 in
    // one annotation makes the whole clip different.
    changed.annotations.front().strokeWidth = 4;
    EXPECT_FALSE(changed == clip);
    Clip otherId = clip;
    // The id belongs to the value as well, so two clips with the same content but different ids
    // are not equal.
    otherId.id = Uuid::random();
    EXPECT_FALSE(otherId == clip);
}

} // namespace
