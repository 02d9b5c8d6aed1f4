/*
 * Drives the inspector's keyframes tab through simulated clicks and checks both what it displays
 * and what ends up in the stored clip. A test builds clips with ready-made tracks, opens them,
 * sets the editor's playhead where it matters, presses a block's buttons, then reads the clip back
 * from the document. Edits are expected to arrive as undo steps named after the tab. The plain
 * TEST cases at the end need no window: they check text formatting, adding to a bare bag of
 * tracks, and the placing of curve points.
 */
#include "InspectorFixture.h"

#include "UI/Inspector/InspectorParts.h"
#include "UI/Controls/RoundedPanel.h"
#include "UI/Inspector/KeyframeInspector.h"
#include "UI/Design/StyleKit.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace {

using Property = AnimatablePropertyID;

// A keyframe cut down to time and value, so expectations can be written as short brace lists.
// Easing is left out, and tests that care about it compare whole Keyframe objects instead.
struct Key {
    double time;
    double value;
    friend bool operator==(const Key&, const Key&) = default;
    // GoogleTest finds this operator when a comparison fails and prints (4, 1) rather than raw
    // bytes.
    friend std::ostream& operator<<(std::ostream& out, const Key& key) { return out << "(" << key.time << ", " << key.value << ")"; }
};

// Linear is the default here while the inspector's own adds store cinematic, so a key made by a
// click can be told from one made by a test.
Keyframe<double> key(double time, double value, EasingCurve easing = EasingCurve::linear)
{
    return {ProjectTime{time}, value, easing};
}

class KeyframeInspectorTest : public ::testing::Test, protected InspectorFixture {
protected:
    // An ASSERT inside this helper ends the helper but not the test that called it. A test
    // continues after a failure here, so its next use of panel() could still meet a null pointer.
    void openKeyframes(std::vector<Clip> clips)
    {
        // Closing the current bundle first makes the clips open into a fresh state, whatever the
        // fixture held before.
        state.setCurrentBundle(nullptr);
        openClips(std::move(clips));
        chooseTab(InspectorTab::keyframes);
        ASSERT_NE(panel(), nullptr);
    }
    // The cast gives null when there is no panel or when another tab's panel is showing. The
    // pointer is fetched anew at each call because leaving the tab and coming back starts a new
    // expansion state.
    KeyframeInspector* panel() const { return dynamic_cast<KeyframeInspector*>(view.panel()); }
    const KeyframeInspector::Block& block(Property property) const { return panel()->block(property); }
    void add(Property property) const { clickLaidOut(block(property).add); }
    // Presses the expand button; details that open are used once they have grown into place.
    void expand(Property property) const
    {
        clickLaidOut(block(property).expand);
        // Without a running opening animation, there is nothing to wait for and the helper returns
        // at once. Otherwise it spins the event loop until the animation finishes, with a generous
        // limit of 60 seconds; clicking inside half-grown details could miss the buttons.
        if (QPropertyAnimation* opening = panel()->opening()) {
            QSignalSpy grown(opening, &QAbstractAnimation::finished);
            ASSERT_TRUE(grown.wait(60000));
        }
    }
    // A missing track and a track without keyframes both give an empty list. Use hasTrack() where
    // that difference matters, as after a delete.
    std::vector<Key> keysOf(Property property, std::size_t clip = 0) const
    {
        std::vector<Key> keys;
        const auto found = storedClip(clip).animations.tracks.find(property);
        if (found != storedClip(clip).animations.tracks.end()) {
            for (const Keyframe<double>& k : found->second.keyframes())
                keys.push_back({k.time.seconds, k.value});
        }
        return keys;
    }
    bool hasTrack(Property property) const { return storedClip().animations.tracks.contains(property); }
    // Reads the texts from the labels on screen, one pair of time and value per keyframe, so it
    // checks formatting and order together.
    std::vector<std::pair<std::string, std::string>> lines(Property property) const
    {
        std::vector<std::pair<std::string, std::string>> shown;
        for (const auto& [time, value] : block(property).lines)
            shown.emplace_back(time->text().toStdString(), value->text().toStdString());
        return shown;
    }
    // The row shows the look of a property without keyframes: no count, no expand button, no details.
    void expectPlainRow(Property property) const
    {
        // Adds the property to any failure message below, since the same checks run for many
        // properties in a loop.
        SCOPED_TRACE(rawValue(property));
        EXPECT_FALSE(block(property).count->isVisible());
        EXPECT_FALSE(block(property).expand->isVisible());
        EXPECT_FALSE(block(property).details->isVisible());
        EXPECT_TRUE(block(property).add->isVisible());
        EXPECT_EQ(block(property).header->look().fill, whiteAt(0.03));
    }
};

