/*
 * Exercises the inspector's host view: its tab strip, its empty state, the panel it shows for the
 * selected clip, and the way a panel's change reaches the project. Tests act through a tab button,
 * the editor's selection or view.update, then read the result back from the view, the stored
 * project, the file on disk or the undo stack. The view, editor, state and bundle all come from
 * InspectorFixture. Signal spies are created after the project is opened, so that opening it is
 * not counted among the changes.
 */
#include "InspectorFixture.h"

#include "UI/Design/Symbols.h"
#include "UI/Inspector/InspectorTabStrip.h"
#include "UI/Localization/LocalizedText.h"

#include <QAbstractButton>
#include <QTest>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Protected inheritance gives the test bodies the fixture's members directly, while a free helper
// such as inClearView has to be handed the view.
class InspectorHostTest : public ::testing::Test, protected InspectorFixture {};

// The table lists the tabs in strip order, so its index doubles as the expected position. Adding,
// removing or moving a tab means changing the table at the same place.
TEST(InspectorTabs, RawValuesSymbolsAndLabels)
{
    struct TabCase {
        InspectorTab tab;
        const char* raw;
        const char* symbol;
    };
    const TabCase cases[] = {
        {InspectorTab::background, "Background", "paintpalette"},
        {InspectorTab::frame, "Frame", "square.dashed"},
        {InspectorTab::cursor, "Cursor", "cursorarrow.click"},
        {InspectorTab::zoom, "Zoom", "plus.magnifyingglass"},
        {InspectorTab::camera, "Camera", "camera"},
        {InspectorTab::color, "Color", "paintbrush"},
        {InspectorTab::transition, "Transition", "arrow.triangle.2.circlepath"},
        {InspectorTab::text, "Text", "textformat"},
        {InspectorTab::captions, "Captions", "captions.bubble"},
        {InspectorTab::perspective, "Perspective", "cube.transparent"},
        {InspectorTab::speed, "Speed", "gauge.with.needle"},
        {InspectorTab::keyframes, "Keyframes", "diamond"},
        {InspectorTab::stickers, "Stickers", "photo.on.rectangle"},
        {InspectorTab::audio, "Audio", "waveform"},
    };
    // Has to stop the test on a mismatch, because the loop below uses the table's index on
    // allCases as well and could read past its end.
    ASSERT_EQ(std::size(cases), allCases<InspectorTab>().size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TabCase& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allCases<InspectorTab>()[i], c.tab) << "strip order";
        EXPECT_EQ(rawValue(c.tab), c.raw);
        // Together with the line above this makes a round trip: tab to raw text and back to the
        // same tab.
        EXPECT_EQ(inspectorTabFromRaw(c.raw), c.tab);
        EXPECT_EQ(icon(c.tab), c.symbol);
        EXPECT_TRUE(Symbols::path(icon(c.tab))) << "the symbol table draws it";
        EXPECT_FALSE(localizedLabel(c.tab).isEmpty());
        // A label equal to its own key counts as a missing translation, which the check for an
        // empty label alone would let through.
        EXPECT_NE(localizedLabel(c.tab).toStdString(), labelKey(c.tab)) << "the catalogue has a text";
    }
    // The lookup is exact. "audio" differs from the accepted "Audio" only in its first letter, and
    // a single space before or after a name is enough to give no tab.
    for (const char* unknown : {"audio", "AUDIO", "", " Audio", "Stickers "})
        EXPECT_FALSE(inspectorTabFromRaw(unknown)) << unknown;
    EXPECT_EQ(localizedLabel(InspectorTab::stickers), QStringLiteral("Stickers"));
    EXPECT_EQ(localizedLabel(InspectorTab::speed), QStringLiteral("Speed"));
    EXPECT_EQ(localizedLabel(InspectorTab::keyframes), QStringLiteral("Keyframes"));
}

