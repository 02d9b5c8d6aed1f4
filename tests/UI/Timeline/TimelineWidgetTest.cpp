/*
 * Drives the timeline widget with real mouse, key and accessibility calls and checks the project,
 * the undo stack, the playhead and the pixels that follow. The fixture's open() puts clips into a
 * new bundle, showTimeline() brings up the window, and drag() and hover() send the pointer. Most
 * positions rest on the starting scale of 80 pixels a second, so x 400 is second 5, and many tests
 * set the playhead aside first because a press on it takes the drag. Later helpers compare what
 * the content paints with one straight paint of its scene, and the last two tests wait for real
 * media to be drawn.
 */
#include "UI/Timeline/TimelineWidget.h"

#include "Document/ClipEdits.h"
#include "Document/ProjectBundle.h"
#include "TestSupport/ProjectSamples.h"
#include "Document/TimeMap.h"
#include "UI/Editor/EditorState.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Localization/LocalizedText.h"
#include "TestSupport/FfmpegTool.h"
#include "UI/Sheets/SheetAppFixture.h"
#include "Thumbnails/ClipMediaCache.h"
#include "UI/Timeline/TimelineContent.h"
#include "UI/Timeline/TimelineRuler.h"
#include "UI/Timeline/TimelineScene.h"
#include "UI/Timeline/TrackHeaderColumn.h"
#include "UI/Timeline/TrackHeaderRow.h"
#include "UI/Timeline/ZoomSlider.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

// Creates the folder when needed; a picture that cannot be saved fails the test.
void saveScreenshot(QWidget& widget, const char* name)
{
    const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(widget.grab().save(QString::fromStdString((folder / name).string()), "PNG"));
}

// Where the last mouse move a widget was sent put the pointer.
class MoveWatcher : public QObject {
public:
    // Watches for as long as it lives. The widget must outlive it, because the destructor takes
    // the filter off again.
    explicit MoveWatcher(QWidget& widget) : widget_(widget) { widget.installEventFilter(this); }
    ~MoveWatcher() override { widget_.removeEventFilter(this); }
    std::optional<QPoint> at;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove)
            at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // The event is only looked at; false passes it on to the widget.
        return false;
    }

private:
    QWidget& widget_;
};

// Each test gets its own state, editor and widget. dir, defaults and environment() come from the
// app fixture.
class TimelineWidgetTest : public ::testing::Test, protected SheetAppFixture {
protected:
    // Opens a project with these clips (and these rows, when given) as the current bundle.
    void open(std::vector<Clip> clips, std::optional<std::vector<Timeline::Track>> tracks = std::nullopt)
    {
        // Leaving out the rows keeps those of the sample project, while an empty list opens a
        // project that has no rows at all.
        Project project = sampleProject("Timeline");
        project.timeline.clips = std::move(clips);
        if (tracks)
            project.timeline.tracks = *tracks;
        // The folder's number is one above `bundles`; the media tests reckon with that to put
        // files there before they call open().
        auto bundle = std::make_shared<ProjectBundle>(dir.path() / ("Timeline" + std::to_string(++bundles) + ".velnorscreen"), project);
        ASSERT_TRUE(bundle->ensureOnDisk());
        state.setCurrentBundle(bundle);
    }
    // Refers into the current bundle, so tests that need the state before an edit take a copy.
    const Project& project() const { return state.currentBundle()->project(); }
    // The position in the stack, which an undo lowers again, unlike count().
    int undoSteps() { return state.undoStack().index(); }

    void showTimeline()
    {
        timeline.resize(900, 260);
        timeline.show();
        timeline.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&timeline));
    }
    TimelineContent& content() { return *timeline.content(); }
    // at() throws for a row that does not exist.
    TrackHeaderRow& header(std::size_t row) { return *timeline.headerColumn()->rows().at(row); }

    // The pointer moved over the widget with no button held. QTest moves the window system's
    // pointer for that, whose motion an X server reports a while later (the offscreen
    // platform at once): this waits for the widget to be told.
    static void hover(QWidget& widget, QPoint to)
    {
        // Set up before the move is sent, since the offscreen platform reports it at once.
        MoveWatcher seen(widget);
        QTest::mouseMove(&widget, to);
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen.at == to; })) << "no move to " << to.x() << ", " << to.y();
    }

    // A drag through the real widget: a press, each move, the release at the last point.
    static void drag(QWidget& widget, QPoint from, std::initializer_list<QPoint> moves,
                     Qt::KeyboardModifiers modifiers = {})
    {
        // With no moves given, the release falls on the press point, which makes this a plain
        // click.
        QTest::mousePress(&widget, Qt::LeftButton, modifiers, from);
        QPoint last = from;
        for (const QPoint to : moves) {
            QTest::mouseMove(&widget, to);
            last = to;
        }
        QTest::mouseRelease(&widget, Qt::LeftButton, modifiers, last);
    }

    // The timeline is built with the state and the editor and so must come after them.
    AppState state{environment()};
    EditorState editor;
    TimelineWidget timeline{state, editor};
    int bundles = 0;
};

