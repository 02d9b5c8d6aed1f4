/*
 * Drives the inspector's panels with real mouse and key events and checks what they store in the
 * clip. A test usually opens a bundle with one prepared clip on a tab through openOnTab, works a
 * control found by its localized label, and compares storedClip, the undo stack and the control's
 * own readout. Later tests look at what a panel shows for different clips: sound clips, recordings
 * with the cursor in the picture, and movies made with ffmpeg that have different sound tracks.
 * The fixture's view and state are shared by all cases of a table, so openOnTab replaces the
 * bundle for each one.
 */
#include "InspectorFixture.h"

#include "TestSupport/WaitUntil.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"
#include "UI/Inspector/AudioInspector.h"
#include "UI/Inspector/ZoomInspector.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Controls/ToggleSwitch.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>

#include <functional>

namespace {

// The table's actions drive the panels through these helpers.
class InspectorPanelsTest : public ::testing::Test, public InspectorFixture {
public:
    // Opens a bundle whose one clip is the sample clip changed by `prepare`, on `tab`.
    void openOnTab(InspectorTab tab, const std::function<void(Clip&)>& prepare = {})
    {
        Clip clip = sampleClip("one", 0, 0, 10);
        // An empty std::function tests as false and would throw if called, so cases without a
        // preparation can simply pass {}.
        if (prepare)
            prepare(clip);
        // Lets go of the previous bundle before the next one opens, so a table can call this once
        // per case and count its undo steps from zero.
        state.setCurrentBundle(nullptr);
        openClips({clip});
        chooseTab(tab);
        // An ASSERT in a helper leaves only the helper. The calling test goes on, though the
        // failure is recorded.
        ASSERT_NE(view.panel(), nullptr);
    }
    void flip(const char* labelKey)
    {
        // The switch is found by its visible label in the current language, so the key must be the
        // one the panel itself uses.
        ToggleSwitch* toggle = control<ToggleSwitch>(localizedText(labelKey));
        ASSERT_NE(toggle, nullptr) << labelKey;
        QTest::mouseClick(toggle, Qt::LeftButton);
    }
    // Moves the row's slider to an end with the keyboard: exactly the bound.
    void pressOn(const char* labelKey, Qt::Key key)
    {
        SliderRow* found = row(localizedText(labelKey));
        ASSERT_NE(found, nullptr) << labelKey;
        // The key goes straight to the slider: Home gives its lowest value and End its highest. No
        // pixel position is involved, so the tables can compare the stored numbers exactly.
        QTest::keyClick(found->slider(), key);
    }
};

// Each case copies the stored clip, works the control, applies the expected change to the copy and
// compares whole clips. A control that also touched a second field fails even though the case does
// not name that field.
TEST_F(InspectorPanelsTest, EachControlWritesItsOneFieldAsOneStep)
{
    struct PanelCase {
        const char* name;
        InspectorTab tab;
        std::function<void(Clip&)> prepare;
        // Receives the test object because the lambdas stand in a table and capture nothing. They
        // reach the fixture's helpers from outside the class, which is why the fixture is
        // inherited publicly.
        std::function<void(InspectorPanelsTest&)> act;
        std::function<void(Clip&)> expected;   // what the action does to the clip as stored before it
        int steps;   // one per control touched
    };
    const PanelCase cases[] = {
        {"hiding the cursor", InspectorTab::cursor, {}, [](auto& t) { t.flip("inspector.cursor.show"); },
         [](Clip& c) { c.cursor.isVisible = false; }, 1},
        {"the click ripple on keeps its look", InspectorTab::cursor,
         [](Clip& c) {
             // Starts from the switched-off style but gives it a colour and a radius of its own. A
             // switch that put a whole default style in place would lose them and fail the
             // comparison.
             c.cursor.clickRipple = ClickRippleStyle::none();
             c.cursor.clickRipple.color = RGBAColor{0.1, 0.2, 0.3, 0.4};
             c.cursor.clickRipple.maxRadius = 33;
         },
         [](auto& t) { t.flip("inspector.cursor.clickRipple"); }, [](Clip& c) { c.cursor.clickRipple.isEnabled = true; },
         1},
        {"the spotlight on", InspectorTab::cursor, {}, [](auto& t) { t.flip("inspector.cursor.spotlight"); },
         [](Clip& c) { c.cursor.spotlight.isEnabled = true; }, 1},
        {"smoothing down to 0", InspectorTab::cursor, {}, [](auto& t) { t.pressOn("inspector.cursor.smoothing", Qt::Key_Home); },
         [](Clip& c) { c.cursor.smoothing = 0; }, 1},
        {"smoothing up to 1", InspectorTab::cursor, {}, [](auto& t) { t.pressOn("inspector.cursor.smoothing", Qt::Key_End); },
         [](Clip& c) { c.cursor.smoothing = 1; }, 1},
        {"the third composition", InspectorTab::zoom, {},
         [](auto& t) {
             // The lambda's parameter is auto, so the compiler needs the word template here to
             // read the < as the start of template arguments.
             auto* picker = t.template control<QComboBox>(localizedText("inspector.zoom.composition"));
             ASSERT_NE(picker, nullptr);
             // End picks the last entry of the list, so this case also depends on followWithLead
             // staying last.
             QTest::keyClick(picker, Qt::Key_End);
         },
         [](Clip& c) { c.autoZoom.composition = AutoZoomConfig::CompositionStyle::followWithLead; }, 1},
        {"the zoom-in duration leaves the zoom-out duration", InspectorTab::zoom, {},
         [](auto& t) { t.pressOn("inspector.zoom.duration", Qt::Key_End); }, [](Clip& c) { c.autoZoom.zoomInDuration = 2.0; },
         1},
        {"the minimum hold", InspectorTab::zoom, {}, [](auto& t) { t.pressOn("inspector.zoom.minHold", Qt::Key_Home); },
         [](Clip& c) { c.autoZoom.minHoldDuration = 0.5; }, 1},
        {"the shadow radius at strength 0", InspectorTab::frame, [](Clip& c) { c.frame.shadow.opacity = 0; },
         [](auto& t) { t.pressOn("inspector.frame.shadowRadius", Qt::Key_End); }, [](Clip& c) { c.frame.shadow.radius = 120; },
         1},
        {"the shadow strength", InspectorTab::frame, {}, [](auto& t) { t.pressOn("inspector.frame.shadowStrength", Qt::Key_Home); },
         [](Clip& c) { c.frame.shadow.opacity = 0; }, 1},
        {"ducking off and on again", InspectorTab::audio, {},
         [](auto& t) {
             // Two clicks end where they began, so the expected clip is unchanged, but each click
             // is an undo step of its own and the case expects 2. The check in between proves that
             // the first click was stored.
             t.flip("inspector.audio.ducking");
             EXPECT_FALSE(t.storedClip().audio.ducking);
             t.flip("inspector.audio.ducking");
         },
         [](Clip&) {}, 2},
        {"noise suppression off", InspectorTab::audio, {}, [](auto& t) { t.flip("inspector.audio.noiseSuppression"); },
         [](Clip& c) { c.audio.noiseSuppression = false; }, 1},
        {"the microphone to 150 %", InspectorTab::audio, {}, [](auto& t) { t.pressOn("inspector.audio.microphone", Qt::Key_End); },
         [](Clip& c) { c.audio.micVolume = 1.5; }, 1},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        openOnTab(c.tab, c.prepare);
        // Taken after the preparation and before the action, so it already holds the case's
        // starting values, and only the action's effect has to be added.
        Clip expected = storedClip();
        c.act(*this);
        c.expected(expected);
        // The project's modification date is the bundle's; the clip is all the panel writes.
        EXPECT_EQ(storedClip(), expected);
        // The count covers this case alone, as openOnTab has just opened a new bundle.
        EXPECT_EQ(state.undoStack().count(), c.steps);
    }
}

// The panels' own sliders (tilt, grade, transition length) make one undo step of each
// whole mouse drag, as a slider row does: every movement is written at once.
TEST_F(InspectorPanelsTest, EachDragOfAPanelsOwnSliderIsOneUndoStep)
{
    const struct {
        const char* name;
        InspectorTab tab;
        std::function<void(Clip&)> prepare;
        // Holds the finished label and not a key, because the exposure slider is looked up by a
        // literal text.
        QString slider;
    } cases[] = {
        {"a tilt", InspectorTab::perspective, [](Clip& c) { c.frame.perspective.isEnabled = true; },
         localizedText("inspector.perspective.tiltX", "Tilt Forward / Back")},
        {"the exposure", InspectorTab::color, {}, QStringLiteral("Exposure")},
        {"the transition's length", InspectorTab::transition,
         [](Clip& c) { c.transitionIn = Transition{TransitionKind::crossDissolve, ProjectTime{0.5}, {}}; },
         localizedText("inspector.transition.transitionDuration")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openOnTab(c.tab, c.prepare);
        for (int drag = 1; drag <= 2; ++drag) {
            // Looked up again for each drag, so no pointer is carried over from before the earlier
            // drag's writes.
            auto* slider = control<QSlider>(c.slider);
            ASSERT_NE(slider, nullptr);
            ASSERT_TRUE(slider->isVisible());
            const Clip before = storedClip();
            // Rightwards from a quarter, then leftwards from three quarters.
            const int y = slider->height() / 2;
            // For a slider 200 wide, the first drag starts at 50 and moves by 20 four times to
            // 130; the second starts at 150 and moves by -20 to 70. Both stay inside the slider.
            const int from = drag == 1 ? slider->width() / 4 : slider->width() * 3 / 4;
            const int step = drag == 1 ? slider->width() / 10 : -slider->width() / 10;
            QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(from, y));
            for (int k = 1; k <= 4; ++k)
                QTest::mouseMove(slider, QPoint(from + k * step, y));
            // Checked while the button is still down, so a panel that wrote only on release would
            // fail.
            EXPECT_NE(storedClip(), before) << "written while dragging";
            QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(from + 4 * step, y));
            // Expects 1 after the first drag and 2 after the second: the four movements of a drag
            // are merged into one step, but the two drags are not merged with each other.
            EXPECT_EQ(state.undoStack().count(), drag);
        }
        state.undoStack().undo();
        state.undoStack().undo();
        openOnTab(c.tab, c.prepare);
    }
}

