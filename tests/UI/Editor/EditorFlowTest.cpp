/*
 * Drives a complete editor widget with synthetic mouse and key input and checks what comes out in
 * the project, the playhead, the selection and the scroll bars. A test opens a project through the
 * fixture's application state, shows an editor over that state, sends its input and reads the
 * result back from the current bundle or the editor state. Keys go to whichever widget holds the
 * focus, so a click beforehand is often what decides who handles them. Time-driven scrolling is
 * stepped by hand on the fixture's clock.
 */
#include "UI/Shell/ShellFixtures.h"

#include "App/UserPreferences.h"

#include "Document/TimeMap.h"
#include "UI/Editor/EditorToolbar.h"
#include "UI/Editor/EditorWidget.h"
#include "UI/Inspector/InspectorTab.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Inspector/SliderRow.h"
#include "UI/Inspector/TransitionInspector.h"
#include "UI/Panels/ExportQueuePanelController.h"
#include "UI/Preview/PreviewCanvas.h"
#include "UI/Preview/PreviewWidget.h"
#include "UI/Timeline/TimelineContent.h"
#include "UI/Timeline/TimelineGeometry.h"
#include "UI/Timeline/TimelineWidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QScrollArea>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The editor as a window of its own on the test display, active, over a project the test
// opens; the root state's timers are the fixture's manual clock.
class EditorFlowTest : public ::testing::Test, protected ShellFixture {
protected:
    // Without tracks the sample project keeps its own rows. A failed ASSERT in here leaves this
    // function but not the calling test, as in any gtest helper.
    void openClips(std::vector<Clip> clips, std::optional<std::vector<Timeline::Track>> tracks = std::nullopt)
    {
        Project project = sampleProject("Flow");
        project.timeline.clips = std::move(clips);
        if (tracks)
            project.timeline.tracks = *tracks;
        // The counter gives each opened project a name of its own, Flow1, Flow2 and so on, so a
        // test can open several in a row.
        state.openProject(makeBundle("Flow" + std::to_string(++bundles), project));
        ASSERT_NE(state.currentBundle(), nullptr);
    }
    // Dereferences the current bundle, so openClips has to come first. It is looked up on each
    // call and therefore follows the project opened last.
    const Project& project() const { return state.currentBundle()->project(); }
    // The pointer leads into the project's clip vector: look the clip up again after an edit
    // instead of keeping it.
    const Clip* clipNamed(const std::string& name) const
    {
        for (const Clip& clip : project().timeline.clips)
            if (clip.name == name)
                return &clip;
        return nullptr;
    }
    // A missing clip gives -1, which matches none of the expected starts, since those are 0 or
    // later.
    double startOf(const std::string& name) const
    {
        const Clip* clip = clipNamed(name);
        return clip != nullptr ? clip->timelineStart.seconds : -1;
    }

    // Focus-dependent input needs an active window: QApplication::focusWidget() is null while no
    // window of the program has the keyboard focus. Hence the wait before any keys are sent.
    void showEditor(EditorWidget& editor, QSize size = {1280, 720})
    {
        editor.resize(size);
        editor.show();
        editor.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    }
    static TimelineWidget& timelineOf(EditorWidget& editor) { return *static_cast<TimelineWidget*>(editor.timeline()); }
    // Sends keys where a user's would land, falling back to the editor itself when nothing has the
    // focus. Call it anew for each key, because clicks move the focus.
    static QWidget* focused(EditorWidget& editor) { return QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &editor; }

    AppState state{environmentValue};
    int bundles = 0;
};

// a, b and c follow each other on the first row; m is music under c.
std::vector<Clip> threeClipsAndMusic()
{
    // The bars run a 0 to 4, b 4 to 8 and c 8 to 12 seconds without gaps, so whatever b loses in
    // length shows directly as a shift of c.
    return {sampleClip("a", 0, 0, 4), sampleClip("b", 4, 0, 4), sampleClip("c", 8, 0, 4), sampleClip("m", 8, 0, 2, 1, 2)};
}

