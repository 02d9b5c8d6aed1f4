/*
 * Checks that numbers outside a clip setting's limits are pulled back, both by the limit itself
 * and by the project reader. The first test calls clamped() directly, the second checks that the
 * limits agree with each other and with a fresh clip. The last two encode sample data to JSON,
 * overwrite numbers there and decode it again, so the reader meets values as a file could hold
 * them. NaN and the infinities cannot travel through JSON text, so those go straight to clamped()
 * or keepWithinLimits().
 */
#include "Document/Clip.h"
#include "Document/Codec/JsonCodec.h"
#include "Document/Project.h"
#include "Document/SettingLimits.h"

#include "TestSupport/ProjectSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// A finite number outside the accepted range goes to the nearer bound, while NaN and both
// infinities give the setting's standard value. So a volume of 1e39 becomes 1.5, the upper bound,
// but an infinite one becomes 1.
TEST(SettingLimits, ClampsToTheAcceptedRangeAndTakesTheStandardForNoNumber)
{
    struct Case { const char* name; const SettingLimit& limit; double given; double kept; };
    const Case cases[] = {
        {"inside the slider's part", SettingLimits::padding, 0.1, 0.1},
        {"past the slider, inside the file's range", SettingLimits::padding, 0.3, 0.3},
        {"past the file's range", SettingLimits::padding, 0.5, 0.3},
        {"below it", SettingLimits::padding, -1, 0},
        {"a corner past the slider", SettingLimits::cornerRadius, 90, 90},
        {"a corner past every door", SettingLimits::cornerRadius, 250, 100},
        {"a huge gain", SettingLimits::volume, 1e39, 1.5},
        {"a negative gain", SettingLimits::volume, -1, 0},
        {"a boosted gain", SettingLimits::volume, 1.25, 1.25},
        {"a NaN gain", SettingLimits::volume, nan, 1},
        {"an infinite gain", SettingLimits::volume, infinity, 1},
        {"a gain of minus infinity", SettingLimits::volume, -infinity, 1},
        {"speed 0", SettingLimits::speed, 0, 0.1},
        {"speed 100", SettingLimits::speed, 100, 16},
        {"speed NaN", SettingLimits::speed, nan, 1},
        {"a long transition", SettingLimits::transitionDuration, 10, 3},
        {"exposure", SettingLimits::exposure, -7, -2},
        {"a tilt", SettingLimits::tilt, 1.5, 1},
        {"a NaN depth", SettingLimits::depth, nan, 0.35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact comparison works because the result is the given number, a bound or the standard.
        // A NaN that got through would fail too, since NaN equals nothing.
        EXPECT_EQ(c.limit.clamped(c.given), c.kept);
    }
}

// The offered range must lie inside the accepted one, or a value set with the slider would change
// when the project is read again.
TEST(SettingLimits, EverySliderOffersNoMoreThanTheDoorsAccept)
{
    for (const ClipSetting& setting : clipSettings()) {
        SCOPED_TRACE(std::string(setting.name));
        const SettingLimit& limit = setting.limit;
        EXPECT_LT(limit.accepted.lower, limit.accepted.upper);
        EXPECT_LE(limit.accepted.lower, limit.offered.lower);
        EXPECT_GE(limit.accepted.upper, limit.offered.upper);
        EXPECT_EQ(limit.clamped(limit.standard), limit.standard) << "the standard value is one the doors keep";
        // A new clip's value is one every door keeps as it is.
        Clip fresh = sampleClip("c", 0, 0, 1);
        // The same entry that carries the limit also reads its field from the clip, so a setting
        // added to clipSettings() is tested here without further work.
        const double made = setting.field(fresh);
        EXPECT_EQ(limit.clamped(made), made);
    }
}

// A clip as the file holds it, with its numbers set by hand.
Json clipJsonWith(const std::function<void(Json&)>& edit)
{
    // The edit comes after encoding, so the numbers reach the reader exactly as the test wrote
    // them.
    Json json = toJson(sampleClip("c", 0, 0, 4));
    edit(json);
    return json;
}

TEST(SettingLimits, AProjectFileWithHostileVolumesReadsWithinTheLimits)
{
    // The volumes a damaged or hostile project.json may hold; the JSON text cannot say NaN
    // or an infinity, and a number too large for a double fails the whole file as JSON.
    struct Case { const char* name; double system; double microphone; double systemRead; double microphoneRead; };
    // 3.5e38 is a finite double just above the largest float, so it must end at 1.5 and not turn
    // into an infinity on the way. 1e-300 lies inside the range and must come back unchanged,
    // although a float would round it to 0.
    const Case cases[] = {
        {"1e39 and 1e30", 1e39, 1e30, 1.5, 1.5},
        {"negative", -1, -1e30, 0, 0},
        {"within the range, boosted", 1.5, 0.25, 1.5, 0.25},
        {"a float's overflow", 3.5e38, 1e-300, 1.5, 1e-300},
    };
    Project project = sampleProject("Hostile");
    for (const Case& c : cases)
        project.timeline.clips.push_back(sampleClip(c.name, 0, 0, 4));
    Json json = toJson(project);
    Json& clips = json["timeline"]["clips"];
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        clips[i]["audio"]["systemAudioVolume"] = cases[i].system;
        clips[i]["audio"]["micVolume"] = cases[i].microphone;
    }

    const auto read = decodeDocument<Project>(json.dump());
    ASSERT_TRUE(read) << read.error().description();
    // The loops pair clip i with case i, which holds only if the sample project brought no clips
    // of its own.
    ASSERT_EQ(read->timeline.clips.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(read->timeline.clips[i].audio.systemAudioVolume, cases[i].systemRead);
        EXPECT_EQ(read->timeline.clips[i].audio.micVolume, cases[i].microphoneRead);
    }
}