TEST_F(InspectorPanelsTest, AStoredValueOutsideTheRangeIsShownAndKeptUntilMoved)
{
    // 0.3 lies above what the slider can reach. The readout must show the true value while the
    // handle stands at its end, and showing it must not write a clamped value back.
    openOnTab(InspectorTab::frame, [](Clip& c) { c.frame.paddingFraction = 0.3; });
    QSignalSpy changes(&bundle(), &ProjectBundle::projectDidChange);
    SliderRow* padding = row(localizedText("inspector.frame.padding"));
    ASSERT_NE(padding, nullptr);
    EXPECT_EQ(padding->readout(), QStringLiteral("30%"));
    EXPECT_EQ(padding->slider()->value(), padding->slider()->maximum());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(storedClip().frame.paddingFraction, 0.3);

    // The step is taken from the slider's end and not from the stored 0.3, so the value drops to
    // 0.2475 at once. The readout rounds 24.75 to 25%.
    QTest::keyClick(padding->slider(), Qt::Key_Left);
    EXPECT_EQ(storedClip().frame.paddingFraction, 0.2475) << "the slider's value, from its end";
    EXPECT_EQ(padding->readout(), QStringLiteral("25%"));
}

TEST_F(InspectorPanelsTest, SliderDragsAreNamedStepsThatUndoToTheirStart)
{
    struct DragCase {
        const char* name;
        InspectorTab tab;
        const char* labelKey;
        // Must match the range of the panel's own slider, since it is passed to drag along with
        // the values to reach and also sets the tolerance.
        SliderRange range;
        double from;
        double to;
        std::function<double(const Clip&)> field;
        const char* undoName;
    };
    const DragCase cases[] = {
        {"zoom level", InspectorTab::zoom, "inspector.zoom.level", {1.2, 3.0}, 1.8, 2.4,
         [](const Clip& c) { return c.autoZoom.zoomLevel; }, "Change Zoom Level"},
        {"system audio", InspectorTab::audio, "inspector.audio.systemAudio", {0, 1.5}, 1.0, 0.5,
         [](const Clip& c) { return c.audio.systemAudioVolume; }, "Change System Audio Volume"},
        {"corner radius", InspectorTab::frame, "inspector.frame.cornerRadius", {0, 64}, 16, 40,
         [](const Clip& c) { return c.frame.cornerRadius; }, "Change Corner Radius"},
        {"cursor scale", InspectorTab::cursor, "inspector.cursor.scale", {0.5, 3.0}, 1.4, 2.0,
         [](const Clip& c) { return c.cursor.scale; }, "Change Cursor Scale"},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        openOnTab(c.tab);
        // Makes sure that the drag really starts from the table's value, as the undo check
        // compares with it exactly.
        ASSERT_EQ(c.field(storedClip()), c.from) << "the sample clip's value";
        SliderRow* dragged = row(localizedText(c.labelKey));
        ASSERT_NE(dragged, nullptr);
        // Goes to the halfway value first and then to the target: for the zoom level from 1.8 over
        // 2.1 to 2.4. The drag therefore has more than one movement to merge.
        drag(*dragged->slider(), {(c.from + c.to) / 2, c.to}, c.range);
        const double released = c.field(storedClip());
        // A mouse position lands on a whole pixel and seldom hits the target exactly, so one
        // hundredth of the range is allowed: 0.018 for the zoom level, 0.64 for the corner radius.
        EXPECT_NEAR(released, c.to, (c.range.upper - c.range.lower) / 100);
        // Compared with the value actually stored and not with the target, so no tolerance is
        // needed.
        EXPECT_EQ(dragged->value(), released) << "the panel shows the stored value";
        // Checks the name and the number together: exactly one entry may be on the stack after the
        // whole drag.
        EXPECT_EQ(undoNames(), std::vector<std::string>{c.undoName});
        state.undoStack().undo();
        EXPECT_EQ(c.field(storedClip()), c.from);
        // The undo changes the project behind the panel's back, so the row has to refresh itself
        // from the stored clip.
        EXPECT_EQ(dragged->value(), c.from) << "the panel shows the undone value";
    }
}