TEST_F(EditorFlowTest, RippleClosesWhatADeleteASpeedChangeOrATrimOpensOnlyWhileOn)
{
    // One editor serves all six runs, made before any project is open, so it also has to follow
    // the change of project at each openClips.
    EditorWidget editor(state, requests);
    struct Edit {
        const char* name;
        std::function<void()> run;   // on the clip b, selected
        double cOn, cOff;            // where c starts after it
        double mOn;                  // and m, with ripple on (off it stays at 8)
    };
    // b's bar lies from x 320 to 640 on the first row at 80 pixels a second.
    const Edit edits[] = {
        {"Delete in the timeline",
         [&] {
             // Pixel 480 is second 6, the middle of b. The click also brings the focus to the
             // timeline side, where Delete is then sent.
             QTest::mouseClick(timelineOf(editor).content(), Qt::LeftButton, {}, QPoint(480, 30));
             QTest::keyClick(focused(editor), Qt::Key_Delete);
         },
         4, 8, 8},
        {"the speed slider taken to 4x with End",
         [&] {
             QTest::mouseClick(editor.inspector()->tabButton(InspectorTab::speed), Qt::LeftButton);
             SliderRow* speed = nullptr;
             // The slider is found by its row's label, because the speed tab may hold other rows;
             // the assert after the loop catches a changed label.
             for (SliderRow* row : editor.inspector()->findChildren<SliderRow*>())
                 if (row->label() == QStringLiteral("Speed"))
                     speed = row;
             ASSERT_NE(speed, nullptr);
             speed->slider()->setFocus();
             // End takes the slider to its maximum, 4x. The four seconds of b then last one, so b
             // ends at 5 and, with ripple on, c starts there.
             QTest::keyClick(speed->slider(), Qt::Key_End);
             ASSERT_EQ(clipNamed("b")->speed, 4.0);
         },
         5, 8, 8},
        {"a trim of b's end by a second",
         [&] {
             TimelineContent* content = timelineOf(editor).content();
             // The press lands 3 pixels inside b's right end at 640, on its trim edge. The release
             // at 557 is 80 pixels further left, which is one second, so the source end goes from
             // 4 to 3 and c can close up to 7.
             QTest::mousePress(content, Qt::LeftButton, {}, QPoint(637, 30));
             QTest::mouseMove(content, QPoint(597, 30));
             QTest::mouseMove(content, QPoint(557, 30));
             QTest::mouseRelease(content, Qt::LeftButton, {}, QPoint(557, 30));
             ASSERT_EQ(clipNamed("b")->sourceOut.seconds, 3.0);
         },
         7, 8, 7},
    };
    for (const Edit& edit : edits) {
        // The same edit runs under both settings; with ripple off c has to stay at 8 whatever
        // happens to b.
        for (const bool ripple : {true, false}) {
            SCOPED_TRACE(std::string(edit.name) + (ripple ? ", ripple on" : ", ripple off"));
            // Ripple is set through the stored preference, not by a click on the switch, and
            // before the edit that depends on it.
            defaults.setValue(QString::fromLatin1(UserPreferences::rippleEditKey), ripple);
            // A fresh project for each run keeps earlier edits out of the starts measured below
            // and leaves just this run's edit to undo.
            openClips(threeClipsAndMusic());
            showEditor(editor);
            // At 80 pixels a second this is pixel 920, well clear of the presses and moves, which
            // stay between 480 and 640.
            editor.editorState().setPlayheadTime(11.5);   // away from the bars
            editor.editorState().setSelectedClipID(clipNamed("b")->id);
            edit.run();
            EXPECT_EQ(startOf("a"), 0);
            EXPECT_EQ(startOf("c"), ripple ? edit.cOn : edit.cOff);
            // The music moves along with the trim, to 7, but stays at 8 after the delete and the
            // speed change, unlike c.
            EXPECT_EQ(startOf("m"), ripple ? edit.mOn : 8);
            // One step takes it all back.
            state.undoStack().undo();
            // With ripple on, a single undo has to restore both the edited clip and the clips
            // shifted after it, so the shift must belong to the same undo step as the edit.
            EXPECT_EQ(startOf("c"), 8);
            EXPECT_EQ(startOf("m"), 8);
        }
    }
}

