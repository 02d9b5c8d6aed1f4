/*
 * Drives the speed tab through its real widgets and checks what a click or drag stores in the
 * clip, what the panel then shows and which undo steps result. Each fixture test calls openSpeed
 * before anything else, because that opens a one-clip project and sets the panel pointer the other
 * helpers and checks read. Ramp keys carry times of the recording, not of the timeline. The
 * SpeedRampPlot tests call speedRampPlot directly and need no widgets.
 */
#include "InspectorFixture.h"

#include "UI/Inspector/SpeedInspector.h"
#include "UI/Inspector/SpeedRampCurve.h"
#include "UI/Controls/ToggleSwitch.h"

#include <QLabel>

namespace {

// A key without its easing, so expected ramps can be written as plain pairs; expectAllCinematic
// covers the easing. Equality compares the doubles exactly, and the stream operator lets
// googletest print the keys when a comparison fails.
struct SpeedKey {
    double time;
    double speed;
    friend bool operator==(const SpeedKey&, const SpeedKey&) = default;
    friend std::ostream& operator<<(std::ostream& out, const SpeedKey& key) { return out << "(" << key.time << ", " << key.speed << ")"; }
};

std::vector<SpeedKey> keysOf(const KeyframeTrack<double>& track)
{
    std::vector<SpeedKey> keys;
    for (const Keyframe<double>& key : track.keyframes())
        keys.push_back({key.time.seconds, key.value});
    return keys;
}

class SpeedInspectorTest : public ::testing::Test, protected InspectorFixture {
protected:
    // Looks the panel up anew on each call, so a loop can open one clip per case. ASSERT_NE
    // returns from this function only, not from the test that called it.
    void openSpeed(Clip clip)
    {
        // The presets test expects exactly one undo step per case, so a case must not start with
        // the project and steps of the one before it.
        state.setCurrentBundle(nullptr);
        openClips({std::move(clip)});
        chooseTab(InspectorTab::speed);
        panel = dynamic_cast<SpeedInspector*>(view.panel());
        ASSERT_NE(panel, nullptr);
    }
    ToggleSwitch* rampSwitch() const { return control<ToggleSwitch>(QStringLiteral("Speed Ramp")); }
    void press(const char* preset) const
    {
        QAbstractButton* button = control<QAbstractButton>(QString::fromLatin1(preset));
        ASSERT_NE(button, nullptr) << preset;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Copies the displayed texts into std::string pairs, which compare with literals and print
    // readably in a failure.
    std::vector<std::pair<std::string, std::string>> rows() const
    {
        std::vector<std::pair<std::string, std::string>> shown;
        for (const SpeedInspector::KeyframeRow& row : panel->keyframeRows())
            shown.emplace_back(row.time.toStdString(), row.speed.toStdString());
        return shown;
    }
    // Passes on an empty ramp, since the loop then has nothing to check; callers compare the keys
    // first.
    void expectAllCinematic() const
    {
        for (const Keyframe<double>& key : storedClip().speedRamp.keyframes())
            EXPECT_EQ(key.easing, EasingCurve::cinematic) << key.time.seconds;
    }

    SpeedInspector* panel = nullptr;
};

// The word "Normal" belongs to a speed of exactly 1: 1.001 rounds to "1x" in the status and still
// does not read "Normal". The slider row keeps the unrounded value.
TEST_F(SpeedInspectorTest, WithoutARampTheStatusIsTheSpeedAndNoRampIsShown)
{
    const std::pair<double, const char*> cases[] = {{1.0, "Normal"}, {1.5, "1.5x"}, {1.001, "1x"}, {0.25, "0.25x"}};
    for (const auto& [speed, status] : cases) {
        SCOPED_TRACE(speed);
        openSpeed(sampleClip("one", 0, 0, 10, speed));
        EXPECT_EQ(panel->statusLabel()->text().toStdString(), status);
        ASSERT_NE(rampSwitch(), nullptr);
        EXPECT_FALSE(rampSwitch()->isChecked());
        EXPECT_FALSE(panel->curve()->isVisible());
        EXPECT_TRUE(rows().empty());
        ASSERT_NE(row(QStringLiteral("Speed")), nullptr);
        EXPECT_EQ(row(QStringLiteral("Speed"))->value(), speed);
    }
}

// The clip starts at 3 s on the timeline and shows 2 s to 12 s of its recording, so the three
// possible origins differ: keys at 2 and 12 can only come from the source range.
TEST_F(SpeedInspectorTest, TheSwitchMakesAFlatRampOverTheSourceRangeAndRemovesIt)
{
    openSpeed(sampleClip("one", 3, 2, 12, 1.5));
    QTest::mouseClick(rampSwitch(), Qt::LeftButton);
    EXPECT_EQ(keysOf(storedClip().speedRamp), (std::vector<SpeedKey>{{2, 1.5}, {12, 1.5}})) << "the recording's times";
    expectAllCinematic();
    EXPECT_EQ(storedClip().speed, 1.5);
    EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("Variable"));
    EXPECT_TRUE(rampSwitch()->isChecked());
    EXPECT_TRUE(panel->curve()->isVisible());
    EXPECT_EQ(panel->curve()->ramp(), storedClip().speedRamp);
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{{"2.0s", "1.5x"}, {"12.0s", "1.5x"}}));
    EXPECT_TRUE(row(QStringLiteral("Speed"))->slider()->isEnabled()) << "the speed stays adjustable under a ramp";

    // The second click takes the ramp away and the status returns to the clip's own speed, which
    // the ramp had left at 1.5.
    QTest::mouseClick(rampSwitch(), Qt::LeftButton);
    EXPECT_TRUE(storedClip().speedRamp.isEmpty());
    EXPECT_EQ(storedClip().speed, 1.5);
    EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("1.5x"));
    EXPECT_FALSE(panel->curve()->isVisible());
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(undoNames(), std::vector<std::string>(2, "Speed")) << "on and off, a step each";
}