// The split is sent as a key press to the content, then undone, and at last called with no project
// open.
TEST_F(TimelineWidgetTest, CtrlKSplitsTheClipUnderThePlayheadAsOneUndoStep)
{
    // Starts at 2 s and plays source seconds 4 to 14 at double speed, so it lasts 5 s on the
    // timeline. The cut at 3 s is one second in, or two seconds of source: the first half ends at
    // 4 + 2 = 6.
    const Clip intro = sampleClip("Intro", 2, 4, 14, 2);
    // Starts at 8 s, clear of the playhead, and must come through the split untouched.
    const Clip later = sampleClip("Later", 8, 0, 2, 1, 1);
    open({intro, later});
    const Project before = project();
    showTimeline();
    content().setFocus();
    editor.setPlayheadTime(3);

    QTest::keyClick(&content(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_EQ(project().timeline.clips.size(), 3u);
    EXPECT_EQ(project().timeline.clips[0].id, intro.id);
    EXPECT_DOUBLE_EQ(project().timeline.clips[0].sourceOut.seconds, 6);
    // The second half goes to the end of the list, not beside the first, so "Later" keeps index 1.
    EXPECT_EQ(project().timeline.clips[2].name, "Intro (2)");
    EXPECT_DOUBLE_EQ(project().timeline.clips[2].timelineStart.seconds, 3);
    EXPECT_EQ(state.undoStack().undoText(), "Split Clip");
    EXPECT_EQ(editor.playheadTime(), 3) << "neither the playhead";
    EXPECT_FALSE(editor.selectedClipID()) << "nor the selection changes";

    // Again at the same time: nothing to cut, no step.
    const int steps = undoSteps();
    QTest::keyClick(&content(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(project().timeline.clips.size(), 3u);

    state.undoStack().undo();
    EXPECT_EQ(project(), before);

    // Without a project the command is off.
    state.setCurrentBundle(nullptr);
    EXPECT_FALSE(timeline.action(TimelineWidget::Command::split)->isEnabled());
    // Called past the disabled action: with no bundle set it has to return without doing harm.
    timeline.splitClipAtPlayhead();
}

// Keys, commands, slider and zoomTimeline() all change one scale, read back here from the widget,
// the slider and the content's width.
TEST_F(TimelineWidgetTest, ZoomKeysAndTheSliderShareOneScale)
{
    open({sampleClip("a", 0, 0, 60)});
    showTimeline();
    content().setFocus();
    EXPECT_EQ(timeline.pixelsPerSecond(), 80);
    // 60 s at 80 pixels make 4800, and the content is 40 pixels wider than that. At 100 pixels a
    // second the same sum gives 6040.
    EXPECT_EQ(content().width(), 4840);

    QTest::keyClick(&content(), Qt::Key_Equal, Qt::ControlModifier);
    // One step multiplies by 1.25, and the step out by 0.8, so a step each way returns to 80.
    EXPECT_EQ(timeline.pixelsPerSecond(), 100);
    QTest::keyClick(&content(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(timeline.pixelsPerSecond(), 80);
    timeline.action(TimelineWidget::Command::zoomInShifted)->trigger();
    EXPECT_EQ(timeline.pixelsPerSecond(), 100);
    EXPECT_EQ(content().width(), 6040);
    EXPECT_DOUBLE_EQ(timeline.zoomSlider()->pixelsPerSecond(), 100);

    ZoomSlider& slider = *timeline.zoomSlider();
    QAccessibleInterface* readOut = QAccessible::queryAccessibleInterface(&slider);
    ASSERT_NE(readOut, nullptr);
    EXPECT_EQ(readOut->text(QAccessible::Name), "Timeline zoom");
    struct ReadOutCase {
        double pixelsPerSecond;
        const char* value;
    };
    // The read-out drops the fraction: 99.9 is read as 99, not 100. The lowest scale comes last
    // because the check after the loop starts from it.
    for (const ReadOutCase& c : {ReadOutCase{99.9, "99 px/s"}, ReadOutCase{400, "400 px/s"}, ReadOutCase{16, "16 px/s"}}) {
        // The slider's whole-number value counts thousandths of a pixel a second, so 99.9 is set
        // as 99900.
        slider.setValue(static_cast<int>(c.pixelsPerSecond * 1000));
        EXPECT_DOUBLE_EQ(timeline.pixelsPerSecond(), c.pixelsPerSecond);
        EXPECT_EQ(readOut->text(QAccessible::Value), c.value);
    }
    // Zooming out from the bottom stays there.
    timeline.zoomTimeline(0.8);
    // A further step would give 16 x 0.8 = 12.8, but the scale is held at 16.
    EXPECT_EQ(timeline.pixelsPerSecond(), 16);
}

// Clicks the two buttons in turn and compares the widget's scale with the slider's after each
// click.
TEST_F(TimelineWidgetTest, TheMagnifiersAreButtonsOfOneZoomStepEach)
{
    open({sampleClip("a", 0, 0, 60)});
    showTimeline();
    QToolButton* out = timeline.zoomOutButton();
    QToolButton* in = timeline.zoomInButton();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->accessibleName(), localizedText("timeline.command.zoomIn"));
    EXPECT_EQ(out->accessibleName(), localizedText("timeline.command.zoomOut"));
    // Beside the slider, the smaller on its left.
    EXPECT_LT(out->geometry().right(), timeline.zoomSlider()->geometry().left());
    EXPECT_GT(in->geometry().left(), timeline.zoomSlider()->geometry().right());
    struct StepCase {
        QToolButton* button;
        double after;
    };
    // Each click starts from the scale the one before left: 80, 100, 125 and back by way of 100
    // and 80 to 64.
    for (const StepCase& c : {StepCase{in, 100}, StepCase{in, 125}, StepCase{out, 100}, StepCase{out, 80}, StepCase{out, 64}}) {
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(timeline.pixelsPerSecond(), c.after);
        EXPECT_DOUBLE_EQ(timeline.zoomSlider()->pixelsPerSecond(), c.after);
    }
    EXPECT_EQ(state.undoStack().count(), 0) << "zoom is no edit";
}

// A press on the ruler moves the playhead kept by the editor; the content's drag flag and cursor
// count must be back at rest afterwards.
TEST_F(TimelineWidgetTest, AClickOnTheRulerSeeksAndADragFromItScrubs)
{
    open({sampleClip("a", 0, 0, 60)});
    showTimeline();
    TimelineRuler& ruler = *timeline.ruler();
    const int y = ruler.height() / 2;
    // Far from the playhead's handle: second 5 at 80 pixels a second.
    QTest::mouseClick(&ruler, Qt::LeftButton, {}, QPoint(400, y));
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 5);
    EXPECT_FALSE(content().isDraggingPlayhead());
    // Pressed at second 2 and released at x 320, which is second 4.
    drag(ruler, QPoint(160, y), {QPoint(240, y), QPoint(320, y)});
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 4);
    EXPECT_FALSE(content().isDraggingPlayhead());
    // Zero means that every cursor pushed during the drag has been popped again.
    EXPECT_EQ(content().cursorDepth(), 0);
    // The ruler follows the clip area's scroll: its left edge is second 10 here.
    timeline.clipArea()->horizontalScrollBar()->setValue(800);
    // The scroll counts in: (800 + 40) / 80 = 10.5 s.
    QTest::mouseClick(&ruler, Qt::LeftButton, {}, QPoint(40, y));
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 10.5);
    // Shift snaps to a clip edge, as on the content; the right button does nothing.
    timeline.clipArea()->horizontalScrollBar()->setValue(0);
    // x 10 alone would be 0.125 s; with Shift the playhead goes to the clip's start at 0.
    QTest::mouseClick(&ruler, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, y));
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 0);
    // The left button would seek to second 5 here.
    QTest::mouseClick(&ruler, Qt::RightButton, {}, QPoint(400, y));
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 0);
    EXPECT_EQ(state.undoStack().count(), 0);
}

// Opens one project with long row names and then one with the default rows, and reads the header
// column's width after each.
TEST_F(TimelineWidgetTest, TheHeaderColumnFitsItsLabels)
{
    std::vector<Timeline::Track> rows = Timeline::defaultTracks();
    rows.push_back({Uuid::random(), "Screen overlay", Timeline::TrackKind::overlay, 48});
    // Eighty wide letters need more room than the column may take.
    rows.push_back({Uuid::random(), std::string(80, 'W'), Timeline::TrackKind::audio, 48});
    open({sampleClip("a", 0, 0, 5)}, rows);
    showTimeline();
    const int column = timeline.headerColumn()->width();
    EXPECT_GT(column, static_cast<int>(TimelineMetrics::headerWidth));
    EXPECT_EQ(column, static_cast<int>(TimelineMetrics::maxHeaderWidth)) << "an overlong name is shortened instead";
    EXPECT_EQ(timeline.headerArea()->width(), column);
    // Both positions are mapped into the widget, because the ruler and the clip area need not
    // share a parent. If they started at different x, the ruler's times would not stand over the
    // clips.
    EXPECT_EQ(timeline.ruler()->mapTo(&timeline, QPoint()).x(), column) << "the ruler starts over the clip area";
    EXPECT_EQ(timeline.clipArea()->mapTo(&timeline, QPoint()).x(), column);
    // Leaves out the last row, whose overlong name is checked after the loop.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        ElidedLabel* name = header(i).nameLabel();
        ASSERT_EQ(name->shownLines().size(), 1);
        EXPECT_EQ(name->shownLines().front().toStdString(), rows[i].name) << "shown whole";
    }
    // The character is the ellipsis that stands for the part of the name cut off.
    EXPECT_TRUE(header(rows.size() - 1).nameLabel()->shownLines().front().endsWith(QChar(0x2026)));
    saveScreenshot(timeline, "timeline-long-track-names.png");

    // The default rows alone need more than the least width and get just that.
    open({sampleClip("a", 0, 0, 5)});
    // The column must shrink again: the width follows the rows of the project now open, not the
    // widest seen so far.
    const int defaults = timeline.headerColumn()->width();
    EXPECT_GE(defaults, static_cast<int>(TimelineMetrics::headerWidth));
    EXPECT_LT(defaults, column);
    EXPECT_EQ(header(0).nameLabel()->shownLines().front(), QStringLiteral("Video 1"));
}

// Drags the grips under two headers past the upper and the lower limit and undoes each, then
// clicks one without moving.
TEST_F(TimelineWidgetTest, AResizeDragIsOneStepAndAClickRecordsNothing)
{
    open({sampleClip("a", 0, 0, 5)});
    const Project before = project();
    showTimeline();
    TrackResizeGrip& grip = *header(0).resizeGrip();
    const int steps = undoSteps();

    // The pointer travels 200 pixels down, more than the row can grow, so its height stops at 160.
    drag(grip, QPoint(40, 3), {QPoint(40, 40), QPoint(40, 120), QPoint(40, 203)});
    EXPECT_EQ(project().timeline.tracks[0].height, 160);
    EXPECT_EQ(undoSteps(), steps + 1) << "many moves, one step";
    EXPECT_EQ(state.undoStack().undoText(), "Resize Track");
    EXPECT_EQ(header(0).height(), 160);
    // Each row takes its height and 6 pixels more, and another 6 belong to the content as a whole:
    // 160 + 6, then 48 + 6 twice.
    EXPECT_EQ(content().height(), 6 + 166 + 54 + 54);
    // The first row begins 3 pixels down, and the second follows after the 166 pixels the first
    // takes up.
    EXPECT_EQ(header(1).y(), 3 + 166);

    state.undoStack().undo();
    EXPECT_EQ(project(), before);

    TrackResizeGrip& audioGrip = *header(1).resizeGrip();
    // 100 pixels up would leave nothing of a row 48 high; the height stops at 32.
    drag(audioGrip, QPoint(40, 3), {QPoint(40, -97)});
    EXPECT_EQ(project().timeline.tracks[1].height, 32);
    state.undoStack().undo();

    // A click moves nothing and records nothing.
    drag(*header(0).resizeGrip(), QPoint(40, 3), {});
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(project(), before);
}