TEST_F(InspectorPanelsTest, TheZoomPanelCountsTheTrackAndNeverChangesIt)
{
    // Tries an empty track and a filled one, so that a count of 0 is shown as a number too and not
    // left out.
    for (const std::size_t keys : {std::size_t{0}, std::size_t{14}}) {
        SCOPED_TRACE(keys);
        openOnTab(InspectorTab::zoom, [keys](Clip& c) {
            std::vector<Keyframe<NormalizedRect>> frames;
            for (std::size_t i = 0; i < keys; ++i)
                frames.push_back({ProjectTime{static_cast<double>(i)}, NormalizedRect::unit, {}});
            c.zoomTrack = KeyframeTrack<NormalizedRect>(frames);
        });
        const QString expected = QStringLiteral("Zoom keyframes: %1").arg(keys);
        // The text is checked twice: here as the function makes it, and below as some label in the
        // panel shows it.
        EXPECT_EQ(ZoomInspector::keyframeCountText(static_cast<std::int64_t>(keys)), expected);
        bool shown = false;
        // Searches all labels by their text, so the test does not depend on where the panel puts
        // the count.
        for (QLabel* label : view.panel()->findChildren<QLabel*>())
            shown = shown || label->text() == expected;
        EXPECT_TRUE(shown);
    }
}