TEST(SettingLimits, TheReaderKeepsEveryLimitedNumberOfAClip)
{
    const Json json = clipJsonWith([](Json& clip) {
        clip["frame"]["paddingFraction"] = 0.28;   // past the slider: every door keeps it
        clip["frame"]["cornerRadius"] = 250;
        clip["speed"] = 0;
        clip["colorGrade"] = toJson(ColorGrade::neutral());
        clip["colorGrade"]["contrast"] = 9;
        // Each strength is limited by itself: -2 rises to 0, 0.5 stays and 1e30 falls to 1.
        clip["motionBlur"] = Json{{"cursorStrength", -2}, {"zoomStrength", 0.5}, {"panStrength", 1e30}};
        clip["transitionIn"] = toJson(Transition{TransitionKind::fade, ProjectTime{40}, EasingCurve::linear});
    });
    const auto read = decodeValue<Clip>(json);
    ASSERT_TRUE(read) << read.error().description();
    EXPECT_EQ(read->frame.paddingFraction, 0.28);
    EXPECT_EQ(read->frame.cornerRadius, 100);
    EXPECT_EQ(read->speed, 0.1);
    EXPECT_EQ(read->colorGrade.contrast, 2);
    EXPECT_EQ(read->motionBlur, (MotionBlurConfig{0, 0.5, 1}));
    ASSERT_TRUE(read->transitionIn);
    EXPECT_EQ(read->transitionIn->duration.seconds, 3);

    // Starting from the clip just read, only the two fields set here are out of range. Minus
    // infinity gives the standard tilt of 0, not the lower bound.
    Clip hostile = *read;
    hostile.audio.systemAudioVolume = nan;
    hostile.frame.perspective.tiltX = -infinity;
    keepWithinLimits(hostile);
    EXPECT_EQ(hostile.audio.systemAudioVolume, 1);
    EXPECT_EQ(hostile.frame.perspective.tiltX, 0);
}

} // namespace