// Unlike a click on a row whose height is already within the limits, this one has something to
// write.
TEST_F(TimelineWidgetTest, AClickBringsAStoredHeightInsideTheLimitsAsOneStep)
{
    std::vector<Timeline::Track> rows = Timeline::defaultTracks();
    // Above the limit of 160, as only a stored project can have it.
    rows[0].height = 200;
    open({}, rows);
    showTimeline();
    const int steps = undoSteps();
    // Pressed and released without a move: the height written is the stored 200 brought down to
    // 160.
    drag(*header(0).resizeGrip(), QPoint(40, 3), {});
    EXPECT_EQ(project().timeline.tracks[0].height, 160);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(state.undoStack().undoText(), "Resize Track");
}

// Splits a clip, flips three switches on three rows, then undoes and redoes them one at a time.
TEST_F(TimelineWidgetTest, EachToggleIsAStepAndUndoingAnEarlierEditKeepsLaterOnes)
{
    std::vector<Timeline::Track> rows = Timeline::defaultTracks();
    rows.push_back({Uuid::random(), "Overlay", Timeline::TrackKind::overlay, 48});
    open({sampleClip("a", 0, 0, 5)}, rows);
    showTimeline();
    editor.setPlayheadTime(2);
    // An edit from before the toggles; undoing all three of them must leave it in place.
    timeline.splitClipAtPlayhead();
    const int steps = undoSteps();

    // Audio and music rows have no visibility toggle.
    EXPECT_FALSE(header(0).visibilityButton()->isHidden());
    EXPECT_TRUE(header(1).visibilityButton()->isHidden());
    EXPECT_TRUE(header(2).visibilityButton()->isHidden());
    EXPECT_FALSE(header(3).visibilityButton()->isHidden());
    EXPECT_EQ(header(1).muteButton()->accessibleName(), "Mute Audio");
    EXPECT_EQ(header(1).nameLabel()->color(), QColor(Qt::white));

    // Mute, lock, visibility: the undo checks below expect them back in the opposite order.
    QTest::mouseClick(header(1).muteButton(), Qt::LeftButton);
    QTest::mouseClick(header(0).lockButton(), Qt::LeftButton);
    QTest::mouseClick(header(3).visibilityButton(), Qt::LeftButton);
    EXPECT_TRUE(project().timeline.tracks[1].muted);
    EXPECT_TRUE(project().timeline.tracks[0].locked);
    EXPECT_FALSE(project().timeline.tracks[3].visible);
    EXPECT_EQ(undoSteps(), steps + 3);
    EXPECT_EQ(state.undoStack().undoText(), "Show or Hide Track");
    // Saved with the project.
    ASSERT_TRUE(state.currentBundle()->flushPendingSave());
    const auto reread = ProjectBundle::load(state.currentBundle()->folder());
    ASSERT_TRUE(reread);
    // The file is read into a second bundle, so the comparison covers what was written and not
    // what is in memory.
    EXPECT_EQ((*reread)->project().timeline.tracks, project().timeline.tracks);

    EXPECT_EQ(header(1).muteSymbol(), "speaker.slash.fill");
    EXPECT_EQ(header(1).nameLabel()->color(), QColor(255, 255, 255, 102)) << "a muted row's name at 40 %";
    EXPECT_EQ(header(1).muteButton()->accessibleName(), "Unmute Audio");
    EXPECT_EQ(header(0).lockSymbol(), "lock.fill");
    EXPECT_EQ(header(0).lockButton()->accessibleName(), "Unlock Video 1");
    EXPECT_EQ(header(3).visibilitySymbol(), "eye.slash");
    EXPECT_EQ(header(3).visibilityButton()->accessibleName(), "Show Overlay");
    EXPECT_EQ(header(2).muteSymbol(), "speaker.wave.2.fill");
    EXPECT_EQ(header(2).lockSymbol(), "lock.open");
    EXPECT_EQ(header(0).visibilitySymbol(), "eye");
    saveScreenshot(timeline, "timeline-toggled-rows.png");

    // Undo takes back one toggle at a time, the latest first, and never the split's later edits.
    const std::size_t clipsAfterSplit = project().timeline.clips.size();
    state.undoStack().undo();
    EXPECT_TRUE(project().timeline.tracks[3].visible);
    EXPECT_TRUE(project().timeline.tracks[0].locked);
    EXPECT_EQ(state.undoStack().undoText(), "Lock Track");
    state.undoStack().undo();
    EXPECT_FALSE(project().timeline.tracks[0].locked);
    EXPECT_TRUE(project().timeline.tracks[1].muted);
    EXPECT_EQ(state.undoStack().undoText(), "Mute Track");
    state.undoStack().undo();
    EXPECT_FALSE(project().timeline.tracks[1].muted);
    EXPECT_EQ(header(1).muteSymbol(), "speaker.wave.2.fill");
    EXPECT_EQ(project().timeline.clips.size(), clipsAfterSplit) << "the split stays";
    EXPECT_EQ(state.undoStack().undoText(), "Split Clip");
    // Only two of the three toggles are redone. The third, which hid the overlay row, stays
    // undone, so that row is still visible at the end.
    state.undoStack().redo();
    state.undoStack().redo();
    EXPECT_TRUE(project().timeline.tracks[1].muted);
    EXPECT_TRUE(project().timeline.tracks[0].locked);
    EXPECT_TRUE(project().timeline.tracks[3].visible);
}

// With an empty row list the header column shows three rows that the project does not contain, so
// there is nothing for an edit to write to.
TEST_F(TimelineWidgetTest, DefaultRowsAreShownButNeverWritten)
{
    open({sampleClip("a", 0, 0, 5)}, std::vector<Timeline::Track>{});
    showTimeline();
    const Project before = project();
    const int steps = undoSteps();
    ASSERT_EQ(timeline.headerColumn()->rows().size(), 3u);
    EXPECT_EQ(header(0).track().name, "Video 1");
    // Mute, lock and resize are each tried; none may add the default rows to the project or a step
    // to the stack.
    QTest::mouseClick(header(1).muteButton(), Qt::LeftButton);
    QTest::mouseClick(header(0).lockButton(), Qt::LeftButton);
    drag(*header(0).resizeGrip(), QPoint(40, 3), {QPoint(40, 50)});
    EXPECT_EQ(project(), before);
    EXPECT_EQ(undoSteps(), steps);
}

// The content has three kinds of press: on the playhead, on a clip and on empty ground. Each is
// tried here and the project must come out unchanged.
TEST_F(TimelineWidgetTest, APressOnThePlayheadOverAClipDragsThePlayheadNotTheClip)
{
    // "a" covers 0 to 5 s on the first row and "b" 6 to 10 s on the second, so the timeline ends
    // at 10 s.
    open({sampleClip("a", 0, 0, 5), sampleClip("b", 6, 0, 4, 1, 1)});
    const Project before = project();
    showTimeline();
    editor.setPlayheadTime(2);

    // x 160 is the playhead, over clip "a" on the first row.
    drag(content(), QPoint(160, 30), {QPoint(200, 30), QPoint(240, 30)});
    // Released at x 240, which is second 3.
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 3);
    // Had the clip taken the press, it would now be selected.
    EXPECT_FALSE(editor.selectedClipID());
    EXPECT_FALSE(content().isDraggingPlayhead());
    EXPECT_EQ(project(), before);

    // Away from the playhead a press on a clip selects it and leaves the playhead.
    drag(content(), QPoint(520, 90), {});
    EXPECT_EQ(editor.selectedClipID(), std::optional<Uuid>(project().timeline.clips[1].id));
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 3);

    // Empty content scrubs: a click jumps, a drag follows, never past the end.
    drag(content(), QPoint(400, 200), {});
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 5);
    // x 900 would be second 11.25; the playhead stops at 10, where the last clip ends.
    drag(content(), QPoint(80, 200), {QPoint(790, 200), QPoint(900, 200)});
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 10);
    // With Shift the playhead snaps to the first clip's end.
    drag(content(), QPoint(396, 200), {}, Qt::ShiftModifier);
    // x 396 alone is 4.95 s; the clip's end at 5 s is near enough to snap to.
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 5);
    EXPECT_EQ(project(), before);
}