// An empty track must not give the blur row a count or an expand button, so the same plain look is
// expected of all nine properties.
TEST_F(KeyframeInspectorTest, AClipWithoutKeyframesShowsTheEmptyBlockAndNinePlainRows)
{
    Clip clip = sampleClip("one", 0, 0, 10);
    clip.animations.tracks[Property::blur] = KeyframeTrack<double>();   // a track without keyframes counts as none
    openKeyframes({clip});
    EXPECT_TRUE(panel()->emptyBlock()->isVisible());
    EXPECT_EQ(panel()->expandedProperty(), std::nullopt);
    int rows = 0;
    for (const Property property : allCases<Property>()) {
        expectPlainRow(property);
        const std::string name(displayName(property));
        EXPECT_EQ(block(property).add->accessibleName().toStdString(), "Add " + name + " keyframe");
        EXPECT_EQ(block(property).add->toolTip(), QStringLiteral("Add keyframe at playhead"));
        EXPECT_TRUE(block(property).header->isVisible());
        ++rows;
    }
    // Guards the loop itself: with fewer cases listed, it would pass while checking less.
    EXPECT_EQ(rows, 9);
    // The rows follow the properties' order, under the empty block.
    for (const Property property : {Property::positionX, Property::blur}) {
        // The neighbour is found by subtracting one from the enumerator's number. This works for
        // properties whose predecessor exists, so the first one must stay out of this list.
        const Property before = static_cast<Property>(static_cast<int>(property) - 1);
        EXPECT_LT(block(before).header->mapTo(panel(), QPoint()).y(), block(property).header->mapTo(panel(), QPoint()).y());
    }
    EXPECT_LT(panel()->emptyBlock()->mapTo(panel(), QPoint()).y(), block(Property::opacity).header->mapTo(panel(), QPoint()).y());
}

// The expected time comes from the clip's own source time: in point 2 plus (11 - 10) timeline
// seconds times speed 2 gives 4.
TEST_F(KeyframeInspectorTest, AnAddLandsAtTheClipsSourceTimeUnderThePlayheadWithTheDefault)
{
    // The numbers are timeline start 10, source in 2, source out 12 and speed 2.
    openKeyframes({sampleClip("one", 10, 2, 12, 2)});
    editor.setPlayheadTime(11);   // one second into the clip, two of source at speed 2
    add(Property::opacity);
    const KeyframeTrack<double>& track = storedClip().animations.tracks.at(Property::opacity);
    ASSERT_EQ(track.count(), 1u);
    // The whole keyframe is compared here, so the default value 1 and the cinematic easing are
    // both covered.
    EXPECT_EQ(track.keyframes()[0], (Keyframe<double>{ProjectTime{4}, 1, EasingCurve::cinematic}));
    EXPECT_EQ(block(Property::opacity).count->text(), QStringLiteral("1"));
    EXPECT_TRUE(block(Property::opacity).count->isVisible());
    EXPECT_EQ(block(Property::opacity).header->look().fill, whiteAt(0.06));
    EXPECT_TRUE(block(Property::opacity).expand->isVisible());
    EXPECT_FALSE(panel()->emptyBlock()->isVisible());
    EXPECT_EQ(panel()->expandedProperty(), std::nullopt) << "an add opens nothing";

    // Defaults of the other properties, each at the same place.
    const std::pair<Property, double> defaults[] = {{Property::scale, 1}, {Property::positionY, 0}, {Property::contrast, 1}};
    // All the adds run before any check, so a later add that disturbed an earlier track would show
    // up in the loop below.
    for (const auto& [property, value] : defaults)
        add(property);
    for (const auto& [property, value] : defaults)
        EXPECT_EQ(keysOf(property), (std::vector<Key>{{4, value}})) << rawValue(property);
    // Four steps are the opacity add from above plus the three in this loop.
    EXPECT_EQ(undoNames(), std::vector<std::string>(4, "Keyframes")) << "each add is a step of the tab";
}

