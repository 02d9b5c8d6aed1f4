/*
 * Exercises a single slider row outside any panel, wired so that its values go through the
 * inspector's host into the stored clip. Mouse, keyboard and wheel input are sent to the slider;
 * the tests then compare the values the callback received, the clip and the undo stack. The
 * central rule is that values flow to the caller during a gesture while undo gets at most one step
 * at its end. Clips must be opened before the row is made, because the row takes its starting
 * value from the current clip.
 */
#include "InspectorFixture.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr SliderRange kRadiusRange{0, 64};

// A corner radius row wired as a panel wires it: each value goes through the host.
class SliderRowTest : public ::testing::Test, protected InspectorFixture {
protected:
    // Calling this again replaces the holder, which deletes the earlier row with it, so pointers
    // from a previous call must not be kept. Passing nullopt leaves the naming of the step to the
    // host.
    SliderRow* radiusRow(std::optional<QString> undoName = QStringLiteral("Change Corner Radius"))
    {
        // With no clip open, 12 stands in as the starting value, so the row can also be tested
        // without a bundle.
        const double shown = view.currentClip() ? view.currentClip()->frame.cornerRadius : 12;
        rowHolder = std::make_unique<QWidget>();
        rowHolder->resize(280, 60);
        auto* layout = new QVBoxLayout(rowHolder.get());
        SliderRow* made = sliderRow(state.session(), QStringLiteral("Corner Radius"), shown, kRadiusRange, SliderUnit::points,
                                    std::move(undoName), [this](double value) {
                                        // Recorded before the clip is updated, so a value counts
                                        // as received even when there is no clip to write it to.
                                        received.push_back(value);
                                        view.update([value](Clip& clip) { clip.frame.cornerRadius = value; });
                                    });
        // The layout hands the row to the holder as its parent, and the holder then deletes it.
        layout->addWidget(made);
        rowHolder->show();
        return made;
    }
    void openWithRadius(double radius)
    {
        Clip clip = sampleClip("one", 0, 0, 10);
        clip.frame.cornerRadius = radius;
        openClips({clip});
    }

    std::vector<double> received;
    // Declared after the list, so it is destroyed first and the callback cannot outlive the list
    // it appends to.
    std::unique_ptr<QWidget> rowHolder;
};

TEST_F(SliderRowTest, OneDragIsOneNamedStepThatUndoesToItsStartAndRedoesToItsEnd)
{
    openWithRadius(12);
    SliderRow* row = radiusRow();
    EXPECT_EQ(row->readout(), QStringLiteral("12 pt"));
    drag(*row->slider(), {20, 31, 40}, kRadiusRange);
    ASSERT_GE(received.size(), 3u) << "every value reaches the caller";
    // The pixel grid decides the exact final value, so it is taken from the callback and then used
    // for the stored value and the redo.
    const double released = received.back();
    EXPECT_NEAR(released, 40, 0.5);
    EXPECT_EQ(storedClip().frame.cornerRadius, released);
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Change Corner Radius"});

    state.undoStack().undo();
    EXPECT_EQ(storedClip().frame.cornerRadius, 12);
    state.undoStack().redo();
    EXPECT_EQ(storedClip().frame.cornerRadius, released);
}

TEST_F(SliderRowTest, ValuesStayInsideTheRangeWhenTheDragGoesPastAnEnd)
{
    openWithRadius(12);
    SliderRow* row = radiusRow();
    QSlider& slider = *row->slider();
    const QPoint grab = handleAt(slider, slider.value());
    QTest::mousePress(&slider, Qt::LeftButton, {}, grab);
    // 200 pixels beyond the right end must still give the upper bound, 64; the move to -200 below
    // must give 0. Both belong to one press, hence one step.
    QTest::mouseMove(&slider, QPoint(slider.width() + 200, grab.y()));
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), 64);
    QTest::mouseMove(&slider, QPoint(-200, grab.y()));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(-200, grab.y()));
    EXPECT_EQ(received.back(), 0);
    EXPECT_EQ(undoNames().size(), 1u);
}

TEST_F(SliderRowTest, AClickOnTheHandleWithoutMovementRecordsNothing)
{
    openWithRadius(12);
    SliderRow* row = radiusRow();
    // The press hits the handle where it already stands, so the slider does not jump and no value
    // is sent.
    QTest::mouseClick(row->slider(), Qt::LeftButton, {}, handleAt(*row->slider(), row->slider()->value()));
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(undoNames().empty());
}

TEST_F(SliderRowTest, ADragBackToItsStartRecordsAStepOnlyWhenASaveRanMeanwhile)
{
    for (const bool saveDuringDrag : {false, true}) {
        SCOPED_TRACE(saveDuringDrag ? "a save ran" : "no save ran");
        // The handle's position at the lower bound is the one pixel that gives 0 exactly.
        openWithRadius(0);
        received.clear();
        // A first change saves at once; the next ones within the second wait for the timer.
        view.update([](Clip&) {});
        // Removes whatever the setup left on the stack, so the count at the end is about the drag
        // alone.
        state.undoStack().clear();
        if (saveDuringDrag) {
            // Two seconds carry both clocks past the one second wait, so the drag's first change
            // can be saved while the drag is still going on.
            bundleClock.advance(std::chrono::seconds(2));
            bundleClock.advanceWall(std::chrono::seconds(2));
        }
        SliderRow* row = radiusRow();
        drag(*row->slider(), {30, 0}, kRadiusRange);
        EXPECT_EQ(received.size(), 2u);
        EXPECT_EQ(received.back(), 0);
        EXPECT_EQ(storedClip().frame.cornerRadius, 0);
        // Start and end are both 0, so normally there is nothing to undo. Once the 30 in between
        // has been saved, the way back is a change to the saved state and gets a step.
        EXPECT_EQ(undoNames().size(), saveDuringDrag ? 1u : 0u);
    }
}