// Follows the count of pushed cursors through entering, dragging, releasing and leaving. A push
// without its pop would leave the whole application with the wrong cursor.
TEST_F(TimelineWidgetTest, ThePlayheadPushesOneCursorForHoverAndOneForItsDrag)
{
    open({sampleClip("a", 0, 0, 5)});
    showTimeline();
    editor.setPlayheadTime(2);
    const auto depth = [this] { return content().cursorDepth(); };
    ASSERT_EQ(depth(), 0);

    // One pixel beside the playhead at x 160, yet still on its handle.
    hover(content(), QPoint(161, 100));   // enter the playhead
    EXPECT_EQ(depth(), 1);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
    QTest::mousePress(&content(), Qt::LeftButton, {}, QPoint(161, 100));   // drag
    EXPECT_EQ(depth(), 2);
    QTest::mouseMove(&content(), QPoint(240, 100));
    EXPECT_EQ(depth(), 2);
    QTest::mouseRelease(&content(), Qt::LeftButton, {}, QPoint(240, 100));   // release
    // The drag's cursor is popped, but the hover's stays: the playhead followed the pointer to x
    // 240 and is still under it.
    EXPECT_EQ(depth(), 1);
    hover(content(), QPoint(400, 100));   // leave
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Leaving the widget over the playhead pops too.
    hover(content(), QPoint(240, 100));
    EXPECT_EQ(depth(), 1);
    // Sent by hand, so the result does not depend on when the window system notices that the
    // pointer has gone.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&content(), &leave);
    EXPECT_EQ(depth(), 0);
}

// Scrolls only the clip area and checks that the ruler and the header area go along with it.
TEST_F(TimelineWidgetTest, TheRulerAndHeadersFollowTheClipAreaScroll)
{
    std::vector<Timeline::Track> rows(5, Timeline::Track{Uuid::random(), "Tall", Timeline::TrackKind::video, 160});
    // The vector's constructor copies one id into all five rows, and each row needs its own.
    for (Timeline::Track& row : rows)
        row.id = Uuid::random();
    open({sampleClip("a", 0, 0, 60)}, rows);
    showTimeline();
    QScrollBar& across = *timeline.clipArea()->horizontalScrollBar();
    // The content is 4840 pixels wide, so a scroll of 800 is possible; without that the value set
    // next would be cut down.
    ASSERT_GE(across.maximum(), 800);
    across.setValue(800);   // second 10 at the clip area's left edge
    EXPECT_EQ(timeline.ruler()->scrollX(), 800);
    const QImage ruler = timeline.ruler()->grab().toImage();
    // The ticks are read upwards from the bottom: 10 pixels up only the long major tick is met, 3
    // pixels up the short minor one. x 40 lies halfway between two ticks and gives the bare ground
    // to compare with.
    const int bottom = ruler.height() - 1;
    // Second 10's major tick is drawn at the ruler's left edge, second 11's minor one 80 on.
    EXPECT_GT(qGray(ruler.pixel(0, bottom - 10)), qGray(ruler.pixel(40, bottom - 10)) + 30);
    EXPECT_GT(qGray(ruler.pixel(80, bottom - 3)), qGray(ruler.pixel(40, bottom - 3)) + 15);
    saveScreenshot(timeline, "timeline-scrolled.png");

    QScrollBar& down = *timeline.clipArea()->verticalScrollBar();
    // Five rows of 160 and their gaps are far taller than the window.
    ASSERT_GT(down.maximum(), 300);
    down.setValue(300);
    EXPECT_EQ(timeline.headerArea()->verticalScrollBar()->value(), 300);
    // At the far end the two areas agree only if the headers can scroll as far as the clips.
    down.setValue(down.maximum());
    EXPECT_EQ(timeline.headerArea()->verticalScrollBar()->value(), down.maximum());
}

// Tells a press from a drag by the distance moved, then follows one drag from lifting to dropping.
TEST_F(TimelineWidgetTest, AShortPressOnAClipOnlySelectsItAndADragMovesItAsOneStep)
{
    // "b" runs from 6 to 8 s on the second row, x 480 to 640, and is the clip dragged below.
    open({sampleClip("a", 0, 0, 5), sampleClip("b", 6, 0, 2, 1, 1)});
    const Project before = project();
    showTimeline();
    editor.setPlayheadTime(9);   // out of the way
    const int steps = undoSteps();

    drag(content(), QPoint(200, 30), {QPoint(202, 32)});   // under 4 pixels
    EXPECT_EQ(editor.selectedClipID(), std::optional<Uuid>(before.timeline.clips[0].id));
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(project(), before);

    // 50 pixels right and a row down: lifted while it moves, written once at the end.
    QTest::mousePress(&content(), Qt::LeftButton, {}, QPoint(560, 100));
    // Far enough to lift the clip; it is still over its own row.
    QTest::mouseMove(&content(), QPoint(585, 80));
    QTest::mouseMove(&content(), QPoint(610, 150));
    EXPECT_EQ(content().draggingClipID(), std::optional<Uuid>(before.timeline.clips[1].id));
    EXPECT_EQ(editor.selectedClipID(), content().draggingClipID());
    // Unlike a trim, a move leaves the project alone until the release.
    EXPECT_EQ(project(), before) << "the project waits for the drop";
    saveScreenshot(timeline, "timeline-moving-clip.png");
    QTest::mouseRelease(&content(), Qt::LeftButton, {}, QPoint(610, 150));
    EXPECT_FALSE(content().draggingClipID());
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(state.undoStack().undoText(), "Move Clip");
    // 50 pixels at 80 a second are 0.625 s, so the clip starts at 6.625 s.
    EXPECT_DOUBLE_EQ(project().timeline.clips[1].timelineStart.seconds, 6 + 50.0 / 80);
    EXPECT_EQ(project().timeline.clips[1].trackIndex, 2);
    state.undoStack().undo();
    EXPECT_EQ(project(), before);
}