// The clip data separates three possible ends: the shown clip ends at 4, the clip stored last at
// 8, and the timeline at 6 + 7 = 13. Landing on 13 rules out the other two.
TEST_F(EditorFlowTest, EndGoesToTheEndOfTheTimelineNotOfTheShownClip)
{
    // The clip ending last is stored second, on another row.
    openClips({sampleClip("first", 0, 0, 4), sampleClip("last", 6, 0, 7, 1, 1), sampleClip("middle", 4, 0, 4)});
    EditorWidget editor(state, requests);
    showEditor(editor);
    ASSERT_EQ(project().timeline.duration().seconds, 13);
    // Second 1 lies in the clip "first". The playhead is put back here before the button is tried,
    // so the second check cannot pass on the key's result.
    editor.editorState().setPlayheadTime(1);
    QTest::keyClick(focused(editor), Qt::Key_End);
    EXPECT_EQ(editor.editorState().playheadTime(), 13);
    editor.editorState().setPlayheadTime(1);
    QTest::mouseClick(static_cast<PreviewWidget*>(editor.preview())->skipToEndButton(), Qt::LeftButton);
    EXPECT_EQ(editor.editorState().playheadTime(), 13);
}

// After a click on the preview, Home goes to the start of the clip it shows and End to the
// end of the timeline, and the timeline scrolls to show the playhead there; so do the
// transport's buttons.
TEST_F(EditorFlowTest, HomeAndEndWorkAfterAClickOnThePreviewAndScrollTheTimeline)
{
    // The second clip runs from 30 to 90 seconds, so from either starting point below, 40 or 80,
    // Home means 30 and End means 90.
    openClips({sampleClip("first", 0, 0, 30), sampleClip("second", 30, 0, 60)});
    EditorWidget editor(state, requests);
    showEditor(editor);
    EditorState& shared = editor.editorState();
    shared.setSelectedClipID(project().timeline.clips[1].id);
    shared.setPlayheadTime(40);
    QScrollArea* area = timelineOf(editor).clipArea();
    // Compares the playhead's content pixel with the stretch of content now in the viewport, both
    // edges included. Scale and scroll position are read on each call, so it can be asked again
    // after every press.
    const auto playheadShown = [&] {
        const double x = shared.playheadTime() * timelineOf(editor).pixelsPerSecond();
        const int left = area->horizontalScrollBar()->value();
        return x >= left && x <= left + area->viewport()->width();
    };
    auto* preview = static_cast<PreviewWidget*>(editor.preview());
    struct Case {
        const char* name;
        std::function<void()> press;
        double playhead;
    };
    const Case cases[] = {
        {"End", [&] { QTest::keyClick(focused(editor), Qt::Key_End); }, 90},
        {"Home", [&] { QTest::keyClick(focused(editor), Qt::Key_Home); }, 30},
        {"the skip to end button", [&] { QTest::mouseClick(preview->skipToEndButton(), Qt::LeftButton); }, 90},
        {"the skip to start button", [&] { QTest::mouseClick(preview->skipToStartButton(), Qt::LeftButton); }, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts on the wrong side of its goal: for 30 the playhead is at 80 with the
        // view fully right, for 90 it is at 40 with the view fully left. At 80 pixels a second the
        // goals are at pixels 2400 and 7200, so the press itself has to scroll.
        shared.setPlayheadTime(c.playhead == 30 ? 80 : 40);
        // Set after the playhead, so that any scrolling caused by moving the playhead does not
        // change the starting position.
        timelineOf(editor).clipArea()->horizontalScrollBar()->setValue(c.playhead == 30 ? area->horizontalScrollBar()->maximum() : 0);
        // Takes the focus away from the timeline, which is the situation the keys have to work in.
        QTest::mouseClick(preview->canvas(), Qt::LeftButton, {}, QPoint(30, 30));
        c.press();
        EXPECT_EQ(shared.playheadTime(), c.playhead);
        EXPECT_TRUE(playheadShown()) << "scrolled to " << area->horizontalScrollBar()->value();
    }
    // If everything fitted into the view, the scroll checks above would hold without any
    // scrolling.
    ASSERT_GT(area->horizontalScrollBar()->maximum(), 0) << "the timeline is wider than its view";
}

// Covers both orders: the take's id arriving while an editor is open, and an editor created when
// the id is already waiting.
TEST_F(EditorFlowTest, ANewTakeIsSelectedWithThePlayheadAtItsStartAndScrolledIntoView)
{
    openClips({sampleClip("one", 0, 0, 20), sampleClip("two", 20, 0, 20)});
    // Stricter than plain visibility: the view must also have left position 0. Second 40 is at
    // pixel 3200, beyond a 1280 pixel window, so it cannot be in sight unscrolled.
    const auto inView = [](TimelineWidget& timeline, double seconds) {
        QScrollArea* area = timeline.clipArea();
        const int x = static_cast<int>(seconds * timeline.pixelsPerSecond());
        const int scroll = area->horizontalScrollBar()->value();
        return scroll > 0 && x >= scroll && x < scroll + area->viewport()->width();
    };
    {
        // The inner block destroys this editor before the second take is announced; otherwise it
        // could pick up that id before the editor under test does.
        EditorWidget editor(state, requests);
        showEditor(editor);
        // Another clip is selected first, so the later check proves that the selection moved to
        // the take.
        editor.editorState().setSelectedClipID(project().timeline.clips.front().id);
        ASSERT_EQ(timelineOf(editor).clipArea()->horizontalScrollBar()->value(), 0);

        // What a recording stopped into the open project does.
        ASSERT_TRUE(state.session().edit("Add Recording", [&](Project& edited) { edited.timeline.add(sampleClip("take", 40, 0, 5)); }));
        // Relies on the added clip being stored at the end of the vector.
        const Uuid added = project().timeline.clips.back().id;
        state.recording().setNewTakeClipID(added);
        EXPECT_EQ(editor.editorState().selectedClipID(), std::optional<Uuid>(added));
        EXPECT_EQ(editor.editorState().playheadTime(), 40);
        EXPECT_EQ(state.recording().newTakeClipID(), std::nullopt) << "shown once";
        EXPECT_TRUE(inView(timelineOf(editor), 40));
    }

    // An editor made after the take, as the screen changes to it once the recording ends.
    ASSERT_TRUE(state.session().edit("Add Recording", [&](Project& edited) { edited.timeline.add(sampleClip("again", 45, 0, 5)); }));
    const Uuid again = project().timeline.clips.back().id;
    // No editor exists at this moment, so the id has to wait in the recording state until the next
    // editor takes it up.
    state.recording().setNewTakeClipID(again);
    EditorWidget next(state, requests);
    showEditor(next);
    EXPECT_EQ(next.editorState().selectedClipID(), std::optional<Uuid>(again));
    EXPECT_EQ(next.editorState().playheadTime(), 45);
    EXPECT_TRUE(inView(timelineOf(next), 45));
}

// The editor fills the window below its menu bar; every row of the default tracks lies
// inside the clip area without scrolling, and with more rows than fit the last one is
// reached by scrolling.
TEST_F(EditorFlowTest, EveryRowIsInSightAt1280By720AndAbove)
{
    const std::vector<Clip> clips{sampleClip("a", 0, 0, 4)};
    for (const QSize window : {QSize(1280, 720), QSize(1920, 1080)}) {
        SCOPED_TRACE(window.width());
        openClips(clips);
        EditorWidget editor(state, requests);
        // The 30 pixels taken off the height stand for the menu bar, leaving the editor 690 or
        // 1050 pixels high.
        showEditor(editor, window - QSize(0, 30));
        TimelineWidget& timeline = timelineOf(editor);
        QScrollArea* area = timeline.clipArea();
        const std::vector<Timeline::Track> tracks = TimelineGeometry::displayedTracks(&project());
        ASSERT_EQ(tracks.size(), 3u);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            SCOPED_TRACE(tracks[i].name);
            // The row's rectangle in content coordinates. A width of 100 is enough, since the
            // question is whether the row's top and bottom fit.
            const QRect row(0, static_cast<int>(TimelineGeometry::trackY(tracks, i)), 100, static_cast<int>(tracks[i].height));
            // Mapped to the viewport, so the current scroll position counts: a row cut off at the
            // bottom fails the containment check.
            const QRect seen(timeline.content()->mapTo(area->viewport(), row.topLeft()), row.size());
            EXPECT_TRUE(area->viewport()->rect().contains(seen)) << "row at " << seen.y() << ", viewport " << area->viewport()->height();
        }
        screenshot(editor, window.width() == 1280 ? "editor-rows-1280x720.png" : "editor-rows-1920x1080.png");
    }

    // Six tall rows: more than half the window; the last is reached by scrolling.
    std::vector<Timeline::Track> tall;
    for (int i = 0; i < 6; ++i) {
        // Copies a default track for its other properties. The id must be replaced, or all six
        // rows would share one.
        Timeline::Track track = Timeline::defaultTracks().front();
        track.id = Uuid::random();
        track.name = "Row " + std::to_string(i + 1);
        track.height = 160;
        tall.push_back(track);
    }
    // Six rows of 160 pixels make 960, more than the whole 690 pixel window.
    openClips(clips, tall);
    EditorWidget editor(state, requests);
    showEditor(editor, QSize(1280, 690));
    TimelineWidget& timeline = timelineOf(editor);
    QScrollArea* area = timeline.clipArea();
    // The timeline may take at most half of the work area, with one pixel of tolerance; the rows
    // beyond that have to be scrolled to.
    EXPECT_LE(editor.timeline()->height(), editor.workArea()->height() / 2 + 1);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    const QRect last(0, static_cast<int>(TimelineGeometry::trackY(tall, 5)), 100, 160);
    const QRect seen(timeline.content()->mapTo(area->viewport(), last.topLeft()), last.size());
    EXPECT_TRUE(area->viewport()->rect().contains(seen));
}