TEST_F(InspectorPanelsTest, TheZoomPanelSaysWhenItsSettingsNeedAutoZoomAgainAndRunsIt)
{
    // Fills the track with the given number of keyframes at times 0, 1, 2 and so on; a count of 0
    // gives an empty track.
    const auto keyframes = [](Clip& c, std::size_t count) {
        std::vector<Keyframe<NormalizedRect>> frames;
        for (std::size_t i = 0; i < count; ++i)
            frames.push_back({ProjectTime{static_cast<double>(i)}, NormalizedRect{0, 0, 0.5, 0.5}, {}});
        c.zoomTrack = KeyframeTrack<NormalizedRect>(frames);
    };
    // Asks the view for its panel on every call, because opening another clip may replace the
    // panel and leave a kept pointer dangling.
    const auto zoomPanel = [this] { return dynamic_cast<ZoomInspector*>(view.panel()); };

    // Without keyframes there is nothing to make again.
    openOnTab(InspectorTab::zoom, [&](Clip& c) { keyframes(c, 0); });
    // Changes a zoom setting on a clip without keyframes, which must not bring up the note.
    pressOn("inspector.zoom.level", Qt::Key_End);
    EXPECT_FALSE(zoomPanel()->rerunNote()->isVisible());

    openOnTab(InspectorTab::zoom, [&](Clip& c) { keyframes(c, 3); });
    // Keyframes alone do not raise the note either; it takes a setting changed after them, as the
    // next key press does.
    EXPECT_FALSE(zoomPanel()->rerunNote()->isVisible());
    pressOn("inspector.zoom.level", Qt::Key_End);
    EXPECT_TRUE(zoomPanel()->rerunNote()->isVisible());

    // The button asks the editor to run Auto-Zoom on the selected clip.
    QSignalSpy asked(&requests, &ViewRequests::autoZoomRetryRequested);
    QTest::mouseClick(zoomPanel()->rerunButton(), Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1);
    // Its keyframes made anew with these settings: the note goes.
    (void)state.session().edit(bundle(), "Auto-Zoom", plainEdit([&](Project& project) {
                                   keyframes(project.timeline.clips.front(), 4);
                               }));
    EXPECT_FALSE(zoomPanel()->rerunNote()->isVisible());
    // Setting it back as it was before the run is another change again.
    pressOn("inspector.zoom.level", Qt::Key_Home);
    EXPECT_TRUE(zoomPanel()->rerunNote()->isVisible());
}