// The editor's playhead stands at 7, which in this clip would be source time 3 + (7 - 5) = 5. A
// key at 0 shows that the view does not take it from there once its playhead is cleared.
TEST_F(KeyframeInspectorTest, WithoutAPlayheadKeysLandAtZero)
{
    // Clearing comes before the clips are opened, so the panel is created without a playhead.
    view.setPlayhead({});
    editor.setPlayheadTime(7);
    openKeyframes({sampleClip("one", 5, 3, 13)});
    add(Property::rotation);
    EXPECT_EQ(keysOf(Property::rotation), (std::vector<Key>{{0, 0}}));
}

// Scale covers an add between two keys and exposure an add exactly on one. In both cases the value
// at the playhead must not change.
TEST_F(KeyframeInspectorTest, AnAddBetweenKeysKeepsTheValueThereAndOneAtAKeyReplacesIt)
{
    Clip clip = sampleClip("one", 0, 0, 20);
    clip.animations.tracks[Property::scale] = KeyframeTrack<double>({key(0, 1, EasingCurve::cinematic), key(10, 3)});
    clip.animations.tracks[Property::exposure] = KeyframeTrack<double>({key(4, 0.3, EasingCurve::spring)});
    openKeyframes({clip});
    // Computed from the local clip, which the click does not touch, so it holds the curve's value
    // from before the add. Its first segment eases with cinematic, so the expected number is not
    // typed in by hand.
    const double between = clip.animations.value(Property::scale, ProjectTime{5}, 1);

    editor.setPlayheadTime(5);
    add(Property::scale);
    // The new key must also be placed in time order, between the keys at 0 and 10.
    EXPECT_EQ(keysOf(Property::scale), (std::vector<Key>{{0, 1}, {5, between}, {10, 3}}));
    EXPECT_DOUBLE_EQ(storedClip().animations.value(Property::scale, ProjectTime{5}, 1), between);
    EXPECT_EQ(block(Property::scale).count->text(), QStringLiteral("3"));

    editor.setPlayheadTime(4);
    add(Property::exposure);
    const KeyframeTrack<double>& exposure = storedClip().animations.tracks.at(Property::exposure);
    // The value 0.3 stays but spring becomes cinematic. That is how the test sees a replacement
    // rather than an add that did nothing.
    EXPECT_EQ(exposure.keyframes(), (std::vector<Keyframe<double>>{{ProjectTime{4}, 0.3, EasingCurve::cinematic}}));
    EXPECT_EQ(block(Property::exposure).count->text(), QStringLiteral("1"));
}

// Expansion belongs to the panel and not to the track, so it outlives the track's removal and
// applies again as soon as a key exists.
TEST_F(KeyframeInspectorTest, DeletingTheOnlyKeyRemovesTheTrackAndKeepsTheExpansion)
{
    Clip clip = sampleClip("one", 0, 0, 10);
    clip.animations.tracks[Property::opacity] = KeyframeTrack<double>({key(2, 0.5)});
    openKeyframes({clip});
    expand(Property::opacity);
    ASSERT_TRUE(block(Property::opacity).details->isVisible());
    EXPECT_EQ(lines(Property::opacity), (std::vector<std::pair<std::string, std::string>>{{"0:02.00", "50%"}}));

    // The entries of deletes follow the same order as the lines, so index 0 belongs to the line
    // just checked.
    clickLaidOut(block(Property::opacity).deletes.at(0));
    // The track itself has to go, not just its last key; keysOf() could not tell the two apart.
    EXPECT_FALSE(hasTrack(Property::opacity));
    expectPlainRow(Property::opacity);
    EXPECT_TRUE(panel()->emptyBlock()->isVisible());
    EXPECT_EQ(panel()->expandedProperty(), Property::opacity) << "kept while the track is empty";

    editor.setPlayheadTime(3);
    add(Property::opacity);
    EXPECT_TRUE(block(Property::opacity).details->isVisible()) << "shown again at once";
    // The new key reads 100% and not the deleted 50%, because with the track gone the add falls
    // back to opacity's default of 1.
    EXPECT_EQ(lines(Property::opacity), (std::vector<std::pair<std::string, std::string>>{{"0:03.00", "100%"}}));
}

