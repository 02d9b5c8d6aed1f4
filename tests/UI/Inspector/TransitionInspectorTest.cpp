/*
 * Drives the transition tab: a chip for each kind, a duration slider, an easing menu and a preview
 * button. Each test opens a one-clip project through openTransition, which also refreshes the
 * panel pointer, then operates the controls and compares the clip's stored transition with what
 * the panel shows. A clip may hold no transition at all or a stored one of kind none; both show
 * the none chip, but only the stored one brings its own duration and easing. Preview moves the
 * playhead and edits nothing.
 */
#include "InspectorFixture.h"

#include "UI/Inspector/FineSlider.h"
#include "UI/Inspector/TransitionInspector.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

class TransitionInspectorTest : public ::testing::Test, protected InspectorFixture {
protected:
    // Opens a ten-second clip at the given timeline position. Leaving the second argument out
    // stores no transition, which is not the same as passing one of kind none. The old project is
    // closed first, so loops can call this once per case.
    void openTransition(double timelineStart, std::optional<Transition> transition = std::nullopt)
    {
        Clip clip = sampleClip("one", timelineStart, 0, 10);
        clip.transitionIn = transition;
        state.setCurrentBundle(nullptr);
        openClips({clip});
        chooseTab(InspectorTab::transition);
        panel = dynamic_cast<TransitionInspector*>(view.panel());
        ASSERT_NE(panel, nullptr);
    }
    // Finds the chip by its display name, as a user would. fromUtf8 reads up to a terminating zero
    // here, so the text behind displayName has to end in one.
    void click(TransitionKind kind) const
    {
        QAbstractButton* chip = control<QAbstractButton>(QString::fromUtf8(displayName(kind).data()));
        ASSERT_NE(chip, nullptr) << rawValue(kind);
        QTest::mouseClick(chip, Qt::LeftButton);
    }
    // Opens the easing menu and clicks the item with this label.
    void pickEasing(const QString& label) const
    {
        QComboBox* menu = panel->easingMenu();
        // findText returns -1 for an unknown label; the check stops before an invalid row is
        // clicked.
        const int index = menu->findText(label);
        ASSERT_GE(index, 0) << label.toStdString();
        // The list needs to be open to have item positions. A click on it takes the user's path
        // through the combo box, whereas setCurrentIndex would not emit the activated signal.
        menu->showPopup();
        QAbstractItemView* list = menu->view();
        ASSERT_TRUE(list->isVisible());
        const QModelIndex item = list->model()->index(index, 0);
        // An item view takes its mouse events on the viewport, and visualRect is given in the
        // viewport's coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
    }
    // Goes through every kind rather than stopping at the first checked one, so comparing the
    // result with a single kind also proves that no second chip is checked. EXPECT_NE is used
    // because a fatal assertion cannot stand in a function that returns a value; the null check
    // then guards the call.
    std::vector<TransitionKind> checkedChips() const
    {
        std::vector<TransitionKind> checked;
        for (const TransitionKind kind : allCases<TransitionKind>()) {
            QAbstractButton* chip = panel->chip(kind);
            EXPECT_NE(chip, nullptr) << rawValue(kind);
            if (chip && chip->isChecked())
                checked.push_back(kind);
        }
        return checked;
    }
    // The slider, the menu and the preview button are enabled, each.
    std::vector<bool> enabledControls() const
    {
        return {panel->durationSlider()->isEnabled(), panel->easingMenu()->isEnabled(), panel->previewButton()->isEnabled()};
    }

    // Borrowed from the view and set again by each openTransition call; null before the first.
    TransitionInspector* panel = nullptr;
};