TEST_F(InspectorHostTest, WithoutAProjectTheStripAndTheEmptyStateShowAndTabsCanBeChosen)
{
    EXPECT_EQ(view.selectedTab(), InspectorTab::background);
    EXPECT_TRUE(view.tabButton(InspectorTab::background)->isChecked());
    EXPECT_TRUE(view.emptyState()->isVisible());
    EXPECT_EQ(view.panel(), nullptr);
    screenshot(view, "inspector-empty.png");

    for (const InspectorTab tab : allCases<InspectorTab>()) {
        QAbstractButton* button = view.tabButton(tab);
        SCOPED_TRACE(button->text().toStdString());
        // The fixed width is what makes the strip overflow: 14 tabs of 52 come to at least 728
        // pixels, which the scrolling tests below depend on.
        EXPECT_EQ(button->width(), 52);
        EXPECT_EQ(button->toolTip(), localizedLabel(tab));
        EXPECT_EQ(button->accessibleName(), localizedLabel(tab));
        EXPECT_EQ(button->accessibleDescription(), localizedText("inspector.tab.a11y.hint"));
    }
    // The choice is kept by the view itself and needs no clip: the checked button moves from
    // Background to Audio while the empty state stays.
    chooseTab(InspectorTab::audio);
    EXPECT_EQ(view.selectedTab(), InspectorTab::audio);
    EXPECT_TRUE(view.tabButton(InspectorTab::audio)->isChecked());
    EXPECT_FALSE(view.tabButton(InspectorTab::background)->isChecked());
    EXPECT_TRUE(view.emptyState()->isVisible());

    // An update with nothing open does nothing.
    bool ran = false;
    // The flag is set inside the mutation, so it shows whether the callback was called at all and
    // not merely whether something was stored.
    view.update([&](Clip&) { ran = true; });
    EXPECT_FALSE(ran);
}