// Held near the clip area's edge, a playhead drag scrolls the area, and goes on scrolling on
// the root state's timers while the pointer rests; the release ends it.
TEST_F(EditorFlowTest, DraggingNearTheTimelinesEdgeScrollsIt)
{
    openClips({sampleClip("long", 0, 0, 60)});
    EditorWidget editor(state, requests);
    showEditor(editor);
    TimelineWidget& timeline = timelineOf(editor);
    TimelineContent* content = timeline.content();
    QScrollBar* bar = timeline.clipArea()->horizontalScrollBar();
    QWidget* viewport = timeline.clipArea()->viewport();
    ASSERT_EQ(bar->value(), 0);

    // A scrub along the empty Audio row towards the right edge.
    const int y = static_cast<int>(TimelineGeometry::trackY(TimelineGeometry::displayedTracks(&project()), 1)) + 10;
    // y is clear of the top and bottom margins, so vertical autoscroll stays out of the test. It
    // is used both as a content and as a viewport coordinate, which agree while the vertical
    // scroll is 0.
    ASSERT_GT(y, TimelineWidget::autoscrollMargin);
    ASSERT_LT(y, viewport->height() - TimelineWidget::autoscrollMargin);
    QTest::mousePress(content, Qt::LeftButton, {}, QPoint(200, y));
    // Pointer places are chosen in the viewport and mapped into the content, because the mouse
    // events go to the content widget, which slides as the area scrolls.
    const QPoint middle = content->mapFrom(viewport, QPoint(viewport->width() / 2, y));
    QTest::mouseMove(content, middle);
    EXPECT_EQ(bar->value(), 0) << "away from the edge nothing scrolls";
    // Two pixels inside the right edge, within the autoscroll margin.
    const QPoint edge = content->mapFrom(viewport, QPoint(viewport->width() - 2, y));
    QTest::mouseMove(content, edge);
    // The move alone has already scrolled once; the manual clock has not been advanced yet.
    const int first = bar->value();
    EXPECT_GT(first, 0);
    // The playhead is under the pointer's new place in the content.
    const double under = content->mapFrom(viewport, QPoint(viewport->width() - 2, y)).x() / timeline.pixelsPerSecond();
    EXPECT_NEAR(editor.editorState().playheadTime(), under, 1e-6);
    // One interval of the manual clock without any mouse event, so this scroll can come from the
    // timer alone.
    timers.advance(TimelineWidget::autoscrollInterval);
    EXPECT_GT(bar->value(), first) << "the resting pointer scrolls on";
    const int before = bar->value();
    QTest::mouseRelease(content, Qt::LeftButton, {}, content->mapFrom(viewport, QPoint(viewport->width() - 2, y)));
    // Four intervals, enough to show a timer that outlived the release.
    timers.advance(TimelineWidget::autoscrollInterval * 4);
    EXPECT_EQ(bar->value(), before) << "the release ends it";

    // Back to the left edge, dragging a clip: it scrolls back.
    const int clipY = 30;
    ASSERT_EQ(timeline.clipArea()->verticalScrollBar()->value(), 0);
    // The clip covers 60 seconds, or 4800 pixels, so the middle of the view still lies on it after
    // the scrolling above.
    const QPoint onClip = content->mapFrom(viewport, QPoint(viewport->width() / 2, clipY));
    QTest::mousePress(content, Qt::LeftButton, {}, onClip);
    QTest::mouseMove(content, onClip + QPoint(-20, 0));
    // The point is mapped at this moment, after the first move, so it is 2 pixels from the left
    // edge of the view as it is now scrolled.
    QTest::mouseMove(content, content->mapFrom(viewport, QPoint(2, clipY)));
    EXPECT_LT(bar->value(), before);
    // Confirms that the press took hold of the clip and that this scroll did not come from another
    // playhead drag.
    EXPECT_TRUE(content->draggingClipID());
    QTest::mouseRelease(content, Qt::LeftButton, {}, content->mapFrom(viewport, QPoint(2, clipY)));
}