// Trims both ends of one clip, with ripple and without, and checks when the project changes and
// when the step is recorded.
TEST_F(TimelineWidgetTest, ATrimFollowsThePointerAndIsOneStepWhoseUndoRestoresEveryRippledClip)
{
    // "b" and "c" stand on other rows and start no earlier than the end of "a", so a ripple
    // reaches both.
    open({sampleClip("a", 0, 0, 5), sampleClip("b", 5, 0, 2, 1, 1), sampleClip("c", 8, 0, 1, 1, 2)});
    const Project before = project();
    showTimeline();
    editor.setPlayheadTime(9.5);
    const int steps = undoSteps();

    // The end handle of "a" (x 394 to 400), 80 pixels left: one second shorter.
    QTest::mousePress(&content(), Qt::LeftButton, {}, QPoint(397, 30));
    QTest::mouseMove(&content(), QPoint(357, 30));
    QTest::mouseMove(&content(), QPoint(317, 30));
    EXPECT_EQ(content().trimmingClipID(), std::optional<Uuid>(before.timeline.clips[0].id));
    // 80 pixels to the left take one second off the end: 5 becomes 4. The project is written
    // during the drag.
    EXPECT_DOUBLE_EQ(project().timeline.clips[0].sourceOut.seconds, 4) << "live while the pointer moves";
    // The step is recorded only at the release, so one undo takes back every move of the pointer.
    EXPECT_EQ(undoSteps(), steps);
    saveScreenshot(timeline, "timeline-trimming-clip.png");
    QTest::mouseRelease(&content(), Qt::LeftButton, {}, QPoint(317, 30));
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(state.undoStack().undoText(), "Trim Clip End");
    // Ripple is on by default: the later clips on the other rows move back a second.
    EXPECT_DOUBLE_EQ(project().timeline.clips[1].timelineStart.seconds, 4);
    // Shifted by the second cut from "a", as "b" is: 8 - 1 = 7.
    EXPECT_DOUBLE_EQ(project().timeline.clips[2].timelineStart.seconds, 7);
    state.undoStack().undo();
    EXPECT_EQ(project(), before);

    // Ripple off; the start handle keeps the end where it is.
    defaults.setValue(QStringLiteral("velnor.screen.rippleEdit"), false);
    // 40 pixels to the left cut half a second. With ripple off, "b" stays at 5 s.
    drag(content(), QPoint(397, 30), {QPoint(357, 30)});
    EXPECT_DOUBLE_EQ(project().timeline.clips[0].sourceOut.seconds, 4.5);
    EXPECT_DOUBLE_EQ(project().timeline.clips[1].timelineStart.seconds, 5);
    state.undoStack().undo();
    // The start handle, moved 80 pixels right: the in point and the timeline start both go from 0
    // to 1 s, so the pictures that remain keep their times.
    drag(content(), QPoint(3, 30), {QPoint(83, 30)});
    EXPECT_EQ(state.undoStack().undoText(), "Trim Clip Start");
    EXPECT_DOUBLE_EQ(project().timeline.clips[0].sourceIn.seconds, 1);
    EXPECT_DOUBLE_EQ(project().timeline.clips[0].timelineStart.seconds, 1);
    // A trim released where it began records nothing.
    const int afterTrims = undoSteps();
    // The drag really moves, 10 pixels out and back, so what counts is the result at the release,
    // not whether the pointer moved.
    drag(content(), QPoint(397, 30), {QPoint(407, 30), QPoint(397, 30)});
    EXPECT_EQ(undoSteps(), afterTrims);
}

// The row's switches through the timeline's edits: a clip of a locked row is not split,
// moved, trimmed or rippled, and the status line says why; a hidden row refuses nothing.
TEST_F(TimelineWidgetTest, ALockedRowsClipsStayPutAndTheStatusLineSaysWhy)
{
    // Written out in full, so a change to the message's wording must be made here as well.
    const QString refusal = QStringLiteral("The track \"Video 1\" is locked. Unlock it to move, trim, split or delete its clips.");
    // "a" on row 0 (0 to 5 s, x 0 to 400), "b" on row 1 (6 to 8 s), "c" on row 0 after "b".
    const struct {
        const char* name;
        std::function<void()> gesture;
    } gestures[] = {
        {"Ctrl+K", [&] {
             // Second 3 lies inside "a" on the first row, the row whose flags vary.
             editor.setPlayheadTime(3);
             QTest::keyClick(&content(), Qt::Key_K, Qt::ControlModifier);
         }},
        {"move", [&] { drag(content(), QPoint(200, 30), {QPoint(230, 30), QPoint(260, 30)}); }},
        {"trim", [&] { drag(content(), QPoint(397, 30), {QPoint(357, 30), QPoint(317, 30)}); }},
        {"a trim of row 1 that ripples row 0", [&] { drag(content(), QPoint(637, 97), {QPoint(617, 97), QPoint(597, 97)}); }},
    };
    // Every set of flags meets every gesture, which shows that only the lock refuses an edit.
    for (const RowFlags& f : rowFlagCases) {
        for (const auto& g : gestures) {
            SCOPED_TRACE(std::string(f.name) + ", " + g.name);
            std::vector<Timeline::Track> tracks = Timeline::defaultTracks();
            // Only the first row gets the flags; "b" on the second row is free to be trimmed.
            setRowFlags(tracks[0], f);
            // "c" is the reason for the last gesture: the trim is on the unlocked row 1, but its
            // ripple would move "c" on row 0, so it is refused as a whole.
            open({sampleClip("a", 0, 0, 5), sampleClip("b", 6, 0, 2, 1, 1), sampleClip("c", 9, 0, 1)}, tracks);
            // The editor keeps its refusal from one round to the next, so it is cleared before
            // each gesture.
            editor.setEditRefusal(std::nullopt);
            showTimeline();
            editor.setPlayheadTime(11.5);   // away from the clips
            const Project before = project();
            const int steps = undoSteps();
            // Any edit must show against the copy and the step count taken just above.
            g.gesture();
            if (f.locked) {
                EXPECT_EQ(project(), before);
                EXPECT_EQ(undoSteps(), steps);
                EXPECT_TRUE(timeline.statusLine()->isVisible());
                EXPECT_EQ(timeline.statusLine()->text(), refusal);
                if (std::string(g.name) == "move")
                    saveScreenshot(timeline, "timeline-locked-row-refusal.png");
                // The row is unlocked with its own button, as a user would do, and the message has
                // to go with it.
                QTest::mouseClick(header(0).lockButton(), Qt::LeftButton);
                EXPECT_FALSE(project().timeline.tracks[0].locked);
                EXPECT_FALSE(timeline.statusLine()->isVisible()) << "unlocked, the row refuses nothing";
            } else {
                EXPECT_NE(project(), before);
                // The same gestures work when the row is not locked, so the refusals above are not
                // simply gestures that missed.
                EXPECT_EQ(undoSteps(), steps + 1);
                EXPECT_FALSE(timeline.statusLine()->isVisible());
            }
        }
    }
}

// Reads the content through its accessibility interface, whose children are the playhead, then the
// keyframe markers, then the clip bars.
TEST_F(TimelineWidgetTest, ScreenReadersHearThePlayheadAndEveryKeyframeMarker)
{
    // Starts at 10 s, so a key's own time and its place on the timeline differ and cannot be
    // confused.
    Clip clip = sampleClip("a", 10, 0, 80);
    NormalizedRect zoomed = NormalizedRect::unit;
    // Just under the full width: even so small a difference counts as zoomed in.
    zoomed.width = 0.999;
    clip.zoomTrack = KeyframeTrack<NormalizedRect>({{ProjectTime{1}, zoomed, {}}, {ProjectTime{65}, NormalizedRect::unit, {}}});
    open({clip});
    showTimeline();
    editor.setPlayheadTime(75.5);
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(&content());
    ASSERT_NE(area, nullptr);
    // One playhead, two keys and one bar.
    ASSERT_EQ(area->childCount(), 4);
    QAccessibleInterface* playhead = area->child(0);
    ASSERT_NE(playhead, nullptr);
    EXPECT_EQ(playhead->text(QAccessible::Name), "Playhead");
    // 75.5 s is read as 1:15, with the half second dropped.
    EXPECT_EQ(playhead->text(QAccessible::Value), "1:15");
    EXPECT_EQ(playhead->text(QAccessible::Description), "Drag to scrub the playhead");
    // The key's own time, not added to the clip's start.
    EXPECT_EQ(area->child(1)->text(QAccessible::Name), "Zoom keyframe at 0:01, zoomed in");
    EXPECT_EQ(area->child(2)->text(QAccessible::Name), "Zoom keyframe at 1:05, full frame");
    EXPECT_EQ(area->indexOfChild(area->child(2)), 2);
    // Index and parent must lead back to the same place, as screen readers walk the tree in both
    // directions.
    EXPECT_EQ(area->child(2)->parent(), area);
    // Then one button per clip bar, with its length.
    EXPECT_EQ(area->child(3)->text(QAccessible::Name), "a, 01:20");
    EXPECT_EQ(area->child(3)->role(), QAccessible::Button);
    EXPECT_FALSE(area->child(3)->state().selected);
    editor.setSelectedClipID(clip.id);
    // The same child object answers anew each time, so a selection made later shows without asking
    // for it again.
    EXPECT_TRUE(area->child(3)->state().selected);

    // Without keys the playhead and the bar are left; an element past the end is no longer valid.
    QAccessibleInterface* second = area->child(2);
    // Takes away both keys, which leaves indexes 0 and 1; the element kept from index 2 then
    // stands for nothing.
    state.currentBundle()->update([](Project& project) { project.timeline.clips[0].zoomTrack.removeAll(); });
    EXPECT_EQ(area->childCount(), 2);
    EXPECT_FALSE(second->isValid());
}