TEST_F(InspectorPanelsTest, TheAudioPanelShowsTheDefaultMix)
{
    openOnTab(InspectorTab::audio);
    // The readouts below are only right for the standard mix, so the test stops here if the sample
    // clip has another one.
    ASSERT_EQ(storedClip().audio, AudioConfig::standard());
    EXPECT_EQ(row(localizedText("inspector.audio.systemAudio"))->readout(), QStringLiteral("100%"));
    EXPECT_EQ(row(localizedText("inspector.audio.microphone"))->readout(), QStringLiteral("100%"));
    EXPECT_TRUE(control<ToggleSwitch>(localizedText("inspector.audio.ducking"))->isChecked());
    EXPECT_TRUE(control<ToggleSwitch>(localizedText("inspector.audio.noiseSuppression"))->isChecked());
}

// A sound clip has one sound of its own: one Volume, its ducking under the voice, and no
// recording's sliders or microphone switch.
TEST_F(InspectorPanelsTest, TheAudioPanelOfASoundClipShowsOneVolume)
{
    openOnTab(InspectorTab::audio, [](Clip& c) {
        // An empty video path together with an audio path is what makes this a sound clip; the
        // rest stays as in the sample clip.
        c.sourceVideoPath.clear();
        c.sourceAudioPath = "media/music.wav";
    });
    screenshot(view, "audio-panel-sound-clip.png");
    SliderRow* volume = row(localizedText("inspector.audio.volume"));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->readout(), QStringLiteral("100%"));
    // The rows must be absent altogether, not just hidden or disabled: the lookup has to give
    // null.
    EXPECT_EQ(row(localizedText("inspector.audio.systemAudio")), nullptr);
    EXPECT_EQ(row(localizedText("inspector.audio.microphone")), nullptr);
    EXPECT_EQ(control<ToggleSwitch>(localizedText("inspector.audio.noiseSuppression")), nullptr);
    ASSERT_NE(control<ToggleSwitch>(localizedText("inspector.audio.duckUnderVoice")), nullptr);

    pressOn("inspector.audio.volume", Qt::Key_Home);
    // The single Volume of a sound clip is stored in systemAudioVolume. The microphone's volume
    // must stay at 1.0, although the clip still has that field.
    EXPECT_EQ(storedClip().audio.systemAudioVolume, 0.0);
    EXPECT_EQ(storedClip().audio.micVolume, 1.0);
    // The step is named after the label shown here, not "Change System Audio Volume" as for a
    // recording, although the same field is written.
    EXPECT_EQ(state.undoStack().undoText(), QStringLiteral("Change Volume"));
    // This switch has a label of its own for sound clips but writes the same ducking field as the
    // recording's switch.
    flip("inspector.audio.duckUnderVoice");
    EXPECT_FALSE(storedClip().audio.ducking);
    EXPECT_EQ(state.undoStack().count(), 2);
}