// The same keys mean a slider step or a playhead jump depending on the focus. The spies on the
// preview's actions show that the slider's keys did not trigger them as well.
TEST_F(EditorFlowTest, AFocusedInspectorSliderTakesTheArrowKeys)
{
    openClips({sampleClip("a", 0, 0, 10)});
    EditorWidget editor(state, requests);
    showEditor(editor);
    editor.editorState().setSelectedClipID(project().timeline.clips.front().id);
    // Halfway through the clip, so a stray frame step in either direction or a jump to the end
    // would change the playhead.
    editor.editorState().setPlayheadTime(5);
    QTest::mouseClick(editor.inspector()->tabButton(InspectorTab::speed), Qt::LeftButton);
    auto* slider = editor.inspector()->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    slider->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), slider);
    auto* preview = static_cast<PreviewWidget*>(editor.preview());
    QSignalSpy back(preview->shortcut(PreviewWidget::Shortcut::frameBack), &QAction::triggered);
    QSignalSpy forward(preview->shortcut(PreviewWidget::Shortcut::frameForward), &QAction::triggered);
    QSignalSpy end(preview->shortcut(PreviewWidget::Shortcut::jumpToEnd), &QAction::triggered);

    const int at = slider->value();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_GT(slider->value(), at);
    // Two steps left after one step right end one step below the start, which shows that Left
    // works and not merely that Right was undone.
    QTest::keyClick(slider, Qt::Key_Left);
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_LT(slider->value(), at);
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(slider->value(), slider->maximum());
    EXPECT_EQ(back.count() + forward.count() + end.count(), 0);
    EXPECT_EQ(editor.editorState().playheadTime(), 5);

    // With the focus back on the timeline the arrows are the preview's again.
    QTest::mouseClick(timelineOf(editor).content(), Qt::LeftButton, {}, QPoint(400, 30));
    QTest::keyClick(focused(editor), Qt::Key_Right);
    EXPECT_EQ(forward.count(), 1);
}