namespace {

// The part of the content in view as the widget paints it (its background, then the still
// layers from its image and the moving ones over them), and as one straight paint of the
// same scene over the same background draws it.
QImage contentAsPainted(TimelineContent& content)
{
    // The content can be far wider than the window, and only the part on screen is painted and
    // compared.
    const QRect shown = content.visibleRegion().boundingRect();
    QImage image(content.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The part is rendered at its own place in an image of the content's size, so both helpers cut
    // out the same rectangle.
    content.render(&image, shown.topLeft(), QRegion(shown), QWidget::RenderFlags());
    return image.copy(shown);
}

QImage contentPaintedStraight(const TimelineContent& content)
{
    const QRect shown = content.visibleRegion().boundingRect();
    QImage image(content.size(), QImage::Format_ARGB32_Premultiplied);
    // Fills with the colour the content gives itself. Without this the translucent layers would be
    // blended onto something else than in the widget.
    image.fill(content.autoFillBackground() ? content.palette().color(content.backgroundRole()) : QColor(Qt::transparent));
    QPainter painter(&image);
    painter.setClipRect(shown);
    paintTimelineContent(painter, content.scene(), QRectF(shown));
    // Ended before the copy is taken, so that no painter is still at work on the image.
    painter.end();
    return image.copy(shown);
}

// The largest difference of one colour channel between two images of one size. Layers
// blended into the image first and onto the background then may round a unit apart from
// layers blended onto the background one by one.
int largestDifference(const QImage& a, const QImage& b)
{
    // Images of different size cannot be compared by pixel; 255 is the largest value there is, so
    // any limit fails.
    if (a.size() != b.size())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // Alpha counts like the colours, so a hole in the picture is noticed too.
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}
// Up to this difference two images count as the same, and a change has to exceed it to count as
// seen.
constexpr int kRounding = 2;

// Records the areas the content repaints.
class PaintRecorder : public QObject {
public:
    // Qt drops the filter by itself when the recorder is destroyed.
    explicit PaintRecorder(QWidget& widget) { widget.installEventFilter(this); }
    // Grows with every paint until the test empties it.
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

} // namespace

// Runs a chain of changes and compares the widget's picture after each one, both with the picture
// before and with a straight paint.
TEST_F(TimelineWidgetTest, EditsZoomSelectionAndUndoShowInTheNextPaint)
{
    Clip keyed = sampleClip("Keyed", 1, 0, 4);
    keyed.zoomTrack = KeyframeTrack<NormalizedRect>({{ProjectTime{1}, NormalizedRect{0.2, 0.2, 0.5, 0.5}, {}}});
    open({keyed, sampleClip("Next", 6, 0, 3, 1, 1)});
    showTimeline();
    editor.setPlayheadTime(2);
    QImage previous = contentAsPainted(content());
    EXPECT_LE(largestDifference(previous, contentPaintedStraight(content())), kRounding) << "the first paint";

    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // The steps build on one another: the undo takes back the split just made, so their order must
    // stay.
    const Step steps[] = {
        {"a clip moves", [&] { state.currentBundle()->update([](Project& p) { p.timeline.clips[1].timelineStart = ProjectTime{3}; }); }},
        {"a clip is selected", [&] { editor.setSelectedClipID(project().timeline.clips[0].id); }},
        {"the selection is cleared", [&] { editor.setSelectedClipID(std::nullopt); }},
        {"zoom in", [&] { timeline.action(TimelineWidget::Command::zoomIn)->trigger(); }},
        {"a split", [&] { editor.setPlayheadTime(2.5); timeline.action(TimelineWidget::Command::split)->trigger(); }},
        {"its undo", [&] { state.undoStack().undo(); }},
        {"zoom out", [&] { timeline.action(TimelineWidget::Command::zoomOut)->trigger(); }},
        {"a row grows", [&] { state.currentBundle()->update([](Project& p) { p.timeline.tracks[0].height = 120; }); }},
        {"the view narrows", [&] { timeline.resize(600, 260); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        QCoreApplication::processEvents();   // layouts and scroll areas follow the change
        const QImage now = contentAsPainted(content());
        // Guards the next check: if neither picture had followed the change, they would still
        // agree with each other.
        EXPECT_GT(largestDifference(now, previous), kRounding) << "the change shows";
        EXPECT_LE(largestDifference(now, contentPaintedStraight(content())), kRounding);
        previous = now;
    }
    // Shows that the cache was really in use and the agreement did not come from painting straight
    // each time.
    EXPECT_GT(content().paintCache().rebuilds(), 0);
}

// Records which areas are repainted when only the playhead moves.
TEST_F(TimelineWidgetTest, APlayheadMoveRepaintsItsOldAndNewPlacesFromTheImage)
{
    open({sampleClip("a", 0, 0, 5), sampleClip("b", 6, 0, 4, 1, 1)});
    showTimeline();
    editor.setPlayheadTime(2);   // x 160
    PaintRecorder recorder(content());
    // Waits for the first paint of the window, which covers everything and would hide what the
    // move repaints.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.paints > 0; }));
    const int rebuilds = content().paintCache().rebuilds();
    recorder.painted = QRegion();
    recorder.paints = 0;

    editor.setPlayheadTime(5);   // x 400
    // The repaint comes with the event loop, not with the call above, so it has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.paints > 0; }));
    const int height = content().height();
    EXPECT_TRUE(recorder.painted.contains(QRect(152, 0, 16, height))) << "where it was";
    // 8 pixels to either side of x 400, room for the playhead's handle.
    EXPECT_TRUE(recorder.painted.contains(QRect(392, 0, 16, height))) << "where it is";
    EXPECT_FALSE(recorder.painted.intersects(QRect(200, 0, 150, height))) << "nothing between";
    EXPECT_EQ(content().paintCache().rebuilds(), rebuilds) << "the still layers come from the image";
    EXPECT_LE(largestDifference(contentAsPainted(content()), contentPaintedStraight(content())), kRounding);
}

// Grabs the content before and after a drag and compares single points, so the result is judged by
// pixels and not by the cache's own account.
TEST_F(TimelineWidgetTest, AClipMovedByADragShowsAtItsNewPlaceAndNoLongerAtItsOld)
{
    open({sampleClip("Moved", 0, 0, 2), sampleClip("Still", 7, 0, 2)});
    showTimeline();
    editor.setPlayheadTime(10);   // clear of both
    // Its rows and scale also serve for the bar after the drag, which changes neither.
    const TimelineScene scene = content().scene();
    const QRectF was = TimelineGeometry::clipBarRect(project().timeline.clips[0], scene.tracks, scene.pixelsPerSecond);
    const QRectF still = TimelineGeometry::clipBarRect(project().timeline.clips[1], scene.tracks, scene.pixelsPerSecond);
    const QImage before = content().grab().toImage();
    const int wholeRebuilds = content().paintCache().wholeRebuilds();

    const QPoint from = was.center().toPoint();
    // 240 pixels are 3 s: the clip goes from 0 to 2 s to 3 to 5 s and stays short of "Still" at 7
    // s.
    drag(content(), from, {from + QPoint(120, 0), from + QPoint(240, 0)});
    ASSERT_EQ(state.undoStack().undoText(), "Move Clip");
    const QRectF now = TimelineGeometry::clipBarRect(project().timeline.clips[0], scene.tracks, scene.pixelsPerSecond);
    // If the two places overlapped, the points read below could lie in both.
    ASSERT_GT(now.left(), was.right() + 8) << "clear of where it was";
    QCoreApplication::processEvents();
    const QImage after = content().grab().toImage();

    // A point inside the bar's left end and where that point lay before.
    const auto inBar = [](const QRectF& bar) { return QPoint(static_cast<int>(bar.left()) + 4, static_cast<int>(bar.center().y())); };
    const auto near = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) <= kRounding;
    };
    EXPECT_TRUE(near(after.pixel(inBar(now)), before.pixel(inBar(was)))) << "the bar at its new place";
    // Before the drag the new place was bare, so it shows what the old one must look like now.
    EXPECT_TRUE(near(after.pixel(inBar(was)), before.pixel(inBar(now)))) << "the bare row where it was";
    // Without this check a bar in the colour of the bare row would pass the two above.
    EXPECT_FALSE(near(after.pixel(inBar(was)), before.pixel(inBar(was))));
    EXPECT_EQ(after.pixel(inBar(still)), before.pixel(inBar(still)));
    EXPECT_EQ(content().paintCache().wholeRebuilds(), wholeRebuilds) << "painted afresh only where the clip was and is";
    EXPECT_LE(largestDifference(contentAsPainted(content()), contentPaintedStraight(content())), kRounding);
}

// "c" dragged by its middle onto "a" of the same row ("a" 0 to 3 s, "b" 3.5 to 5.5 s, "c"
// 6 to 7.5 s, 80 pixels a second): it never covers "a", the row keeps every clip whole and
// the export plays all of them.
TEST_F(TimelineWidgetTest, ADropOntoAClipOfTheSameRowGoesBeforeOrAfterIt)
{
    struct Case {
        const char* name;
        double dropStart;   // where the drag alone would put "c"
        bool ripple;
        double a, b, c;     // the starts after the drop
    };
    // "c" lasts 1.5 s. Placed before "a" it starts at 0 and moves the others to 1.5 and 5. Placed
    // after "a" it fills 3 to 4.5 s and pushes "b" from 3.5 to 4.5. With ripple off nothing else
    // may move: the gap of 0.5 s before "b" is too short, so "c" goes behind "b", to 5.5 s.
    const Case cases[] = {
        {"a's first half, ripple on: before a, the row moves along", 0.5, true, 1.5, 5, 0},
        {"a's second half, ripple on: after a, b moves by the overlap", 2, true, 0, 4.5, 3},
        {"a's first half, ripple off: the nearest free room", 0.5, false, 0, 3.5, 5.5},
        {"a's second half, ripple off", 2, false, 0, 3.5, 5.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for each case, since the value stays until the next one.
        defaults.setValue(QStringLiteral("velnor.screen.rippleEdit"), c.ripple);
        open({sampleClip("a", 0, 0, 3), sampleClip("b", 3.5, 0, 2), sampleClip("c", 6, 0, 1.5)});
        const Project before = project();
        showTimeline();
        editor.setPlayheadTime(9);   // out of the way
        // The middle of "c", 6.75 s at 80 pixels a second.
        const int from = 540;
        // For a start of 0.5 s the pointer travels 5.5 s back, 440 pixels, to x 100.
        const int to = from + static_cast<int>((c.dropStart - 6) * 80);
        QTest::mousePress(&content(), Qt::LeftButton, {}, QPoint(from, 30));
        // A first short step lifts the clip before it jumps to its goal.
        QTest::mouseMove(&content(), QPoint(from - 20, 30));
        QTest::mouseMove(&content(), QPoint(to, 30));
        // True only for the first entry of the table, the one case that is photographed.
        if (&c == cases)
            saveScreenshot(timeline, "timeline-drop-onto-clip-before.png");
        QTest::mouseRelease(&content(), Qt::LeftButton, {}, QPoint(to, 30));
        ASSERT_EQ(state.undoStack().undoText(), "Move Clip");
        QCoreApplication::processEvents();
        if (&c == cases)
            saveScreenshot(timeline, "timeline-drop-onto-clip-after.png");

        const std::vector<Clip>& clips = project().timeline.clips;
        EXPECT_DOUBLE_EQ(clips[0].timelineStart.seconds, c.a);
        EXPECT_DOUBLE_EQ(clips[1].timelineStart.seconds, c.b);
        EXPECT_DOUBLE_EQ(clips[2].timelineStart.seconds, c.c);
        for (const Clip& one : clips)
            for (const Clip& other : clips)
                if (one.id != other.id) {
                    // Two clips overlap when each starts before the other ends. The small
                    // allowance lets clips that merely touch pass.
                    EXPECT_FALSE(one.timelineStart.seconds < ClipEdits::clipEnd(other) - 1e-9 &&
                                 other.timelineStart.seconds < ClipEdits::clipEnd(one) - 1e-9)
                        << one.name << " over " << other.name;
                }
        const TimeMap plan = timeMap(project().timeline);
        EXPECT_DOUBLE_EQ(plan.length, project().timeline.duration().seconds) << "the export is the timeline's length";
        // One piece per clip: a covered clip would be missing and one cut in two would add a
        // piece.
        EXPECT_EQ(plan.pieces.size(), 3u) << "every clip is seen";
        EXPECT_FALSE(plan.overlaps);
        state.undoStack().undo();
        EXPECT_EQ(project(), before);
    }
}

// Saves a picture of one full timeline for people to look at; the only value checked is the number
// of rows.
TEST_F(TimelineWidgetTest, Screenshot)
{
    std::vector<Timeline::Track> rows = Timeline::defaultTracks();
    rows.push_back({Uuid::random(), "Overlay", Timeline::TrackKind::overlay, 48});
    // One row muted and one locked, so both kinds of switch appear in the picture.
    rows[1].muted = true;
    rows[2].locked = true;
    Clip intro = sampleClip("Intro", 0.5, 0, 4);
    NormalizedRect zoomed{0.2, 0.2, 0.5, 0.5};
    intro.zoomTrack = KeyframeTrack<NormalizedRect>(
        {{ProjectTime{0.5}, NormalizedRect::unit, {}}, {ProjectTime{1.5}, zoomed, {}}, {ProjectTime{3.5}, NormalizedRect::unit, {}}});
    Clip theme = sampleClip("Theme", 0, 0, 9, 1, 2);
    // The speed changes twice along the clip, from 1 up to 3 and down to 0.5, so the ramp is in
    // the picture as well.
    theme.speedRamp = KeyframeTrack<double>({{ProjectTime{0}, 1, {}}, {ProjectTime{4}, 3, {}}, {ProjectTime{9}, 0.5, {}}});
    open({intro, sampleClip("Voice", 1, 0, 5, 1, 1), theme, sampleClip("Logo", 5, 0, 2, 1, 3)}, rows);
    editor.setSelectedClipID(intro.id);
    editor.setPlayheadTime(2.25);
    timeline.resize(1000, 300);
    timeline.show();
    saveScreenshot(timeline, "timeline.png");
    EXPECT_EQ(timeline.headerColumn()->rows().size(), 4u);
}

// Builds media on disk, waits until the cache has worked through it, and then compares the content
// drawn with and without the cache.
TEST_F(TimelineWidgetTest, BarsDrawTheirCachedFilmstripAndWaveform)
{
    // The next bundle's folder, with real media in it before it opens.
    const std::filesystem::path folder = dir.path() / ("Timeline" + std::to_string(bundles + 1) + ".velnorscreen");
    // Made ahead of open(), so the files are there when the cache first asks for them.
    std::filesystem::create_directories(folder / "media");
    ASSERT_TRUE(makeColorMovie((folder / "media/screen.mp4").string(), {"red", "orange", "yellow", "lime", "cyan", "blue"},
                                "320x180", 0.5));
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "aevalsrc=sin(2*PI*220*t)*abs(sin(PI*t)):s=48000:d=3", "-c:a", "aac",
                           (folder / "media/voice.m4a").string()}));
    // Takes the clip by value and returns the changed copy, so the sample clip can be made in
    // place.
    auto withMedia = [](Clip clip, const char* video, const char* audio) {
        clip.sourceVideoPath = video;
        clip.sourceAudioPath = audio;
        return clip;
    };
    const Clip screen = withMedia(sampleClip("Screen", 0, 0, 3), "media/screen.mp4", "media/voice.m4a");
    const Clip retake = withMedia(sampleClip("Retake", 3.5, 0, 3), "media/screen.mp4", "media/voice.m4a");
    const Clip voice = withMedia(sampleClip("Voice", 0.5, 0, 3, 1, 1), "", "media/voice.m4a");
    open({screen, retake, voice});
    // Confirms that the folder filled above is the one open() chose; otherwise the media would be
    // missing.
    ASSERT_EQ(state.currentBundle()->folder(), folder);
    editor.setSelectedClipID(screen.id);
    showTimeline();