// Two keys may share a time, and each has its own line and button. Deleting goes by time and not
// by index, so either button removes both.
TEST_F(KeyframeInspectorTest, ADeleteRemovesEveryKeyAtItsTime)
{
    Clip clip = sampleClip("one", 0, 0, 10);
    clip.animations.tracks[Property::blur] = KeyframeTrack<double>({key(1, 12), key(2, 4), key(2, 8), key(3, 0)});
    openKeyframes({clip});
    expand(Property::blur);
    EXPECT_EQ(lines(Property::blur), (std::vector<std::pair<std::string, std::string>>{
                                         {"0:01.00", "12.0 px"}, {"0:02.00", "4.0 px"}, {"0:02.00", "8.0 px"}, {"0:03.00", "0.0 px"}}));
    // Index 1 is the line with 4.0 px at 2 seconds; the 8.0 px line at the same time must
    // disappear with it, leaving two of four keys.
    clickLaidOut(block(Property::blur).deletes.at(1));
    EXPECT_EQ(keysOf(Property::blur), (std::vector<Key>{{1, 12}, {3, 0}}));
    EXPECT_EQ(block(Property::blur).count->text(), QStringLiteral("2"));
}

TEST_F(KeyframeInspectorTest, RemoveAllClearsTheTrackAndTheLastBringsTheEmptyBlockBack)
{
    Clip clip = sampleClip("one", 0, 0, 10);
    clip.animations.tracks[Property::rotation] = KeyframeTrack<double>({key(0, 0), key(1, 45), key(2, 90), key(3, -45)});
    clip.animations.tracks[Property::saturation] = KeyframeTrack<double>({key(5, 2)});
    openKeyframes({clip});
    EXPECT_FALSE(panel()->emptyBlock()->isVisible());

    expand(Property::rotation);
    // The pointer is checked after expanding and before the click, since a null button would crash
    // the test instead of failing it.
    ASSERT_NE(block(Property::rotation).removeAll, nullptr);
    clickLaidOut(block(Property::rotation).removeAll);
    EXPECT_FALSE(hasTrack(Property::rotation));
    // Saturation still has a key, so the empty block has to stay hidden until the second removal.
    EXPECT_FALSE(panel()->emptyBlock()->isVisible());

    expand(Property::saturation);
    clickLaidOut(block(Property::saturation).removeAll);
    // The whole map must be empty; a leftover track without keys would fail here even though the
    // panel would look the same.
    EXPECT_TRUE(storedClip().animations.tracks.empty());
    EXPECT_TRUE(panel()->emptyBlock()->isVisible());
    EXPECT_EQ(state.undoStack().undoText(), "Keyframes") << "each removal is a step of the tab";
}

// Opening a second property closes the first, and pressing the open one's button again closes it,
// leaving nothing expanded.
TEST_F(KeyframeInspectorTest, OnePropertyIsOpenAtATime)
{
    Clip clip = sampleClip("one", 0, 0, 10);
    clip.animations.tracks[Property::positionX] = KeyframeTrack<double>({key(1, -0.1), key(2, 0.5)});
    clip.animations.tracks[Property::contrast] = KeyframeTrack<double>({key(1, 1)});
    openKeyframes({clip});
    expand(Property::positionX);
    EXPECT_EQ(panel()->expandedProperty(), Property::positionX);
    EXPECT_TRUE(block(Property::positionX).details->isVisible());
    // Checked first because the next line dereferences the curve view.
    ASSERT_NE(block(Property::positionX).curve, nullptr);
    EXPECT_TRUE(block(Property::positionX).curve->drawsLine());
    EXPECT_EQ(lines(Property::positionX), (std::vector<std::pair<std::string, std::string>>{{"0:01.00", "-0.10"}, {"0:02.00", "0.50"}}));

    expand(Property::contrast);
    EXPECT_EQ(panel()->expandedProperty(), Property::contrast);
    EXPECT_FALSE(block(Property::positionX).details->isVisible());
    EXPECT_TRUE(block(Property::contrast).details->isVisible());
    EXPECT_FALSE(block(Property::contrast).curve->drawsLine()) << "one key: a dot, no line";

    // This press closes the details, so the helper's wait for an opening animation is not what
    // matters here; the state is checked right after.
    expand(Property::contrast);
    EXPECT_EQ(panel()->expandedProperty(), std::nullopt);
    EXPECT_FALSE(block(Property::contrast).details->isVisible());
}

