/*
 * Drives the text tab of the inspector: adding overlays from presets, deleting them, and editing
 * their words in a line edit. Tests open a one-clip project, find the visible buttons by their
 * localized labels, click them and read the overlays back from the stored clip. Two time axes meet
 * here: an overlay's range is in seconds of the recording, the playhead in seconds of the
 * timeline, and the clip's start, in point and speed convert between them. Rendered frames confirm
 * that an added overlay can be seen at the playhead.
 */
#include "InspectorFixture.h"
#include "OverlayFrame.h"

#include "Document/NewTextOverlay.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Inspector/TextOverlayInspector.h"
#include "UI/Localization/LocalizedText.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <limits>

namespace {

class TextOverlayInspectorTest : public ::testing::Test, protected InspectorFixture {
protected:
    // The length is in seconds of the recording, so at speed 2 the clip lasts half as long on the
    // timeline. The overlays are put into the clip before it is opened, so they add no undo step.
    void openWith(double seconds, double speed, std::vector<TextOverlay> overlays = {})
    {
        Clip clip = sampleClip("one", 0, 0, seconds, speed);
        clip.textOverlays = std::move(overlays);
        state.setCurrentBundle(nullptr);
        openClips({clip});
        chooseTab(InspectorTab::text);
        ASSERT_NE(view.panel(), nullptr);
    }
    // Returns null when no visible button has the label, which the tests also use to show that a
    // button is not offered. The visibility check matters because findChildren returns hidden
    // widgets too.
    QPushButton* button(const char* labelKey) const
    {
        for (QPushButton* found : shownPanel().findChildren<QPushButton*>()) {
            if (found->text() == localizedText(labelKey) && found->isVisible())
                return found;
        }
        return nullptr;
    }
    // These buttons are recognised by their accessible name. The tests take the order found as the
    // order of the rows: the first button deletes the first overlay.
    std::vector<QToolButton*> deleteButtons() const
    {
        std::vector<QToolButton*> shown;
        for (QToolButton* found : shownPanel().findChildren<QToolButton*>()) {
            if (found->accessibleName() == localizedText("inspector.text.delete") && found->isVisible())
                shown.push_back(found);
        }
        return shown;
    }
};

// TimeRange holds a start and a duration, so this one runs from 12.5 s to 15.5 s. The fade-in is
// not passed in; newTextOverlay sets it.
TEST(NewTextOverlay, ShownOverTheGivenRangeAndFadingIn)
{
    const TextOverlay added =
        newTextOverlay(TimeRange{{12.5}, {3}}, "Hello", TextStyle::caption(), TextOverlay::Position::bottomCenter);
    EXPECT_EQ(added.timeRange, (TimeRange{{12.5}, {3}}));
    EXPECT_EQ(added.text, "Hello");
    EXPECT_EQ(added.style, TextStyle::caption());
    EXPECT_EQ(added.position, TextOverlay::Position::bottomCenter);
    EXPECT_EQ(added.animation, TextOverlay::Animation::fadeIn);
}

// The overlay lies inside what the clip shows of its recording, centred on its middle, and
// lasts three seconds of the video (all of a shorter clip).
TEST_F(TextOverlayInspectorTest, PresetsCentreThreeSecondsOnWhatTheClipShows)
{
    // Each clip starts at 4 s on the timeline. Centring is what a playhead outside the clip leads
    // to, as the playhead test further down shows, so these cases rely on the playhead not
    // standing within the clip.
    struct Case {
        const char* name;
        double in;
        double out;
        double speed;
        TimeRange expected;   // on the recording's axis
    };
    // Three seconds of video are 3 * speed seconds of recording, limited to what the clip shows.
    // At speed 2 that is 6 s, centred in 0 to 10 at (10 - 6) / 2 = 2. At speed 0.5 it is 1.5 s,
    // and in 20 to 24 it starts at 20 + (4 - 1.5) / 2 = 21.25.
    const Case cases[] = {
        {"10 s at speed 1", 0, 10, 1, {{3.5}, {3}}},
        {"10 s at speed 2", 0, 10, 2, {{2}, {6}}},
        {"the right half after a split", 20, 40, 1, {{28.5}, {3}}},
        {"a right half at speed 2", 20, 40, 2, {{27}, {6}}},
        {"a right half at half speed", 20, 24, 0.5, {{21.25}, {1.5}}},   // 8 s of video
        {"3 s", 5, 8, 1, {{5}, {3}}},
        {"2 s: all of it", 5, 7, 1, {{5}, {2}}},
        // A project file's speed of 0 is read as the slowest every door keeps.
        {"speed 0 is read as 0.1", 0, 10, 0, {{4.85}, {0.3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = sampleClip("one", 4, c.in, c.out, c.speed);
        state.setCurrentBundle(nullptr);
        openClips({clip});
        chooseTab(InspectorTab::text);
        QPushButton* titleCard = button("inspector.text.addTitleCard");
        ASSERT_NE(titleCard, nullptr);
        QTest::mouseClick(titleCard, Qt::LeftButton);
        ASSERT_EQ(storedClip().textOverlays.size(), 1u);
        // A reference is enough here, as nothing edits the clip before the case ends.
        const TextOverlay& added = storedClip().textOverlays.front();
        EXPECT_NEAR(added.timeRange.start.seconds, c.expected.start.seconds, 1e-9);
        EXPECT_NEAR(added.timeRange.duration.seconds, c.expected.duration.seconds, 1e-9);
        EXPECT_GE(added.timeRange.start.seconds, c.in);
        // The end is the sum of start and duration, so it gets a small allowance for rounding.
        EXPECT_LE(added.timeRange.end().seconds, c.out + 1e-9);
        EXPECT_EQ(added.text, localizedText("inspector.text.titleCard.default").toStdString());
        EXPECT_EQ(added.style, TextStyle::titleCard());
        EXPECT_EQ(added.position, TextOverlay::Position::middleCenter);
        EXPECT_TRUE(everyStepNamed("Text")) << "each change is a step of the tab";
    }
}

// The tab has two states that exclude each other: without overlays it offers the presets, and with
// at least one it shows a row for each and a single add button.
TEST_F(TextOverlayInspectorTest, TheEmptyStateOffersPresetsAndTheListOffersOneAddButton)
{
    openWith(10, 1);
    for (const char* preset : {"inspector.text.addTitleCard", "inspector.text.addLowerThird", "inspector.text.addCaption"})
        EXPECT_NE(button(preset), nullptr) << preset;
    EXPECT_EQ(button("inspector.text.addOverlay"), nullptr);

    QTest::mouseClick(button("inspector.text.addLowerThird"), Qt::LeftButton);
    ASSERT_EQ(storedClip().textOverlays.size(), 1u);
    EXPECT_EQ(storedClip().textOverlays[0].style, TextStyle::lowerThird());
    EXPECT_EQ(storedClip().textOverlays[0].position, TextOverlay::Position::lowerThird);
    EXPECT_EQ(deleteButtons().size(), 1u);
    EXPECT_EQ(button("inspector.text.addTitleCard"), nullptr);
    ASSERT_NE(button("inspector.text.addOverlay"), nullptr);

    // The same button twice: two overlays with their own ids.
    QTest::mouseClick(button("inspector.text.addOverlay"), Qt::LeftButton);
    // The button is looked up again for each click, as the list has changed in between.
    QTest::mouseClick(button("inspector.text.addOverlay"), Qt::LeftButton);
    ASSERT_EQ(storedClip().textOverlays.size(), 3u);
    // Both have the same default words, so the id is what tells them apart.
    EXPECT_NE(storedClip().textOverlays[1].id, storedClip().textOverlays[2].id);
    EXPECT_EQ(storedClip().textOverlays[1].text, localizedText("inspector.text.new.default").toStdString());
    EXPECT_EQ(deleteButtons().size(), 3u);
    screenshot(view, "inspector-text.png");
}

// The two overlays are equal in everything but their ids, so a deletion that matched by content
// could take the wrong one or both.
TEST_F(TextOverlayInspectorTest, DeletesGoOneRowAtATimeAndTheLastBringsBackTheEmptyState)
{
    const TextOverlay first = newTextOverlay(TimeRange{{3.5}, {3}}, "Same", TextStyle::caption(), TextOverlay::Position::bottomCenter);
    const TextOverlay second = newTextOverlay(TimeRange{{3.5}, {3}}, "Same", TextStyle::caption(), TextOverlay::Position::bottomCenter);
    openWith(10, 1, {first, second});
    ASSERT_EQ(deleteButtons().size(), 2u);
    // The first button must remove the first overlay and leave the second, which the id check
    // below confirms.
    QTest::mouseClick(deleteButtons()[0], Qt::LeftButton);
    ASSERT_EQ(storedClip().textOverlays.size(), 1u);
    EXPECT_EQ(storedClip().textOverlays[0].id, second.id);
    ASSERT_EQ(deleteButtons().size(), 1u);
    QTest::mouseClick(deleteButtons()[0], Qt::LeftButton);
    EXPECT_TRUE(storedClip().textOverlays.empty());
    EXPECT_NE(button("inspector.text.addTitleCard"), nullptr);
    EXPECT_TRUE(everyStepNamed("Text")) << "each change is a step of the tab";
}

// The label keeps the full 400 characters as its text and cuts only what it paints; 0x2026 is the
// ellipsis character. The width check makes sure that a long unbroken word does not push the row
// wider than the inspector.
TEST_F(TextOverlayInspectorTest, ALongTextStaysOnOneLineCutAtTheEnd)
{
    const std::string text(400, 'W');
    openWith(10, 1, {newTextOverlay(TimeRange{{3.5}, {3}}, text, TextStyle::caption(), TextOverlay::Position::bottomCenter)});
    std::vector<ElidedLabel*> labels;   // a class without its own meta-object: found by its C++ type
    for (QWidget* child : shownPanel().findChildren<QWidget*>()) {
        if (auto* label = dynamic_cast<ElidedLabel*>(child); label && label->isVisible())
            labels.push_back(label);
    }
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->text().toStdString(), text);
    ASSERT_EQ(labels[0]->shownLines().size(), 1);
    EXPECT_TRUE(labels[0]->shownLines()[0].endsWith(QChar(0x2026)));
    EXPECT_LE(labels[0]->width(), view.width());
}

// The preset goes where the playhead stands within the clip, faded in by then so that the
// frame there shows it, its default words selected in the words field, so that what the
// user types next becomes the overlay's text.
TEST_F(TextOverlayInspectorTest, AnOverlayIsAddedAtThePlayheadWithTheTypedWords)
{
    using Animation = TextOverlay::Animation;
    struct Case {
        const char* name;
        double speed;
        double playhead;      // timeline seconds; the clip starts at 4 and shows 20 to 30
        TimeRange expected;   // on the recording's axis
        Animation animation;
    };
    // The playhead's place in the recording is 20 + (playhead - 4) * speed, and the overlay starts
    // 0.4 s of recording before it. Playhead 6 gives 22 and a start of 21.6. Playhead 13.5 gives
    // 29.5, where 3 s would run past 30, so the start moves back to 27. Playhead 4.1 gives 20.1,
    // too close to the in point for the fade, so the overlay starts at 20 without one. The end is
    // exclusive: playhead 14 counts as outside.
    const Case cases[] = {
        {"within the clip: its fade-in over at the playhead", 1, 6, {{21.6}, {3}}, Animation::fadeIn},
        {"near its end: moved back to end with the clip", 1, 13.5, {{27}, {3}}, Animation::fadeIn},
        {"at speed 2: the fade lasts 0.2 s of the video", 2, 5, {{21.6}, {6}}, Animation::fadeIn},
        {"on the clip's first frame: no room for a fade", 1, 4, {{20}, {3}}, Animation::none},
        {"0.1 s into the clip: no fade either", 1, 4.1, {{20}, {3}}, Animation::none},
        {"before the clip: centred on what it shows", 1, 1, {{23.5}, {3}}, Animation::fadeIn},
        {"past its end: centred", 1, 14, {{23.5}, {3}}, Animation::fadeIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.setCurrentBundle(nullptr);
        openClips({sampleClip("one", 4, 20, 30, c.speed)});
        chooseTab(InspectorTab::text);
        // Has to come before the click, which takes the overlay's place from the playhead.
        editor.setPlayheadTime(c.playhead);
        QTest::mouseClick(button("inspector.text.addTitleCard"), Qt::LeftButton);
        ASSERT_EQ(storedClip().textOverlays.size(), 1u);
        const TextOverlay added = storedClip().textOverlays.front();   // a copy: the edit below replaces the clip
        EXPECT_NEAR(added.timeRange.start.seconds, c.expected.start.seconds, 1e-9);
        EXPECT_NEAR(added.timeRange.duration.seconds, c.expected.duration.seconds, 1e-9);
        EXPECT_EQ(added.animation, c.animation);
        // Outside this half-open range the clip is not under the playhead, so there is no frame of
        // it to compare.
        if (c.playhead >= 4 && c.playhead < 14) {
            // The counterexample: the same overlay with its fade starting right at the playhead is
            // still fully transparent there and draws no pixels. The stored overlay must draw more
            // than 100 in the same frame, which shows that its earlier start, or its missing fade,
            // is what makes it visible.
            Clip faded = storedClip();
            faded.textOverlays.front().animation = Animation::fadeIn;
            // Converts the playhead to the recording's axis; at speed 2 and playhead 5 this is 20
            // + 1 * 2 = 22.
            faded.textOverlays.front().timeRange.start = ProjectTime{faded.sourceIn.seconds + (c.playhead - 4) * c.speed};
            EXPECT_EQ(overlayPixelsAt(faded, c.playhead), 0) << "a fade from the playhead hides it there";
            EXPECT_GT(overlayPixelsAt(storedClip(), c.playhead), 100) << "the frame under the playhead shows it";
        }

        auto* panel = dynamic_cast<TextOverlayInspector*>(view.panel());
        ASSERT_NE(panel, nullptr);
        QLineEdit* words = panel->wordsField();
        ASSERT_TRUE(words->isVisible());
        // With the default words selected, the first typed character replaces them all.
        EXPECT_EQ(words->selectedText(), localizedText("inspector.text.titleCard.default"));
        // focusWidget() asks which child the window would give the keyboard to, so the check does
        // not depend on the test window being the active one, as hasFocus() would.
        EXPECT_EQ(words->window()->focusWidget(), words) << "typing goes to the words";
        QTest::keyClicks(words, QStringLiteral("Launch Day"));
        QTest::keyClick(words, Qt::Key_Return);
        ASSERT_EQ(storedClip().textOverlays.size(), 1u);
        EXPECT_EQ(storedClip().textOverlays[0].text, "Launch Day");
        EXPECT_EQ(storedClip().textOverlays[0].timeRange, added.timeRange);
        EXPECT_EQ(undoNames(), (std::vector<std::string>{"Text", "Text"})) << "the add and the words";
    }
}

// A row chosen by a click has its words in the field; each finished edit is one undo step,
// and emptied words are not stored.
TEST_F(TextOverlayInspectorTest, AnOverlaysWordsAreEditedOneStepPerEdit)
{
    const TextOverlay first = newTextOverlay(TimeRange{{1}, {3}}, "Title", TextStyle::titleCard(), TextOverlay::Position::middleCenter);
    const TextOverlay second = newTextOverlay(TimeRange{{4}, {3}}, "New Text", TextStyle::lowerThird(), TextOverlay::Position::lowerThird);
    openWith(10, 1, {first, second});
    auto* panel = dynamic_cast<TextOverlayInspector*>(view.panel());
    ASSERT_NE(panel, nullptr);
    // This pointer is used to the end of the test, through edits, an undo and a deletion, so the
    // panel has to keep the same field and only change its content.
    QLineEdit* words = panel->wordsField();
    EXPECT_FALSE(words->isEnabled()) << "no overlay chosen yet";
    EXPECT_EQ(words->placeholderText(), localizedText("inspector.text.words.choose"));

    // Collects the visible rows anew at each call, because edits and deletions can change the
    // list.
    const auto rows = [&] {
        std::vector<QWidget*> shown;
        for (QWidget* row : panel->findChildren<QWidget*>(QStringLiteral("TextOverlayRow"))) {
            if (row->isVisible())
                shown.push_back(row);
        }
        return shown;
    };
    // Selecting everything first makes the typed text replace the old words; Return finishes the
    // edit, which is the moment it becomes an undo step.
    const auto edit = [&](const QString& typed) {
        words->selectAll();
        QTest::keyClicks(words, typed);
        QTest::keyClick(words, Qt::Key_Return);
    };
    ASSERT_EQ(rows().size(), 2u);
    // Delivers the pending layout requests now, so the rows have their geometry before one is
    // clicked near its top left corner.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QTest::mouseClick(rows()[1], Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_EQ(panel->chosenOverlay(), second.id);
    ASSERT_TRUE(words->isVisible());
    EXPECT_EQ(words->text(), "New Text");
    EXPECT_EQ(words->window()->focusWidget(), words);

    edit(QStringLiteral("Jane Doe · Product Lead"));
    EXPECT_EQ(storedClip().textOverlays[1].text, "Jane Doe · Product Lead");
    EXPECT_EQ(storedClip().textOverlays[0].text, "Title");
    EXPECT_EQ(undoNames().size(), 1u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    screenshot(view, "inspector-text-words.png");

    // Spaces alone count as empty. The stored words stay, the field goes back to showing them, and
    // the undo stack does not grow.
    edit(QStringLiteral("   "));
    EXPECT_EQ(storedClip().textOverlays[1].text, "Jane Doe · Product Lead");
    EXPECT_EQ(words->text(), "Jane Doe · Product Lead");
    EXPECT_EQ(undoNames().size(), 1u) << "emptied words are no step";

    QTest::mouseClick(rows()[0], Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(words->text(), "Title");
    edit(QStringLiteral("Welcome"));
    EXPECT_EQ(storedClip().textOverlays[0].text, "Welcome");
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Text", "Text"}));

    // Takes back "Welcome" only; the field is showing that overlay and must follow the stored
    // text.
    state.undoStack().undo();
    EXPECT_EQ(storedClip().textOverlays[0].text, "Title");
    EXPECT_EQ(words->text(), "Title") << "the field follows the undo";

    // Deleting the chosen overlay leaves none chosen.
    QTest::mouseClick(deleteButtons()[0], Qt::LeftButton);
    // The other overlay is still in the list, yet the choice does not pass on to it: the field is
    // disabled and cleared.
    EXPECT_FALSE(panel->chosenOverlay());
    EXPECT_FALSE(words->isEnabled());
    EXPECT_TRUE(words->text().isEmpty());
}

} // namespace