    ClipMediaCache& cache = *timeline.mediaCache();
    // Set up before the waiting starts, so a signal sent in between is not lost.
    QSignalSpy settled(&cache, &ClipMediaCache::settled);
    for (const Clip& clip : {screen, retake, voice}) {
        // The signal does not say here which clip has settled, so each clip is asked again after
        // every one.
        while (cache.isBusy(clip.id))
            ASSERT_TRUE(settled.wait(60000));
    }
    ASSERT_NE(cache.media(screen.id), nullptr);
    EXPECT_EQ(cache.media(screen.id)->thumbnails.size(), 3u) << "240 points: three frames";
    EXPECT_TRUE(cache.media(screen.id)->waveform);
    ASSERT_NE(cache.media(voice.id), nullptr);
    EXPECT_TRUE(cache.media(voice.id)->thumbnails.empty());
    EXPECT_TRUE(cache.media(voice.id)->waveform);

    // The same content drawn with and without the cache: the frames fill the top of the video
    // bar (the first frame is red), the waveform the sound bar.
    const TimelineScene scene = content().scene();
    const QRectF screenBar = TimelineGeometry::clipBarRect(scene.project->timeline.clips[0], scene.tracks, scene.pixelsPerSecond);
    const QRectF voiceBar = TimelineGeometry::clipBarRect(scene.project->timeline.clips[2], scene.tracks, scene.pixelsPerSecond);
    const QImage drawn = content().grab().toImage();
    // The scene stays the same and only the cache is taken away, so any difference between the two
    // grabs comes from the media.
    content().setMediaCache(nullptr);
    const QImage plain = content().grab().toImage();
    // Put back, as the pictures below show the bars with their media.
    content().setMediaCache(&cache);
    // 40 pixels in is the middle of the first of three frames, each 80 wide, and three tenths down
    // is in the part the frames fill.
    const QPoint inFirstFrame = (screenBar.topLeft() + QPointF(40, 0.3 * screenBar.height())).toPoint();
    const QColor frame = drawn.pixelColor(inFirstFrame);
    EXPECT_GT(frame.red(), frame.green() + 40);
    EXPECT_GT(frame.red(), frame.blue() + 40);
    EXPECT_NE(frame, plain.pixelColor(inFirstFrame));
    int changed = 0;
    // Walks along the middle of the sound bar, clear of both its ends, and counts the pixels that
    // the waveform changed.
    for (int x = static_cast<int>(voiceBar.left()) + 30; x < static_cast<int>(voiceBar.right()) - 10; ++x)
        changed += drawn.pixelColor(x, static_cast<int>(voiceBar.center().y())) != plain.pixelColor(x, static_cast<int>(voiceBar.center().y()));
    EXPECT_GT(changed, 0) << "the waveform across the sound bar";
    saveScreenshot(timeline, "timeline-media.png");