// Both clips have a scale track with different keys, so the lines prove that the open details were
// refilled for the newly selected clip.
TEST_F(KeyframeInspectorTest, TheExpansionSurvivesAClipChangeAndGoesWithTheTab)
{
    Clip first = sampleClip("first", 0, 0, 10);
    first.animations.tracks[Property::scale] = KeyframeTrack<double>({key(1, 2)});
    Clip second = sampleClip("second", 10, 0, 10);
    second.animations.tracks[Property::scale] = KeyframeTrack<double>({key(3, 1.25), key(4, 0.5)});
    openKeyframes({first, second});
    expand(Property::scale);
    KeyframeInspector* shown = panel();

    editor.setSelectedClipID(storedClip(1).id);
    // The same panel object must serve the second clip; a rebuilt one would lose the expansion.
    EXPECT_EQ(panel(), shown);
    EXPECT_EQ(panel()->expandedProperty(), Property::scale);
    EXPECT_EQ(lines(Property::scale), (std::vector<std::pair<std::string, std::string>>{{"0:03.00", "1.25x"}, {"0:04.00", "0.50x"}}));

    // Visiting another tab discards the expansion, unlike a change of selection.
    chooseTab(InspectorTab::speed);
    chooseTab(InspectorTab::keyframes);
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->expandedProperty(), std::nullopt);
    EXPECT_FALSE(block(Property::scale).details->isVisible());
}