// A start of up to 0.0001 s still counts as the start of the timeline, while 0.5 s does not. The
// note only informs: a fade can be chosen and is stored in every case.
TEST_F(TransitionInspectorTest, TheNoteShowsOnlyForAClipAtTheStartAndStopsNothing)
{
    const std::pair<double, bool> cases[] = {{0, true}, {0.00005, true}, {0.0001, true}, {0.5, false}};
    for (const auto& [start, shown] : cases) {
        SCOPED_TRACE(start);
        openTransition(start);
        EXPECT_EQ(panel->note()->isVisible(), shown);
        click(TransitionKind::fade);
        ASSERT_TRUE(storedClip().transitionIn);
        EXPECT_EQ(storedClip().transitionIn->kind, TransitionKind::fade);
    }
    // The last case has the note hidden, so this also shows that its text is there whether it is
    // visible or not.
    EXPECT_EQ(panel->note()->text().toStdString(),
              "Transitions only apply between adjacent clips. This clip starts at 00:00, so any transition selected here "
              "will be ignored at export time.");
}

TEST_F(TransitionInspectorTest, SixteenChipsInSixCategoriesOfSixtyFourByFortyFour)
{
    openTransition(3);
    // Headers are recognised by their text being the upper-case form of their accessible name. The
    // tab's own title is left out by name, and empty labels have to be excluded because an empty
    // text equals an empty name in upper case too.
    const std::vector<std::string> headers = [&] {
        std::vector<std::string> titles;
        for (QLabel* label : panel->findChildren<QLabel*>()) {
            if (label->accessibleName() != QStringLiteral("Transition In") && label->text() == label->accessibleName().toUpper()
                && !label->text().isEmpty())
                titles.push_back(label->text().toStdString());
        }
        return titles;
    }();
    EXPECT_EQ(headers, (std::vector<std::string>{"CUT", "DISSOLVE", "SLIDE", "WIPE", "IRIS", "ZOOM"}));
    for (const TransitionKind kind : allCases<TransitionKind>()) {
        QAbstractButton* chip = panel->chip(kind);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->size(), QSize(64, 44));
        EXPECT_EQ(chip->toolTip().toStdString(), displayName(kind));
    }
    // A chip's row follows its category: the chips of one category share a line.
    EXPECT_EQ(panel->chip(TransitionKind::slideLeft)->y(), panel->chip(TransitionKind::slideDown)->y());
    // y() is relative to a widget's own parent, so chips of different categories are compared in
    // the panel's coordinates.
    EXPECT_LT(panel->chip(TransitionKind::fadeToWhite)->mapTo(panel, QPoint()).y(),
              panel->chip(TransitionKind::slideLeft)->mapTo(panel, QPoint()).y());
}

// The disabled controls already show the values that the first chosen kind will get: 0.5 s and the
// cinematic easing.
TEST_F(TransitionInspectorTest, AClipWithoutATransitionShowsNoneAndItsDefaultsDisabled)
{
    openTransition(3);
    EXPECT_EQ(checkedChips(), std::vector<TransitionKind>{TransitionKind::none});
    EXPECT_EQ(panel->durationReadout()->text(), QStringLiteral("0.50 s"));
    EXPECT_EQ(panel->durationSlider()->readout(), QStringLiteral("0.50 seconds"));
    EXPECT_EQ(panel->easingMenu()->currentText(), QStringLiteral("Cinematic"));
    EXPECT_EQ(enabledControls(), (std::vector<bool>{false, false, false}));

    click(TransitionKind::crossDissolve);
    // Spelled out with its control points, so the comparison covers them as well as the kind of
    // curve.
    const Transition dissolve{TransitionKind::crossDissolve, ProjectTime{0.5}, EasingCurve{EasingCurve::Kind::cinematic, 0.65, 0, 0.35, 1}};
    EXPECT_EQ(storedClip().transitionIn, dissolve);
    EXPECT_EQ(checkedChips(), std::vector<TransitionKind>{TransitionKind::crossDissolve});
    EXPECT_EQ(enabledControls(), (std::vector<bool>{true, true, true}));

    // The selected chip writes the same transition again; it does not switch it off.
    click(TransitionKind::crossDissolve);
    EXPECT_EQ(storedClip().transitionIn, dissolve);
    EXPECT_TRUE(everyStepNamed("Transition")) << "each change is a step of the tab";
}