    // A drag and a trim over bars with their media.
    const QPoint retakeMiddle = TimelineGeometry::clipBarRect(scene.project->timeline.clips[1], scene.tracks, scene.pixelsPerSecond)
                                    .center()
                                    .toPoint();
    QTest::mousePress(&content(), Qt::LeftButton, {}, retakeMiddle);
    // The clip is held in the air for the picture and released only afterwards.
    QTest::mouseMove(&content(), retakeMiddle + QPoint(25, 0));
    QTest::mouseMove(&content(), retakeMiddle + QPoint(50, 0));
    EXPECT_EQ(content().draggingClipID(), std::optional<Uuid>(retake.id));
    saveScreenshot(timeline, "timeline-media-dragging.png");
    QTest::mouseRelease(&content(), Qt::LeftButton, {}, retakeMiddle + QPoint(50, 0));
    EXPECT_EQ(state.undoStack().undoText(), "Move Clip");

    // 3 pixels inside the right edge, on the end handle. "Screen" has not moved, so its bar from
    // before the drag still holds.
    const QPoint endHandle(static_cast<int>(screenBar.right()) - 3, static_cast<int>(screenBar.center().y()));
    QTest::mousePress(&content(), Qt::LeftButton, {}, endHandle);
    QTest::mouseMove(&content(), endHandle - QPoint(20, 0));
    QTest::mouseMove(&content(), endHandle - QPoint(40, 0));
    EXPECT_EQ(content().trimmingClipID(), std::optional<Uuid>(screen.id));
    saveScreenshot(timeline, "timeline-media-trimming.png");
    QTest::mouseRelease(&content(), Qt::LeftButton, {}, endHandle - QPoint(40, 0));
    EXPECT_EQ(state.undoStack().undoText(), "Trim Clip End");
    // The trimmed bar needs pictures for a new width; until they are ready the three old ones have
    // to stay, or the bar would turn blank.
    EXPECT_EQ(cache.media(screen.id)->thumbnails.size(), 3u) << "the pictures stay while the new width is made";
}

// Shows a bar far wider than the window and checks which columns of its waveform image are filled
// before and after a scroll.
TEST_F(TimelineWidgetTest, ScrollingALongSoundsBarMakesTheWaveformOfThePartThatComesOnScreen)
{
    const std::filesystem::path folder = dir.path() / ("Timeline" + std::to_string(bundles + 1) + ".velnorscreen");
    std::filesystem::create_directories(folder / "media");
    // Loud at 0.5 s and at 2.5 s, silent at each whole second.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "aevalsrc=sin(2*PI*220*t)*abs(sin(PI*t)):s=48000:d=3", "-c:a", "aac",
                           (folder / "media/voice.m4a").string()}));
    Clip voice = sampleClip("Voice", 0, 0, 3, 1, 1);
    voice.sourceVideoPath.clear();
    voice.sourceAudioPath = "media/voice.m4a";
    // Its limit is lowered before the project opens, so the first request already obeys it.
    ClipMediaCache& cache = *timeline.mediaCache();
    // Sounds over a second count as long here, so only what is on screen is made.
    cache.setWholeWaveformLimit(std::chrono::seconds(1));
    QSignalSpy settled(&cache, &ClipMediaCache::settled);
    const auto settle = [&] {
        // A scroll asks after the settle delay: the request comes first, then its run.
        while (cache.isBusy(voice.id))
            ASSERT_TRUE(settled.wait(60000));
    };
    // Set before open(), so no waveform is asked for at the starting scale.
    content().setPixelsPerSecond(2000);   // a bar of 6000 points, far wider than the 900 shown
    open({voice});
    showTimeline();
    settle();
    // Tells whether the waveform has been made at a time: its image stands for all 3 s, so 2.5 s
    // is the column five sixths along, and a part not yet made has no opaque pixel there.
    const auto drawnAt = [&](double seconds) {
        const ClipMedia* media = cache.media(voice.id);
        if (media == nullptr || !media->waveform)
            return false;
        const int x = static_cast<int>(seconds / 3 * media->waveform->width());
        // One pixel that is not fully transparent is enough. The times asked about avoid whole
        // seconds, where the sound is silent and an empty column would prove nothing.
        for (int y = 0; y < media->waveform->height(); ++y)
            if (qAlpha(media->waveform->pixel(x, y)) > 0)
                return true;
        return false;
    };
    EXPECT_TRUE(drawnAt(0.25)) << "the start, on screen";
    // Second 2.5 lies at x 5000, far to the right of what the window shows.
    EXPECT_FALSE(drawnAt(2.5)) << "the end, off screen, is not made ahead";

    QScrollBar& across = *timeline.clipArea()->horizontalScrollBar();
    // Puts x 4600 at the left edge, so second 2.5 comes to stand 400 pixels into the view.
    across.setValue(static_cast<int>(TimelineGeometry::xForTime(2.3, 2000)));   // 2.5 s in view
    // The request follows the scroll after a delay. Without this wait settle() would find the
    // cache idle and return before the work had begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.isBusy(voice.id); }));
    settle();
    EXPECT_TRUE(drawnAt(2.5)) << "the end, scrolled into view";
    // The newly made part has to be added to the image, not put in place of what was there.
    EXPECT_TRUE(drawnAt(0.25)) << "the start is kept";
}

} // namespace