TEST(KeyframeTexts, TimesAreTruncatedToHundredthsAndMinutesNeverFold)
{
    // 9.999 separates truncating from rounding, which would give 0:10.00. 75 * 60 seconds stays at
    // 75 minutes instead of turning into an hour and a quarter. Not-a-number, infinity and 1e19,
    // which is too large for a signed 64-bit integer, give dashes instead of digits.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00.00"},
        {61.5, "1:01.50"},
        {9.999, "0:09.99"},
        {75 * 60, "75:00.00"},
        {3599.994, "59:59.99"},
        {std::numeric_limits<double>::quiet_NaN(), "--:--.--"},
        {std::numeric_limits<double>::infinity(), "--:--.--"},
        {1e19, "--:--.--"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(KeyframeInspector::formatTime(seconds), text) << seconds;
}

TEST(KeyframeTexts, ValuesInTheirPropertysFormat)
{
    // Exposure carries a sign on positive values while position does not. Opacity 1.5 prints as
    // 150%, so the formatter shows stored values outside the usual range without clamping them.
    const std::tuple<Property, double, const char*> cases[] = {
        {Property::opacity, 0.5, "50%"},      {Property::scale, 1.25, "1.25x"},      {Property::rotation, 45, "45.0°"},
        {Property::exposure, 0.5, "+0.50 EV"}, {Property::exposure, -0.25, "-0.25 EV"}, {Property::blur, 12, "12.0 px"},
        {Property::positionX, -0.1, "-0.10"}, {Property::contrast, 1, "1.00"},       {Property::saturation, 0, "0.00"},
        {Property::positionY, 0.75, "0.75"},  {Property::opacity, 1.5, "150%"},
    };
    for (const auto& [property, value, text] : cases)
        EXPECT_EQ(KeyframeInspector::formatPropertyValue(value, property), text) << rawValue(property) << " " << value;
}

TEST(KeyframeAdd, TheTrackIsMadeWhenAbsentAndKeysAreStoredUnclamped)
{
    AnimationBag bag;
    // Neither the missing track nor the negative time stops the add: the track is created and the
    // key stays at -2 with blur's default of 0.
    addKeyframe(bag, Property::blur, ProjectTime{-2});
    EXPECT_EQ(bag.tracks.at(Property::blur).keyframes(), (std::vector<Keyframe<double>>{{ProjectTime{-2}, 0, EasingCurve::cinematic}}));

    bag.tracks[Property::opacity] = KeyframeTrack<double>({key(0, 5), key(10, 7)});   // outside 0...1
    addKeyframe(bag, Property::opacity, ProjectTime{20});
    // Time 20 lies past the last key, where the track holds that key's value. The add takes over 7
    // as it is, although opacity normally ends at 1.
    EXPECT_EQ(bag.tracks.at(Property::opacity).keyframes().back(), (Keyframe<double>{ProjectTime{20}, 7, EasingCurve::cinematic}));
    EXPECT_EQ(bag.tracks.size(), 2u);
}

// In a 200 by 60 view, x is the key's share of the clip's source length times the width, then held
// between 3 and 197. Larger values sit higher, with y held between 3 and 57.
TEST(MiniCurvePoint, KeysArePlacedOverTheClipsLengthAndPinnedInside)
{
    const QSizeF size(200, 60);
    const Clip plain = sampleClip("plain", 0, 0, 10);
    const Clip empty = sampleClip("empty", 0, 5, 5);
    const Clip ramped = sampleClip("ramped", 0, 2, 6, 2);
    struct Case {
        const char* what;
        // Only a reference is kept, so the clips are declared above and outlive the table.
        const Clip& clip;
        Keyframe<double> keyframe;
        ClosedRange range;
        QPointF point;
    };
    // For the ramped clip, source 4 in the span 2 to 6 is (4 - 2) / (6 - 2) = 0.5, hence x = 100;
    // speed plays no further part. Ranges of zero size must not divide by zero: an empty value
    // range gives the middle height, and a key after the start of a zero-length clip goes to the
    // right edge.
    const Case cases[] = {
        {"time 0 at the upper value", plain, key(0, 1), {0, 1}, {3, 3}},
        {"the middle of the clip", plain, key(5, 0.5), {0, 1}, {100, 30}},
        {"the end, at the lower value", plain, key(10, 0), {0, 1}, {197, 57}},
        {"outside both ranges", plain, key(-4, 9), {0, 1}, {3, 3}},
        {"an empty value range", plain, key(5, 42), {2, 2}, {100, 30}},
        {"a zero-length clip", empty, key(5.001, 1), {0, 1}, {197, 3}},
        {"source 4 of in 2 at speed 2", ramped, key(4, -1), {-1, 1}, {100, 57}},
    };
    for (const Case& c : cases) {
        const QPointF at = MiniCurveView::point(c.keyframe, c.clip, c.range, size);
        EXPECT_NEAR(at.x(), c.point.x(), 1e-9) << c.what;
        EXPECT_NEAR(at.y(), c.point.y(), 1e-9) << c.what;
    }
}

TEST_F(KeyframeInspectorTest, ScreenshotWithOnePropertyOpen)
{
    Clip clip = sampleClip("one", 0, 0, 10);
    clip.animations.tracks[Property::opacity] = KeyframeTrack<double>({key(0, 0, EasingCurve::cinematic), key(2.5, 1), key(8, 0.4)});
    clip.animations.tracks[Property::scale] = KeyframeTrack<double>({key(1, 1.5)});
    openKeyframes({clip});
    expand(Property::opacity);
    const MiniCurveView& curve = *block(Property::opacity).curve;
    EXPECT_EQ(curve.height(), 60);
    const std::vector<QPointF> points = curve.points();
    ASSERT_EQ(points.size(), 3u);
    // Time 0 and value 0 land in the lower left corner, moved in by the 3 pixel margin.
    EXPECT_EQ(points[0], QPointF(3, curve.height() - 3));
    // 2.5 of 10 seconds is a quarter of the full width; the margin pins points at the edges but
    // does not squeeze those in between.
    EXPECT_DOUBLE_EQ(points[1].x(), curve.width() * 0.25);
    screenshot(view, "inspector-keyframes.png");
}

} // namespace