// Changing from one kind to another carries 1.2 s and Ease Out over. Choosing none removes the
// transition together with those values, so the next kind starts from 0.5 s and cinematic.
TEST_F(TransitionInspectorTest, AnotherKindKeepsDurationAndEasingAndNoneStartsAfresh)
{
    openTransition(3, Transition{TransitionKind::crossDissolve, ProjectTime{1.2}, EasingCurve::easeOut});
    click(TransitionKind::wipeLeft);
    EXPECT_EQ(storedClip().transitionIn, (Transition{TransitionKind::wipeLeft, ProjectTime{1.2}, EasingCurve::easeOut}));
    EXPECT_EQ(panel->easingMenu()->currentText(), QStringLiteral("Ease Out"));
    EXPECT_EQ(panel->durationReadout()->text(), QStringLiteral("1.20 s"));

    click(TransitionKind::none);
    EXPECT_FALSE(storedClip().transitionIn);
    EXPECT_EQ(checkedChips(), std::vector<TransitionKind>{TransitionKind::none});
    click(TransitionKind::irisOut);
    EXPECT_EQ(storedClip().transitionIn, (Transition{TransitionKind::irisOut, ProjectTime{0.5}, EasingCurve::cinematic}));
    EXPECT_TRUE(everyStepNamed("Transition")) << "each change is a step of the tab";
}

// The duration and easing come from the stored transition, not from the defaults, although the
// controls are disabled as they are for a clip without one.
TEST_F(TransitionInspectorTest, AStoredNoneTransitionIsShownAsNoneWithItsDuration)
{
    openTransition(3, Transition{TransitionKind::none, ProjectTime{1.5}, EasingCurve::spring});
    EXPECT_EQ(checkedChips(), std::vector<TransitionKind>{TransitionKind::none});
    EXPECT_EQ(panel->durationReadout()->text(), QStringLiteral("1.50 s"));
    EXPECT_EQ(panel->easingMenu()->currentText(), QStringLiteral("Spring"));
    EXPECT_EQ(enabledControls(), (std::vector<bool>{false, false, false}));
}