TEST_F(InspectorHostTest, TheStripScrollsSidewaysUnderTheWheelAndStaysWhileTheContentScrolls)
{
    QScrollArea* strip = view.tabStrip();
    QScrollBar* sideways = strip->horizontalScrollBar();
    EXPECT_GT(sideways->maximum(), 0) << "14 tabs of 52 are wider than the column";
    EXPECT_FALSE(strip->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(strip->verticalScrollBar()->isVisible());
    const QPoint inside = strip->viewport()->rect().center();
    // The wheel is turned purely vertically: the pixel delta is empty and the angle delta is -240,
    // two notches of 120. The strip must turn that into a sideways movement.
    QWheelEvent down(inside, strip->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so the scroll bar can be read on the next
    // line without waiting.
    QApplication::sendEvent(strip->viewport(), &down);
    EXPECT_GT(sideways->value(), 0);
    // Measured in the view's coordinates before the content is scrolled to its end. The same value
    // afterwards means the strip is not part of the scrolled content.
    const int stripTop = strip->mapTo(&view, QPoint()).y();
    view.contentArea()->verticalScrollBar()->setValue(view.contentArea()->verticalScrollBar()->maximum());
    EXPECT_EQ(strip->mapTo(&view, QPoint()).y(), stripTop);
}

// A tab lies whole in the strip's view and under neither shown faded edge.
bool inClearView(InspectorView& view, InspectorTab tab)
{
    InspectorTabStrip* strip = view.tabStrip();
    // Starts from the whole viewport and cuts away the part under each arrow, but only for an
    // arrow that is visible, since a hidden one covers nothing.
    QRect clear = strip->viewport()->rect();
    // QRect's right() is the last column inside the rectangle, hence the + 1: a button from 0 with
    // width 24 ends at 23, and the clear part begins at 24. The forward arrow is the mirror image,
    // with - 1.
    if (strip->scrollBackButton()->isVisible())
        clear.setLeft(strip->scrollBackButton()->geometry().right() + 1);
    if (strip->scrollForwardButton()->isVisible())
        clear.setRight(strip->scrollForwardButton()->geometry().left() - 1);
    QAbstractButton* button = view.tabButton(tab);
    // The tab's rectangle is moved into viewport coordinates first, because its own position
    // shifts with the scrolling. contains() asks for the whole rectangle, so a tab cut by one
    // pixel counts as not in view.
    return clear.contains(QRect(button->mapTo(strip->viewport(), QPoint()), button->size()));
}

TEST_F(InspectorHostTest, TheStripsArrowsReachTheFourteenthTabAndBack)
{
    InspectorTabStrip* strip = view.tabStrip();
    QAbstractButton* back = strip->scrollBackButton();
    QAbstractButton* forward = strip->scrollForwardButton();
    EXPECT_FALSE(back->isVisible()) << "nothing to see on the left";
    // The loop below clicks this button for as long as it is visible, so without it there would be
    // nothing to test.
    ASSERT_TRUE(forward->isVisible());
    EXPECT_FALSE(forward->accessibleName().isEmpty());
    EXPECT_FALSE(inClearView(view, InspectorTab::audio));
    EXPECT_TRUE(inClearView(view, InspectorTab::background));
    screenshot(view, "inspector-strip-start.png");

    int clicks = 0;
    // The arrow hides itself at the end of the strip, which ends the loop. The limit of 14, one
    // click per tab, keeps the test from hanging if it stays visible.
    while (forward->isVisible() && clicks < 14) {
        QTest::mouseClick(forward, Qt::LeftButton);
        ++clicks;
    }
    EXPECT_FALSE(forward->isVisible()) << "the end is reached";
    EXPECT_LE(clicks, 3) << "a page a click, not a tab";
    EXPECT_EQ(strip->horizontalScrollBar()->value(), strip->horizontalScrollBar()->maximum());
    EXPECT_TRUE(back->isVisible());
    EXPECT_TRUE(inClearView(view, InspectorTab::audio));
    EXPECT_FALSE(inClearView(view, InspectorTab::background));
    screenshot(view, "inspector-strip-end.png");
    chooseTab(InspectorTab::audio);
    EXPECT_EQ(view.selectedTab(), InspectorTab::audio);

    // The counter runs on from the first loop, so the limit is 28 in total: after 3 clicks
    // forward, 25 are left for the way back.
    while (back->isVisible() && clicks < 28) {
        QTest::mouseClick(back, Qt::LeftButton);
        ++clicks;
    }
    EXPECT_FALSE(back->isVisible());
    EXPECT_EQ(strip->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(inClearView(view, InspectorTab::background));
}

TEST_F(InspectorHostTest, TheChosenTabIsScrolledIntoView)
{
    // The order jumps back and forth between the 13th, 2nd, 14th, 7th, 1st and 12th tab, so the
    // strip has to scroll both ways and reach both ends.
    for (const InspectorTab tab : {InspectorTab::stickers, InspectorTab::frame, InspectorTab::audio, InspectorTab::transition,
                                   InspectorTab::background, InspectorTab::keyframes}) {
        SCOPED_TRACE(rawValue(tab));
        // Set by code and not by a click, so the scrolling must follow the selection and not the
        // mouse.
        view.setSelectedTab(tab);
        EXPECT_TRUE(inClearView(view, tab));
    }
    // A tab half under the right edge, clicked, comes out whole.
    view.setSelectedTab(InspectorTab::background);
    const auto tabs = allCases<InspectorTab>();
    // With Background selected the strip is back at its start. The first tab that is not clear,
    // yet has its left edge inside the viewport, is the one cut by the right edge or covered by
    // the forward arrow.
    const auto partly = std::find_if(tabs.begin(), tabs.end(), [&](InspectorTab tab) {
        const QRect shown(view.tabButton(tab)->mapTo(view.tabStrip()->viewport(), QPoint()), view.tabButton(tab)->size());
        return !inClearView(view, tab) && shown.left() < view.tabStrip()->viewport()->width();
    });
    // Must stop the test here, since the iterator is dereferenced next.
    ASSERT_NE(partly, tabs.end());
    chooseTab(*partly);
    EXPECT_TRUE(inClearView(view, *partly));
    // And the strip keeps it in view when the column is made narrower.
    view.setFixedWidth(240);
    // Layout requests are queued by Qt. Delivering them now puts the narrower layout in place
    // before the tab's position is measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_TRUE(inClearView(view, *partly));
}

TEST_F(InspectorHostTest, ATabChosenBeforeAClipIsSelectedShowsItsPanelOnceOneIs)
{
    // No clip is open yet, so this only records the choice; opening the clip then has to build the
    // Audio panel without another click.
    chooseTab(InspectorTab::audio);
    openOneClip();
    EXPECT_FALSE(view.emptyState()->isVisible());
    ASSERT_NE(view.panel(), nullptr);
    EXPECT_EQ(view.panel()->objectName(), QStringLiteral("AudioInspector"));
    EXPECT_TRUE(view.panel()->isVisible());
}

// A newly selected clip shows its own panel at once, laid out for it: the Audio tab of a
// sound clip gives way to a recording's, and back, with no turn of the event loop between.
TEST_F(InspectorHostTest, TheShownPanelFollowsTheSelectionAtOnce)
{
    Clip music = sampleClip("music", 0, 0, 8, 1, 1);
    // With no video path and an audio path set, the clip counts as a sound clip, whose Audio tab
    // has a Volume row and no Microphone row.
    music.sourceVideoPath.clear();
    music.sourceAudioPath = "media/music.wav";
    const Clip recording = sampleClip("recording", 0, 0, 5);
    // Opening selects the first clip in the list, so the sound clip's panel is the one expected
    // first.
    openClips({music, recording});
    chooseTab(InspectorTab::audio);
    const QString volume = localizedText("inspector.audio.volume");
    const QString microphone = localizedText("inspector.audio.microphone");
    ASSERT_NE(row(volume), nullptr);
    EXPECT_EQ(row(microphone), nullptr);

    // The rows are looked up right after the selection changes, with no events processed in
    // between. A panel replaced or laid out later would fail here.
    editor.setSelectedClipID(recording.id);
    EXPECT_EQ(row(volume), nullptr) << "the sound clip's panel is gone";
    ASSERT_NE(row(microphone), nullptr);
    EXPECT_TRUE(row(microphone)->isVisible());
    EXPECT_EQ(view.selectedTab(), InspectorTab::audio);

    editor.setSelectedClipID(music.id);
    EXPECT_NE(row(volume), nullptr);
    EXPECT_EQ(row(microphone), nullptr);
}

TEST_F(InspectorHostTest, ARemovedClipGivesTheEmptyStateAndTheTabStays)
{
    const Clip kept = sampleClip("kept", 10, 0, 5);
    openClips({sampleClip("removed", 0, 0, 5), kept});
    chooseTab(InspectorTab::keyframes);
    EXPECT_FALSE(view.emptyState()->isVisible());
    const Uuid removed = *editor.selectedClipID();
    // The clip is deleted through the session and not through the view, so the view has to notice
    // by itself that its selected clip has gone.
    ASSERT_TRUE(state.session().edit("Delete Clip", [&](Project& p) { p.timeline.remove(removed); }));
    EXPECT_TRUE(view.emptyState()->isVisible());
    EXPECT_EQ(view.selectedTab(), InspectorTab::keyframes);
    // Created after the deletion, so that the deletion's own change is not counted.
    QSignalSpy changes(&bundle(), &ProjectBundle::projectDidChange);
    view.update([](Clip& clip) { clip.name = "never"; });
    EXPECT_EQ(changes.count(), 0) << "an update without the clip writes nothing";
    // The removal moved the kept clip up to index 0; its unchanged name shows that the update did
    // not fall through to another clip.
    EXPECT_EQ(storedClip(0).name, "kept");

    editor.setSelectedClipID(kept.id);
    EXPECT_FALSE(view.emptyState()->isVisible());
    EXPECT_EQ(view.selectedTab(), InspectorTab::keyframes);
    ASSERT_TRUE(view.currentClip());
    EXPECT_EQ(view.currentClip()->name, "kept");
}

TEST_F(InspectorHostTest, TwoClipsWithOneIdTheFirstIsReadAndWritten)
{
    Clip first = sampleClip("first", 0, 0, 5);
    // A copy keeps the id. Only the name and the corner radius tell the two clips apart.
    Clip second = first;
    second.name = "second";
    second.frame.cornerRadius = 3;
    openClips({first, second});
    ASSERT_TRUE(view.currentClip());
    EXPECT_EQ(view.currentClip()->name, "first");
    view.update([](Clip& clip) { clip.frame.cornerRadius = 30; });
    EXPECT_EQ(storedClip(0).frame.cornerRadius, 30);
    // Compares the whole second clip, so a write that reached both clips with this id would show.
    EXPECT_EQ(storedClip(1), second);
    EXPECT_EQ(state.undoStack().count(), 1) << "the host's change is one undo step";
}

// A panel's change that a locked row refuses (a new speed) writes nothing and is told; a
// look is written as ever.
TEST_F(InspectorHostTest, ALockedRowRefusesANewSpeedAndSaysWhy)
{
    openOneClip();
    // Locks the track directly on the bundle and not through the session, so the lock adds no undo
    // step and the count of 0 below stays meaningful.
    bundle().update([](Project& p) { p.timeline.tracks[0].locked = true; });
    // Taken after locking, so the lock itself is no difference in the later comparison.
    const Project before = project();
    QSignalSpy refused(&view, &InspectorView::editRefused);
    view.update([](Clip& clip) { clip.speed = 2; });
    // Stops the test if no refusal arrived, because its first argument is read next.
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString(),
              QStringLiteral("The track \"Video 1\" is locked. Unlock it to move, trim, split or delete its clips."));
    EXPECT_EQ(project(), before);
    EXPECT_EQ(state.undoStack().count(), 0);
    view.update([](Clip& clip) { clip.frame.cornerRadius = 30; });
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(storedClip(0).frame.cornerRadius, 30);
}

TEST_F(InspectorHostTest, AMutationThatChangesNothingStillWritesAndSaves)
{
    openOneClip();
    const Project before = project();
    // With the file gone, finding it again after the update proves that this update saved it.
    std::filesystem::remove(bundle().projectJSONPath());
    QSignalSpy changes(&bundle(), &ProjectBundle::projectDidChange);
    view.update([](Clip&) {});
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(project(), before);
    EXPECT_TRUE(std::filesystem::exists(bundle().projectJSONPath())) << "the first change since opening saves at once";
    EXPECT_EQ(projectOnDisk(), before);
}

TEST_F(InspectorHostTest, TwoUpdatesInOneSecondAreBothInMemoryAndTheSecondIsWrittenByTheTimer)
{
    openOneClip();
    // The first update is saved at once and the second comes too soon after it, so memory holds
    // both while the file holds only the padding.
    view.update([](Clip& clip) { clip.frame.paddingFraction = 0.1; });
    view.update([](Clip& clip) { clip.frame.cornerRadius = 30; });
    EXPECT_EQ(storedClip().frame.paddingFraction, 0.1);
    EXPECT_EQ(storedClip().frame.cornerRadius, 30);
    const Clip written = projectOnDisk().timeline.clips.at(0);
    EXPECT_EQ(written.frame.paddingFraction, 0.1) << "written at once";
    EXPECT_EQ(written.frame.cornerRadius, FrameStyle::standard().cornerRadius) << "the second waits for the timer";
    EXPECT_TRUE(bundle().isSavePending());

    // The timer's save stamps the project quietly: observers hear of nothing new.
    QSignalSpy changes(&bundle(), &ProjectBundle::projectDidChange);
    // qWaitFor keeps the event loop running, which the save timer needs in order to fire. It gives
    // up after 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !bundle().isSavePending(); }, 10000));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(projectOnDisk().timeline.clips.at(0).frame.cornerRadius, 30);
}

TEST_F(InspectorHostTest, ShowingAndRefreshingWriteNothing)
{
    openOneClip();
    QSignalSpy changes(&bundle(), &ProjectBundle::projectDidChange);
    // Goes through every tab with a clip open, so a panel that stored a value merely while filling
    // its controls would be caught.
    for (const InspectorTab tab : allCases<InspectorTab>())
        chooseTab(tab);
    editor.setSelectedClipID(std::nullopt);
    editor.setSelectedClipID(storedClip().id);
    // Sets the project to its own present content: it is announced as a change, which explains the
    // count of 1, yet leaves no save pending and no undo step.
    bundle().setProject(project());   // a change from elsewhere refreshes the shown panel
    EXPECT_EQ(changes.count(), 1) << "only the outside change";
    EXPECT_FALSE(bundle().isSavePending());
    EXPECT_EQ(state.undoStack().count(), 0);
}

} // namespace