TEST_F(InspectorPanelsTest, AHiddenCursorLeavesEveryOtherControlUsable)
{
    openOnTab(InspectorTab::cursor);
    flip("inspector.cursor.show");
    // The element type is written out because the list mixes slider rows and toggle switches, from
    // which no common type could be deduced. A control that is not found arrives as null and is
    // caught in the loop.
    for (QWidget* other : std::initializer_list<QWidget*>{row(localizedText("inspector.cursor.scale")),
                                                          row(localizedText("inspector.cursor.smoothing")),
                                                          control<ToggleSwitch>(localizedText("inspector.cursor.clickRipple")),
                                                          control<ToggleSwitch>(localizedText("inspector.cursor.spotlight"))}) {
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(other->isVisible());
        EXPECT_TRUE(other->isEnabled());
    }
}

// A recording with the pointer drawn into its frames (Wayland) says so on the Cursor tab;
// a clip with a cursor of its own shows no such line, also in the same panel after a
// change of selection.
TEST_F(InspectorPanelsTest, AClipWithTheCursorInItsPictureSaysSo)
{
    Clip drawnIn = sampleClip("wayland", 0, 0, 5);
    // The clip is marked as having the cursor in its picture and its own cursor is switched off,
    // so the panel has no separate cursor to draw for it.
    drawnIn.cursorInPicture = true;
    drawnIn.cursor.isVisible = false;
    const Clip tracked = sampleClip("x11", 5, 0, 5);
    openClips({drawnIn, tracked});
    editor.setSelectedClipID(drawnIn.id);
    chooseTab(InspectorTab::cursor);
    ASSERT_NE(view.panel(), nullptr);
    const auto* note = view.panel()->findChild<QLabel*>(QStringLiteral("cursorInPictureNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("The cursor is part of this recording's picture."));
    screenshot(view, "inspector-cursor-in-picture.png");

    // The Cursor tab stays chosen, so the change of selection alone has to hide the note.
    editor.setSelectedClipID(tracked.id);
    ASSERT_NE(view.panel(), nullptr);
    // findChild finds hidden widgets too. The label is therefore expected to exist and be
    // invisible, unlike the sound clip's rows, which are missing altogether.
    const auto* shown = view.panel()->findChild<QLabel*>(QStringLiteral("cursorInPictureNote"));
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->isVisible());
}

TEST_F(InspectorPanelsTest, TheSelectedClipsPanelKeepsItsWidgetsAcrossAClipChange)
{
    const Clip second = sampleClip("two", 10, 0, 5);
    openClips({sampleClip("one", 0, 0, 5), second});
    chooseTab(InspectorTab::audio);
    // Kept only to compare the address: for two clips of the same kind, the panel must be filled
    // anew and not replaced. Replacing it would throw away its widgets on each change of
    // selection.
    InspectorPanel* shown = view.panel();
    ASSERT_NE(shown, nullptr);
    editor.setSelectedClipID(second.id);
    EXPECT_EQ(view.panel(), shown);
    chooseTab(InspectorTab::frame);
    EXPECT_NE(view.panel(), nullptr);
    EXPECT_EQ(view.panel()->objectName(), QStringLiteral("FrameInspector"));
}

TEST_F(InspectorPanelsTest, Screenshots)
{
    // Only the first entry names std::pair. The element type is deduced from it, and the plain
    // braces after it are converted to that type.
    for (const auto& [tab, file] : {std::pair{InspectorTab::frame, "inspector-frame.png"},
                                    {InspectorTab::cursor, "inspector-cursor.png"},
                                    {InspectorTab::zoom, "inspector-zoom.png"},
                                    {InspectorTab::audio, "inspector-audio.png"}}) {
        openOnTab(tab);
        screenshot(view, file);
    }
}

} // namespace