// What Delete does follows the focus: from the inspector it leaves the selected clip alone, from
// the timeline or the preview it removes it.
TEST_F(EditorFlowTest, DeleteAfterAClickOnEmptyInspectorSpaceKeepsTheClip)
{
    openClips({sampleClip("a", 0, 0, 4), sampleClip("b", 4, 0, 4)});
    EditorWidget editor(state, requests);
    showEditor(editor);
    // Selected in the timeline, then a click on the inspector's empty space below its panel.
    QTest::mouseClick(timelineOf(editor).content(), Qt::LeftButton, {}, QPoint(480, 30));
    ASSERT_EQ(editor.editorState().selectedClipID(), std::optional<Uuid>(project().timeline.clips[1].id));
    QTest::mouseClick(editor.inspector(), Qt::LeftButton, {}, QPoint(editor.inspector()->width() / 2, 20));
    // Without the focus inside the inspector the two key presses below would test some other
    // widget.
    ASSERT_TRUE(editor.inspector()->isAncestorOf(QApplication::focusWidget()))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    QTest::keyClick(focused(editor), Qt::Key_Delete);
    QTest::keyClick(focused(editor), Qt::Key_Backspace);
    EXPECT_EQ(project().timeline.clips.size(), 2u);

    // Back in the timeline Delete removes it.
    QTest::mouseClick(timelineOf(editor).content(), Qt::LeftButton, {}, QPoint(480, 30));
    QTest::keyClick(focused(editor), Qt::Key_Delete);
    EXPECT_EQ(project().timeline.clips.size(), 1u);
    // And from the preview.
    editor.editorState().setSelectedClipID(project().timeline.clips[0].id);
    QTest::mouseClick(editor.preview(), Qt::LeftButton, {}, QPoint(30, 30));
    QTest::keyClick(focused(editor), Qt::Key_Delete);
    EXPECT_TRUE(project().timeline.clips.empty());
}