// With in and out point both at 4 s, the start key and the end key fall on one time and a single
// key remains. The switch still counts that as a ramp, but a curve needs two keys, so
// speedRampPlot returns no value.
TEST_F(SpeedInspectorTest, ARampOnAnEmptySourceRangeIsOneKeyWithAnEmptyBox)
{
    openSpeed(sampleClip("one", 0, 4, 4, 2));
    QTest::mouseClick(rampSwitch(), Qt::LeftButton);
    EXPECT_EQ(keysOf(storedClip().speedRamp), (std::vector<SpeedKey>{{4, 2}}));
    EXPECT_TRUE(rampSwitch()->isChecked());
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{{"4.0s", "2x"}}));
    EXPECT_TRUE(panel->curve()->isVisible());
    EXPECT_FALSE(speedRampPlot(panel->curve()->ramp(), 2, panel->curve()->canvasSize())) << "nothing drawn";
}

// The clip's speed of 1.25 differs from the presets' starting value of 1, which shows that a
// preset neither reads nor changes it.
TEST_F(SpeedInspectorTest, PresetsReplaceTheWholeRampWithCinematicKeys)
{
    struct Case {
        const char* preset;
        double sourceIn;
        double sourceLength;
        std::vector<SpeedKey> keys;   // on the recording's time axis, from the in point
    };
    // Freeze on 10 s puts its keys half a second either side of the middle: 5 - 0.5 = 4.5 and 5 +
    // 0.5 = 5.5. On very short clips the second key stays at 0.1 s after the in point and the
    // third stops at the out point; a key landing on a taken time replaces the earlier one. Slow
    // Mo In keeps its key at 1 s even though that clip shows only 0.5 s.
    const Case cases[] = {
        {"Freeze", 0, 10, {{0, 1}, {4.5, 0.01}, {5.5, 1}}},
        {"Freeze", 0, 0.1, {{0, 1}, {0.1, 1}}},   // the third key lands on the second
        {"Freeze", 0, 0, {{0, 1}, {0.1, 0.01}}},  // the third key lands on the first
        {"Slow Mo In", 0, 0.5, {{0, 1}, {1, 0.25}}},
        {"Speed Up", 0, 30, {{0, 1}, {1, 2}}},
        {"Freeze", 20, 10, {{20, 1}, {24.5, 0.01}, {25.5, 1}}},   // the right half after a split
        {"Slow Mo In", 20, 10, {{20, 1}, {21, 0.25}}},
        {"Speed Up", 7.5, 2, {{7.5, 1}, {8.5, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preset << " on " << c.sourceIn << " + " << c.sourceLength);
        Clip clip = sampleClip("one", 0, c.sourceIn, c.sourceIn + c.sourceLength, 1.25);
        // An existing ramp with other times, speeds and easings: a preset that merged its keys
        // instead of replacing the track would leave some of these behind.
        clip.speedRamp = KeyframeTrack<double>({{ProjectTime{0.05}, 3, EasingCurve::linear}, {ProjectTime{7}, 0.5, EasingCurve::spring}});
        openSpeed(clip);
        press(c.preset);
        EXPECT_EQ(keysOf(storedClip().speedRamp), c.keys);
        expectAllCinematic();
        EXPECT_EQ(storedClip().speed, 1.25);
        EXPECT_EQ(undoNames(), std::vector<std::string>{"Speed"});
    }
}

// Two keys share 2 s, with different speeds and easings, and both get a row in stored order.
TEST_F(SpeedInspectorTest, ADeleteRemovesEveryKeyAtThatTimeAndTheLastOneEndsTheRamp)
{
    Clip clip = sampleClip("one", 0, 0, 10);
    clip.speedRamp = KeyframeTrack<double>({{ProjectTime{0}, 6, EasingCurve::cinematic},
                                            {ProjectTime{2}, 2, EasingCurve::cinematic},
                                            {ProjectTime{2}, 0.1, EasingCurve::linear},
                                            {ProjectTime{10}, 0.01, EasingCurve::cinematic}});
    openSpeed(clip);
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{
                          {"0.0s", "6x"}, {"2.0s", "2x"}, {"2.0s", "0.1x"}, {"10.0s", "0.01x"}}));

    // Removes the 0.1x row, and the 2x row goes with it: keys are deleted by time, not by row
    // index.
    clickLaidOut(panel->keyframeRows().at(2).remove);
    EXPECT_EQ(keysOf(storedClip().speedRamp), (std::vector<SpeedKey>{{0, 6}, {10, 0.01}}));
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{{"0.0s", "6x"}, {"10.0s", "0.01x"}}));

    // The rows are fetched again for each click because every deletion shortens the list. Three
    // clicks remove four keys, hence three undo steps below.
    clickLaidOut(panel->keyframeRows().at(1).remove);
    clickLaidOut(panel->keyframeRows().at(0).remove);
    EXPECT_TRUE(storedClip().speedRamp.isEmpty());
    EXPECT_FALSE(rampSwitch()->isChecked());
    EXPECT_FALSE(panel->curve()->isVisible());
    EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("Normal"));
    EXPECT_EQ(undoNames(), std::vector<std::string>(3, "Speed"));
}