TEST_F(TransitionInspectorTest, ReadoutsShowStoredDurationsUnchangedAndWriteNothing)
{
    // 3 s lies past the slider's end; a file's 0.02 s is read as the shortest every door keeps.
    struct Case { double seconds; const char* readout; double kept; };
    // The readout rounds to two decimals, but the stored value does not: 1.234 shows as 1.23 and
    // stays 1.234. A value of 3.0 is not pulled back to the slider's end merely by being shown.
    const Case cases[] = {{1.234, "1.23 s", 1.234}, {3.0, "3.00 s", 3.0}, {0.02, "0.10 s", 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        openTransition(3, Transition{TransitionKind::slideUp, ProjectTime{c.seconds}, EasingCurve::linear});
        const Transition kept{TransitionKind::slideUp, ProjectTime{c.kept}, EasingCurve::linear};
        EXPECT_EQ(panel->durationReadout()->text().toStdString(), c.readout);
        EXPECT_EQ(storedClip().transitionIn, kept);
        // The project file is read back as well, so a change that opening the tab wrote to disk
        // would be noticed.
        EXPECT_EQ(projectOnDisk().timeline.clips.at(0).transitionIn, kept);
    }
}

// The drag starts from a stored 3 s, beyond the slider's end, and has to end at 1.2 s with the
// kind and easing untouched.
TEST_F(TransitionInspectorTest, TheSliderWritesTheDurationOnlyAsOneStep)
{
    openTransition(3, Transition{TransitionKind::zoomIn, ProjectTime{3.0}, EasingCurve::smoothStep});
    drag(*panel->durationSlider(), {1.0, 1.2}, {0.1, 2.0});
    ASSERT_TRUE(storedClip().transitionIn);
    EXPECT_EQ(storedClip().transitionIn->kind, TransitionKind::zoomIn);
    EXPECT_EQ(storedClip().transitionIn->easing, EasingCurve::smoothStep);
    EXPECT_NEAR(storedClip().transitionIn->duration.seconds, 1.2, 0.01);
    // Stricter than the tolerance above: the value has to round to 1.20.
    EXPECT_EQ(panel->durationReadout()->text(), QStringLiteral("1.20 s"));
    EXPECT_TRUE(everyStepNamed("Transition")) << "each change is a step of the tab";
}

TEST_F(TransitionInspectorTest, PickingAnEasingResetsItsControlPoints)
{
    // The control points differ from 0.65, 0, 0.35, 1, which the Spring pick below has to put in
    // their place.
    openTransition(3, Transition{TransitionKind::slideLeft, ProjectTime{0.8}, EasingCurve{EasingCurve::Kind::bezier, 0.1, 0.2, 0.3, 0.4}});
    // An index of -1 is how a combo box says that nothing is selected. The menu stays enabled, so
    // a listed easing can still replace the bezier.
    EXPECT_EQ(panel->easingMenu()->currentIndex(), -1) << "no item for a bezier";
    EXPECT_TRUE(panel->easingMenu()->isEnabled());
    const std::vector<std::string> items = [&] {
        std::vector<std::string> labels;
        for (int i = 0; i < panel->easingMenu()->count(); ++i)
            labels.push_back(panel->easingMenu()->itemText(i).toStdString());
        return labels;
    }();
    EXPECT_EQ(items, (std::vector<std::string>{"Cinematic", "Ease In Out", "Ease In", "Ease Out", "Smooth Step", "Spring", "Linear"}));

    pickEasing(QStringLiteral("Spring"));
    // The kind of transition and its 0.8 s stay as they were; only the easing is replaced, control
    // points included.
    EXPECT_EQ(storedClip().transitionIn, (Transition{TransitionKind::slideLeft, ProjectTime{0.8}, EasingCurve{EasingCurve::Kind::spring, 0.65, 0, 0.35, 1}}));
    EXPECT_EQ(panel->easingMenu()->currentText(), QStringLiteral("Spring"));
    pickEasing(QStringLiteral("Linear"));
    EXPECT_EQ(storedClip().transitionIn->easing, EasingCurve::linear);
    EXPECT_TRUE(everyStepNamed("Transition")) << "each change is a step of the tab";
}

// A host that lends no way to play gets the playhead at the cut.
TEST_F(TransitionInspectorTest, PreviewMovesTheEditorsPlayheadToTheClipsStart)
{
    // Puts the playhead away from the cut first, so that its arrival at 12.5 can only come from
    // the preview.
    editor.setPlayheadTime(2);
    openTransition(12.5, Transition{TransitionKind::crossDissolve, ProjectTime{0.5}, EasingCurve::cinematic});
    ASSERT_TRUE(panel->previewButton()->isEnabled());
    EXPECT_EQ(panel->previewButton()->accessibleDescription(), QStringLiteral("Plays this clip's transition in the preview"));
    // A copy of the whole clip, to show together with the empty undo stack that previewing is not
    // an edit.
    const Clip before = storedClip();
    QTest::mouseClick(panel->previewButton(), Qt::LeftButton);
    EXPECT_EQ(editor.playheadTime(), 12.5);
    EXPECT_EQ(storedClip(), before);
    EXPECT_EQ(state.undoStack().count(), 0);
    screenshot(view, "inspector-transition.png");
}

TEST_F(TransitionInspectorTest, WithoutAScrubActionThePreviewStaysDisabled)
{
    // Takes the playhead action away from the view before any clip is opened, and the loop relies
    // on it staying away each time a project is opened.
    view.setPlayhead({});
    for (const TransitionKind kind : {TransitionKind::none, TransitionKind::crossDissolve, TransitionKind::zoomOut}) {
        SCOPED_TRACE(rawValue(kind));
        openTransition(4, Transition{kind, ProjectTime{0.5}, EasingCurve::cinematic});
        EXPECT_FALSE(panel->previewButton()->isEnabled());
        // The slider still follows the kind alone, so it is the missing action, not a disabled
        // tab, that keeps the preview button off.
        EXPECT_EQ(panel->durationSlider()->isEnabled(), kind != TransitionKind::none);
    }
}

} // namespace