// Preview Transition plays from a second before the cut to half a second past the
// transition's end, and stops there; a stop by the user ends it sooner.
TEST_F(EditorFlowTest, PreviewTransitionPlaysTheTransitionAndStopsAfterIt)
{
    // a ends where b starts, at 4, which is the cut. With a transition of 0.5 seconds the preview
    // starts at 4 - 1 = 3 and stops at 4 + 0.5 + 0.5 = 5.
    Clip incoming = sampleClip("b", 4, 0, 4);
    incoming.transitionIn = Transition{TransitionKind::crossDissolve, ProjectTime{0.5}, EasingCurve::cinematic};
    openClips({sampleClip("a", 0, 0, 4), incoming});
    EditorWidget editor(state, requests);
    showEditor(editor);
    EditorState& shared = editor.editorState();
    // The project holds a copy of this clip with the same id, so the local one can still name it.
    shared.setSelectedClipID(incoming.id);
    QTest::mouseClick(editor.inspector()->tabButton(InspectorTab::transition), Qt::LeftButton);
    // The inspector's panel depends on the selected tab, so the cast gives null if the transition
    // tab did not open.
    auto* panel = dynamic_cast<TransitionInspector*>(editor.inspector()->panel());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->previewButton()->isEnabled());

    QTest::mouseClick(panel->previewButton(), Qt::LeftButton);
    EXPECT_EQ(shared.playheadTime(), 3);
    EXPECT_TRUE(shared.isPlaying());
    shared.setPlayheadTime(4.9);   // as the preview's clock moves it
    EXPECT_TRUE(shared.isPlaying()) << "the transition and the moment after it play";
    shared.setPlayheadTime(5);
    EXPECT_FALSE(shared.isPlaying()) << "stopped half a second past the transition";
    // The automatic stop has to drop its limit: playing on to 5.5, past the old stop at 5, must
    // not stop again.
    shared.setIsPlaying(true);
    shared.setPlayheadTime(5.5);
    EXPECT_TRUE(shared.isPlaying()) << "a later play is the user's own";

    QTest::mouseClick(panel->previewButton(), Qt::LeftButton);
    EXPECT_EQ(shared.playheadTime(), 3);
    // Stopping by hand at 3 must cancel the limit too, or the new play would end at 5 on its way
    // to 6.
    shared.setIsPlaying(false);
    shared.setIsPlaying(true);
    shared.setPlayheadTime(6);
    EXPECT_TRUE(shared.isPlaying()) << "a stop by the user ended the preview";
}