// Dragging the speed is named "Change Speed", while ramp edits are named "Speed".
TEST_F(SpeedInspectorTest, ASpeedDragIsOneChangeSpeedStepAndLeavesTheRamp)
{
    Clip clip = sampleClip("one", 0, 0, 10);
    clip.speedRamp = KeyframeTrack<double>({{ProjectTime{0}, 1, EasingCurve::cinematic}, {ProjectTime{10}, 1, EasingCurve::cinematic}});
    openSpeed(clip);
    // A copy, so the comparison after the drag is against the ramp as it was before.
    const KeyframeTrack<double> ramp = storedClip().speedRamp;
    SliderRow* speed = row(QStringLiteral("Speed"));
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->readout(), QStringLiteral("1×"));
    drag(*speed->slider(), {1.5, 2.0}, {0.25, 4.0});
    EXPECT_NEAR(storedClip().speed, 2.0, 0.01);
    EXPECT_EQ(storedClip().speedRamp, ramp);
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Change Speed"});
    // One undo goes straight back to 1.0, so the 1.5 passed on the way was not a step of its own.
    state.undoStack().undo();
    EXPECT_EQ(storedClip().speed, 1.0);
}

// Height runs linearly from 0.25x at the bottom to 4x at the top, and speeds outside are held at
// the edges. 1x lies (1 - 0.25) / 3.75 = 0.2 of the way up, so y = 0.8 * 72 = 57.6. A width of 200
// gives 100 steps of two points and so 101 samples. Interpolation uses the unclamped speeds:
// halfway between 6x and 0.1x is 3.05x, where clamping first would give 2.125x.
TEST(SpeedRampPlot, SpeedsMapBetweenTheEdgesAndTheCurveIsSampledEveryTwoPoints)
{
    const KeyframeTrack<double> ramp({{ProjectTime{2}, 6.0, EasingCurve::linear},
                                      {ProjectTime{4}, 0.1, EasingCurve::linear},
                                      {ProjectTime{6}, 1.0, EasingCurve::linear}});
    const std::optional<SpeedRampPlot> plot = speedRampPlot(ramp, 1, QSizeF(200, 72));
    ASSERT_TRUE(plot);
    EXPECT_DOUBLE_EQ(plot->normalSpeedY, 0.8 * 72);
    ASSERT_EQ(plot->keyframes.size(), 3u);
    EXPECT_EQ(plot->keyframes[0], QPointF(0, 0)) << "6x on the top edge";
    EXPECT_EQ(plot->keyframes[1], QPointF(100, 72)) << "0.1x on the bottom edge";
    EXPECT_DOUBLE_EQ(plot->keyframes[2].x(), 200);
    EXPECT_DOUBLE_EQ(plot->keyframes[2].y(), 0.8 * 72) << "1x at 0.8 of the height";
    ASSERT_EQ(plot->curve.size(), 101u);
    EXPECT_EQ(plot->curve.front(), QPointF(0, 0));
    EXPECT_DOUBLE_EQ(plot->curve[50].x(), 100);
    EXPECT_DOUBLE_EQ(plot->curve[50].y(), 72);
    EXPECT_DOUBLE_EQ(plot->curve.back().y(), 0.8 * 72);
    // Halfway from 6x to 0.1x, linearly: 3.05x.
    EXPECT_NEAR(plot->curve[25].y(), (1 - (3.05 - 0.25) / 3.75) * 72, 1e-9);

    // The step count is half the width, rounded down, but at least two: 5 gives 2 steps and 3
    // points, 6 gives 3 steps and 4 points, and a width of 0 still gives 3 points.
    const std::pair<double, std::size_t> widths[] = {{3, 3}, {5, 3}, {6, 4}, {0, 3}};
    for (const auto& [width, points] : widths)
        EXPECT_EQ(speedRampPlot(ramp, 1, QSizeF(width, 72))->curve.size(), points) << width;

    EXPECT_FALSE(speedRampPlot(KeyframeTrack<double>({{ProjectTime{1}, 2, EasingCurve::linear}}), 1, QSizeF(200, 72)));
    EXPECT_FALSE(speedRampPlot(KeyframeTrack<double>(), 1, QSizeF(200, 72)));
}

// The time span would be zero here and could not be divided by, so the plot takes 0.01 s instead.
// Both keys sit at x = 0, and the right edge stands for 5.01 s.
TEST(SpeedRampPlot, KeysAtOneTimeSpanAHundredthOfASecond)
{
    const KeyframeTrack<double> ramp({{ProjectTime{5}, 4, EasingCurve::linear}, {ProjectTime{5}, 0.25, EasingCurve::linear}});
    const std::optional<SpeedRampPlot> plot = speedRampPlot(ramp, 1, QSizeF(100, 40));
    ASSERT_TRUE(plot);
    EXPECT_EQ(plot->keyframes, (std::vector<QPointF>{{0, 0}, {0, 40}}));
    // Past the last key the track holds its value.
    EXPECT_EQ(plot->curve.back(), QPointF(100, 40));
}

TEST_F(SpeedInspectorTest, ScreenshotWithAFreezeRamp)
{
    openSpeed(sampleClip("one", 0, 0, 10, 1));
    press("Freeze");
    EXPECT_EQ(panel->curve()->canvasSize(), QSizeF(panel->curve()->width() - 8, 72));
    screenshot(view, "inspector-speed.png");
}

} // namespace