TEST_F(SliderRowTest, WithoutAnUndoNameTheHostNamesTheStepAndNoStepWithoutTheBundleTheDragBeganIn)
{
    struct Case {
        const char* name;
        std::optional<QString> undoName;
        bool openBefore;
        bool replaceMidDrag;
        std::vector<std::string> steps;
    };
    // A step needs the bundle in which the press happened to be still open at release. Without a
    // bundle, or with another one in its place, the list of steps stays empty.
    const Case cases[] = {
        {"no undo name: the host's tab names it", std::nullopt, true, false, {"Background"}},
        {"no bundle", QStringLiteral("Change Corner Radius"), false, false, {}},
        {"another bundle opened mid-drag", QStringLiteral("Change Corner Radius"), true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a bundle, so clips and steps from the previous one cannot leak
        // in.
        state.setCurrentBundle(nullptr);
        received.clear();
        if (c.openBefore)
            openWithRadius(12);
        SliderRow* row = radiusRow(c.undoName);
        QSlider& slider = *row->slider();
        QTest::mousePress(&slider, Qt::LeftButton, {}, handleAt(slider, slider.value()));
        const QPoint to = handleAt(slider, positionOf(slider, 40, kRadiusRange));
        QTest::mouseMove(&slider, to);
        if (c.replaceMidDrag)
            openWithRadius(5);   // as the local API opens a project
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, to);
        EXPECT_FALSE(received.empty()) << "values reach the caller all the same";
        EXPECT_EQ(undoNames(), c.steps);
        if (c.replaceMidDrag) {
            // The new project keeps its own 5; the release must not write the old drag's 40 into
            // it.
            EXPECT_EQ(storedClip().frame.cornerRadius, 5);
        }
    }
}

TEST_F(SliderRowTest, AHeldKeyWithItsRepeatsIsOneDrag)
{
    openWithRadius(12);
    SliderRow* row = radiusRow();
    QSlider& slider = *row->slider();
    slider.setFocus();
    const int start = slider.value();
    // Qt reports a held key as pairs of release and press marked as repeats. The flag is what lets
    // the slider tell these from the real release at the end.
    auto send = [&](QEvent::Type type, bool repeat) {
        QKeyEvent key(type, Qt::Key_Right, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(&slider, &key);
    };
    send(QEvent::KeyPress, false);
    for (int repeat = 0; repeat < 3; ++repeat) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    EXPECT_TRUE(undoNames().empty()) << "still held";
    send(QEvent::KeyRelease, false);
    // One real press plus three repeats make four single steps and four received values, but a
    // single undo step.
    EXPECT_EQ(slider.value(), start + 4 * slider.singleStep());
    EXPECT_EQ(received.size(), 4u);
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Change Corner Radius"});
    state.undoStack().undo();
    EXPECT_EQ(storedClip().frame.cornerRadius, 12);

    // Two separate presses are two steps.
    QTest::keyClick(&slider, Qt::Key_Left);
    QTest::keyClick(&slider, Qt::Key_Left);
    // The step undone above is dropped when a new one is pushed, so two remain and not three.
    EXPECT_EQ(state.undoStack().count(), 2);
}

TEST_F(SliderRowTest, TheWheelMovesOnlyAFocusedSliderAndOtherwiseGoesOnToThePanel)
{
    openWithRadius(12);
    SliderRow* row = radiusRow();
    rowHolder->activateWindow();
    // A widget gets keyboard focus only in the active window, so the focus checks below have to
    // wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(rowHolder.get()));
    rowHolder->setFocus();   // the window gave it to the slider, its only focusable widget
    QSlider& slider = *row->slider();
    ASSERT_FALSE(slider.hasFocus());
    const int start = slider.value();
    auto turnWheel = [&] {
        const QPoint at = slider.rect().center();
        // One notch of an ordinary wheel, 120 units, turned towards the user.
        QWheelEvent wheel(at, slider.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&slider, &wheel);
        // Tells whether the turn was used up or is left for a widget further out.
        return wheel.isAccepted();
    };
    EXPECT_FALSE(turnWheel()) << "left for the scroll area around the panel";
    EXPECT_EQ(slider.value(), start);
    EXPECT_TRUE(received.empty());
    EXPECT_FALSE(slider.hasFocus()) << "the wheel gives no focus";

    slider.setFocus();
    ASSERT_TRUE(slider.hasFocus());
    EXPECT_TRUE(turnWheel());
    EXPECT_NE(slider.value(), start);
    // The focused slider sends one value for the notch, and that single turn is a complete step of
    // its own.
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Change Corner Radius"});
}

TEST_F(SliderRowTest, ScreenReadersHearTheLabelAndTheReadout)
{
    openWithRadius(12);
    SliderRow* row = radiusRow();
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(row->slider());
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    EXPECT_EQ(slider->text(QAccessible::Name), QStringLiteral("Corner Radius"));
    EXPECT_EQ(slider->text(QAccessible::Value), QStringLiteral("12 pt"));
    // A value outside the range is printed as it is; the handle stops at the end.
    row->setValue(100);
    // Readout and accessible value keep the 100 although the range ends at 64, so stored data is
    // not misreported.
    EXPECT_EQ(row->readout(), QStringLiteral("100 pt"));
    EXPECT_EQ(slider->text(QAccessible::Value), QStringLiteral("100 pt"));
    EXPECT_EQ(row->slider()->value(), row->slider()->maximum());
    EXPECT_TRUE(received.empty()) << "showing a value calls nothing";
}

} // namespace