// The export queue panel, shown over a maximised editor, lies over the preview picture and
// on no control of the toolbar, the timeline or the inspector; also when the export sheet
// that queued the job is the active window.
TEST_F(EditorFlowTest, TheExportQueuePanelCoversNoControl)
{
    openClips({sampleClip("a", 0, 0, 4)});
    // Lives across the loop while the editors come and go, so the panel is hidden before each
    // editor is destroyed.
    ExportQueuePanelController controller(timers);
    struct Case {
        QSize size;
        bool fromSheet;
    };
    for (const auto& [size, fromSheet] : {Case{{1280, 720}, false}, Case{{1920, 1080}, false}, Case{{1280, 720}, true},
                                          Case{{1920, 1080}, true}}) {
        SCOPED_TRACE(std::to_string(size.width()) + (fromSheet ? " from a sheet" : ""));
        EditorWidget editor(state, requests);
        editor.move(0, 0);
        showEditor(editor, size);
        // Has the editor as parent but lives on the stack. Declared after the editor, it is
        // destroyed first and detaches itself, so the editor does not delete it a second time.
        QDialog sheet(&editor);
        if (fromSheet) {
            sheet.resize(400, 300);
            sheet.show();
            sheet.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
        }
        // Starts each case from a hidden panel, so that show places it for the window of this case
        // and not of the one before.
        controller.hide(false, true);
        controller.show(state.exportQueue(), false);
        QWidget* panel = controller.panel();
        ASSERT_NE(panel, nullptr);
        // A top-level widget's frame geometry is in screen coordinates, so the controls are mapped
        // to global before they are compared with it.
        const QRect placed = panel->frameGeometry();
        for (QWidget* control : editor.findChildren<QAbstractButton*>()) {
            // Hidden controls may keep a stale position, and the panel cannot cover what is not on
            // screen.
            if (!control->isVisible())
                continue;
            const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
            EXPECT_FALSE(placed.intersects(at)) << control->objectName().toStdString() << " lies under the panel";
        }
        for (QWidget* control : editor.findChildren<QSlider*>()) {
            if (!control->isVisible())
                continue;
            const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
            EXPECT_FALSE(placed.intersects(at)) << control->objectName().toStdString() << " lies under the panel";
        }
        EXPECT_GE(panel->height(), minimumPanelHeight);
        // Beside the window where the screen has room, else over the picture.
        QWidget* canvas = static_cast<PreviewWidget*>(editor.preview())->canvas();
        const QRect picture(canvas->mapToGlobal(QPoint(0, 0)), canvas->size());
        // Two placements are accepted: entirely off the editor's frame, or entirely within the
        // preview picture. Straddling the picture's border fails.
        EXPECT_TRUE(!placed.intersects(editor.frameGeometry()) || picture.contains(placed));
        controller.hide(false, true);
    }
}

} // namespace