// The Audio tab of a video clip shows only what acts on its recording's tracks: an imported
// video's one sound is its system audio, with no microphone to set, clean or duck under.
TEST_F(InspectorPanelsTest, TheAudioPanelShowsOnlyWhatActsOnTheClipsTracks)
{
    // Holds the movies while the table runs and has to outlive the loop, which copies them from
    // here into each case's bundle folder.
    TempDir made;
    // One second of black video at 30 frames a second. It is passed first and so is ffmpeg's input
    // 0; the tones follow as inputs 1, 2 and so on.
    const std::vector<std::string> picture = {"-f", "lavfi", "-i", "color=black:s=64x36:r=30:d=1"};
    const std::vector<std::string> tone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1"};
    // Makes a movie with the given number of sound tracks and returns its file name, so the table
    // can call it in place. The arguments must keep their order: all inputs first, then the
    // options for the output, and the output path last.
    const auto movie = [&](const std::string& name, int tones, std::vector<std::string> names) {
        std::vector<std::string> arguments = picture;
        for (int i = 0; i < tones; ++i)
            arguments.insert(arguments.end(), tone.begin(), tone.end());
        // Picks the tracks explicitly, because ffmpeg would otherwise take just one sound track.
        // Two tones give -map 0:v, -map 1:a and -map 2:a, which puts every tone in a track of its
        // own.
        arguments.insert(arguments.end(), {"-map", "0:v"});
        for (int i = 0; i < tones; ++i)
            arguments.insert(arguments.end(), {"-map", std::to_string(i + 1) + ":a"});
        // Names the sound tracks in order, counted from 0. The panel is expected to tell a
        // recording's microphone from an imported sound by this: imported.mp4 and voice.mov both
        // hold a single tone, and only the second has a track named "Microphone".
        for (std::size_t i = 0; i < names.size(); ++i)
            arguments.insert(arguments.end(), {"-metadata:s:a:" + std::to_string(i), "handler_name=" + names[i]});
        arguments.insert(arguments.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", (made / name).string()});
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(runFfmpeg(arguments)) << name;
        return name;
    };
    // The flags say which controls must exist. With one sound there is nothing to duck, so ducking
    // is expected only where both tracks are present, or where the recording cannot be read and
    // every control is offered.
    const struct {
        const char* name;
        std::string file;   // none: the clip's recording is missing
        bool system, microphone, ducking, noiseSuppression, silent;
    } cases[] = {
        {"an imported video with one sound", movie("imported.mp4", 1, {}), true, false, false, false, false},
        {"a recording of system audio and microphone", movie("both.mov", 2, {"System Audio", "Microphone"}), true, true,
         true, true, false},
        {"a recording of the microphone alone", movie("voice.mov", 1, {"Microphone"}), false, true, false, true, false},
        {"a video without sound", movie("mute.mp4", 0, {}), false, false, false, false, true},
        {"a recording that cannot be read", "", true, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = sampleClip("one", 0, 0, 1);
        // For the case without a file, the path names a movie that is not created, so reading the
        // recording has to fail.
        clip.sourceVideoPath = "media/" + (c.file.empty() ? std::string("missing.mov") : c.file);
        state.setCurrentBundle(nullptr);
        openClips({clip});
        // The copy comes after the clip is opened, as it goes into the folder that the opened
        // bundle uses.
        if (!c.file.empty()) {
            std::filesystem::create_directories(folder / "media");
            std::filesystem::copy_file(made / c.file, folder / "media" / c.file);
        }
        // The view may still be on the Audio tab from the case before, showing a panel made before
        // the movie was in place. Going to Cursor and back has the Audio tab shown anew with the
        // file there.
        chooseTab(InspectorTab::cursor);
        chooseTab(InspectorTab::audio);
        ASSERT_NE(view.panel(), nullptr);
        EXPECT_EQ(row(localizedText("inspector.audio.systemAudio")) != nullptr, c.system);
        EXPECT_EQ(row(localizedText("inspector.audio.microphone")) != nullptr, c.microphone);
        EXPECT_EQ(control<ToggleSwitch>(localizedText("inspector.audio.ducking")) != nullptr, c.ducking);
        EXPECT_EQ(control<ToggleSwitch>(localizedText("inspector.audio.noiseSuppression")) != nullptr, c.noiseSuppression);
        // The line about missing sound belongs only to a movie that was read and has no sound
        // track; an unreadable recording must not claim to be silent.
        EXPECT_EQ(view.panel()->findChild<QLabel*>(QStringLiteral("AudioNoSound")) != nullptr, c.silent);
        if (c.file == "imported.mp4")
            screenshot(view, "audio-panel-imported-video.png");
    }
}

TEST_F(InspectorPanelsTest, TheAudioPanelSaysWhileNoiseSuppressionIsNotHeardInThePreviewYet)
{
    Clip clip = sampleClip("one", 0, 0, 2);
    clip.sourceVideoPath = "media/index.mov";
    openClips({clip});
    // The movie is put in place before the Audio tab is chosen, so the panel finds a readable
    // recording when it is first shown.
    std::filesystem::create_directories(folder / "media");
    ASSERT_TRUE(makeFrameIndexMovie(folder / "media" / "index.mov"));
    chooseTab(InspectorTab::audio);
    // Fetches the panel and its note anew on each call and gives null when the panel shown is not
    // the Audio panel.
    const auto note = [&] {
        auto* panel = dynamic_cast<AudioInspector*>(view.panel());
        return panel ? panel->previewPendingNote() : nullptr;
    };
    ASSERT_NE(note(), nullptr);
    // The preview's cleaned microphone is made in the background; until it is, one line says so.
    EXPECT_TRUE(note()->isVisibleTo(view.panel()));
    EXPECT_EQ(note()->text(), QStringLiteral("Noise suppression is heard in the preview once it is ready…"));
    // Waits for the background work to end. The note has to disappear by itself, without a click
    // or a change of tab.
    EXPECT_TRUE(waitUntil([&] { return !note()->isVisibleTo(view.panel()); }));
    // Off, and on again once made, there is nothing to wait for.
    flip("inspector.audio.noiseSuppression");
    EXPECT_FALSE(note()->isVisibleTo(view.panel()));
    // Switching back on must find the cleaned sound already made. If it were made again, the note
    // would be back at this point.
    flip("inspector.audio.noiseSuppression");
    EXPECT_TRUE(storedClip().audio.noiseSuppression);
    EXPECT_FALSE(note()->isVisibleTo(view.panel()));
}
