/*
 * Checks the live settings sheet and the port text parsing behind it. Tests open the sheet from
 * the live screen, work its widgets by object name or title, close it with save or cancel, and
 * then read the live state, the cursor switcher or the stored settings. Two kinds of setting
 * behave differently: connection fields, scene mappings and ignored displays are copies that reach
 * the state only on save, while the switches and steppers for cursor switching act at once and
 * survive a cancel. The sheet goes away when closed, so its widgets have to be looked up again
 * after each opening.
 */
#include "UI/Live/LiveScreenFixture.h"

#include "UI/Live/LiveSettingsView.h"
#include "UI/Live/PortText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <limits>

namespace {

using ConnectionState = LiveState::ConnectionState;
using Mappings = std::map<std::string, std::string>;

// Covers two steps: reading a whole signed 64-bit number from the text, then accepting it as a
// port only from 1 to 65535. "65536" passes the first and fails the second.
TEST(PortText, OnlyWholeSignedDecimalsWithinThePortRange)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> integer;
        bool port;
    };
    // Leading zeros do not mean octal, so "004455" is 4455. The smallest and largest 64-bit values
    // still parse, but one past the largest gives no value instead of wrapping around. Spaces, a
    // lone sign, a hex prefix and full-width digits are refused, so nothing is trimmed or
    // converted first.
    const Case cases[] = {
        {"4455", 4455, true},
        {"+4455", 4455, true},
        {"1", 1, true},
        {"65535", 65535, true},
        {"004455", 4455, true},
        {"0", 0, false},
        {"65536", 65536, false},
        {"-1", -1, false},
        {"+0", 0, false},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), false},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), false},
        {"9223372036854775808", std::nullopt, false},
        {"12345678901234567890", std::nullopt, false},
        {"44a55", std::nullopt, false},
        {" 4455", std::nullopt, false},
        {"4455 ", std::nullopt, false},
        {"", std::nullopt, false},
        {"+", std::nullopt, false},
        {"-", std::nullopt, false},
        {"+-4455", std::nullopt, false},
        {"0x10", std::nullopt, false},
        {"４４５５", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseSignedDecimal(c.text), c.integer);
        EXPECT_EQ(parsePort(c.text).has_value(), c.port);
    }
}

// The live settings sheet, opened from the screen's gear button.
class LiveSettingsTest : public LiveScreenTest {
protected:
    // Shows the screen if needed, since the gear is clicked on it. The reference is good only
    // until press() closes the sheet; open it again for a new one.
    LiveSettingsView& openSheet()
    {
        if (!view->isVisible())
            showView();
        part<QToolButton>(*view, "settings")->click();
        LiveSettingsView* sheet = view->settingsSheet();
        EXPECT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        return *sheet;
    }

    // Presses a bottom button; the sheet is gone afterwards.
    void press(LiveSettingsView& sheet, const char* button)
    {
        QTest::mouseClick(part<QPushButton>(sheet, button), Qt::LeftButton);
        // The wait lets the sheet finish closing, so a following openSheet() can't pick up the old
        // one.
        ASSERT_TRUE(waitUntil([this] { return view->settingsSheet() == nullptr; }));
    }

    static QCheckBox* toggle(const LiveSettingsView& sheet, const QString& title, int occurrence = 0)
    {
        // The count goes down only when the title matches, because && skips the second test
        // otherwise. With occurrence 1, the first match lowers it to 0 and the second match is
        // returned.
        for (QCheckBox* box : sheet.findChildren<QCheckBox*>())
            if (box->text() == title && occurrence-- == 0)
                return box;
        return nullptr;
    }

    static QComboBox* picker(const LiveSettingsView& sheet, int row, const char* which)
    {
        // The row must exist, as at() does not tolerate an index past the end; "which" is the
        // object name of the picker inside that row.
        return part<QComboBox>(*sheet.mappingRowWidgets().at(row), which);
    }

    // Chooses the item with that text with the keyboard, as a user would.
    static void choose(QComboBox& box, const QString& text)
    {
        const int target = box.findText(text);
        // findText gives -1 for an unknown text; without this check the loop would press nothing
        // and leave the first item chosen.
        ASSERT_GE(target, 0) << text.toStdString();
        // Home goes to item 0 wherever the box stood, even with nothing selected, so the number of
        // Down presses equals the target index.
        QTest::keyClick(&box, Qt::Key_Home);
        for (int i = 0; i < target; ++i)
            QTest::keyClick(&box, Qt::Key_Down);
        ASSERT_EQ(box.currentIndex(), target);
    }

    // Lists the display shown in each row from top to bottom; a picker with no current item adds
    // an empty string.
    static QStringList rowDisplays(const LiveSettingsView& sheet)
    {
        QStringList shown;
        for (int row = 0; row < sheet.mappingRowWidgets().size(); ++row)
            shown << picker(sheet, row, "display")->currentText();
        return shown;
    }
};

TEST_F(LiveSettingsTest, TheSheetIsWindowModalWithItsSectionsAndCopies)
{
    // Set before the sheet opens, because the fields take their copies from the configuration at
    // that point.
    state().setConfig({"obs.local", 4460, "secret", false});
    LiveSettingsView& sheet = openSheet();
    EXPECT_EQ(sheet.windowTitle(), "Live Settings");
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_GE(sheet.minimumWidth(), 520);
    EXPECT_GE(sheet.minimumHeight(), 560);
    // Headings and the permission note are found by text among all labels, so their place in the
    // layout doesn't matter here.
    QStringList texts;
    for (const QLabel* label : sheet.findChildren<QLabel*>())
        texts << label->text();
    for (const char* heading : {"OBS Connection", "Cursor Auto-Switch", "Switch Timing", "Ignored Displays", "Permission"})
        EXPECT_TRUE(texts.contains(heading)) << heading;
    EXPECT_TRUE(texts.contains("F12 and cursor tracking read the X server's input events while Velnor Screen is in the background."));
    EXPECT_EQ(part<QLineEdit>(sheet, "host")->text(), "obs.local");
    EXPECT_EQ(part<QLineEdit>(sheet, "port")->text(), "4460");
    EXPECT_EQ(part<QLineEdit>(sheet, "password")->text(), "secret");
    EXPECT_EQ(part<QLineEdit>(sheet, "password")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(toggle(sheet, "Auth Required")->isChecked());
    EXPECT_EQ(part<QSpinBox>(sheet, "debounce")->text(), "Debounce: 200 ms");
    EXPECT_EQ(part<QSpinBox>(sheet, "throttle")->text(), "Throttle: 1000 ms");

    // The copies go nowhere without "Save".
    part<QLineEdit>(sheet, "host")->setText("elsewhere");
    toggle(sheet, "Auth Required")->click();
    press(sheet, "cancel");
    // Host and auth were both edited, so an unchanged configuration shows that cancel discards the
    // copies.
    EXPECT_EQ(state().config(), (ObsConfig{"obs.local", 4460, "secret", false}));
}

TEST_F(LiveSettingsTest, SaveNeedsAPortInRangeAndAHost)
{
    struct Case {
        const char* host;
        const char* port;
        bool saves;
    };
    // The host only has to be non-empty, so a single space is enough, while the port gets no
    // trimming and " 4455" blocks saving.
    const Case cases[] = {
        {"localhost", "4455", true},  {"localhost", "+4455", true}, {"localhost", "0", false},
        {"localhost", "65536", false}, {"localhost", "-1", false},  {"localhost", "44a55", false},
        {"localhost", " 4455", false}, {"localhost", "4455 ", false}, {"localhost", "", false},
        {"localhost", "+", false},     {"localhost", "12345678901234567890", false},
        {"", "4455", false},          {" ", "4455", true},
    };
    // One sheet serves all cases, so the save button must be updated on each edit, turning off and
    // on again as the texts change.
    LiveSettingsView& sheet = openSheet();
    auto* save = part<QPushButton>(sheet, "save");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.host + "' '" + c.port + "'");
        part<QLineEdit>(sheet, "host")->setText(c.host);
        part<QLineEdit>(sheet, "port")->setText(c.port);
        EXPECT_EQ(save->isEnabled(), c.saves);
    }
    // The host is stored as typed, space included, and "+4460" is stored as the number 4460. The
    // final true is the auth switch as the sheet opened with it, since the test never touches it.
    part<QLineEdit>(sheet, "host")->setText(" ");
    part<QLineEdit>(sheet, "port")->setText("+4460");
    part<QLineEdit>(sheet, "password")->setText("p, with; \"odd\" characters");
    press(sheet, "save");
    EXPECT_EQ(state().config(), (ObsConfig{" ", 4460, "p, with; \"odd\" characters", true}));
}

TEST_F(LiveSettingsTest, MappingsKeepTheLaterRowForADisplayAndDropIncompleteRows)
{
    state().setScenes({{"Intro"}, {"Screen"}});
    LiveSettingsView& sheet = openSheet();
    auto* add = part<QPushButton>(sheet, "addMapping");
    // A new row starts with the first display and the first scene, here Left and Intro, so two
    // clicks give two rows for the same display.
    add->click();
    add->click();
    choose(*picker(sheet, 1, "scene"), "Screen");                 // Left → Screen wins over Left → Intro
    screenshot(sheet, "live-settings.png");
    add->click();
    add->click();
    ASSERT_EQ(sheet.mappingRowWidgets().size(), 4);
    // Adding rows must not reset earlier ones: row 1 keeps "Screen" while the others show the
    // default "Intro".
    for (int row = 0; row < 4; ++row) {
        EXPECT_TRUE(sheet.mappingRowWidgets().at(row)->isVisible());
        EXPECT_EQ(picker(sheet, row, "display")->currentText(), "Left") << "the first display";
        EXPECT_EQ(picker(sheet, row, "scene")->currentText(), row == 1 ? "Screen" : "Intro");
        EXPECT_EQ(picker(sheet, row, "scene")->itemText(0), "— None —");
    }
    choose(*picker(sheet, 2, "display"), "Right");
    choose(*picker(sheet, 2, "scene"), "— None —");               // dropped
    choose(*picker(sheet, 3, "display"), "— None —");             // dropped
    press(sheet, "save");
    // The four rows are Left to Intro, Left to Screen, Right to none, and none to Intro. The last
    // two lack one side and are dropped, and of the first two the later one wins.
    EXPECT_EQ(switcher().sceneMappings(), (Mappings{{"Left", "Screen"}}));
}

TEST_F(LiveSettingsTest, AddMappingWithoutDisplaysOrScenesLeavesNone)
{
    // The switcher reads this list through the fixture, so emptying it before the sheet opens
    // leaves no display to offer.
    displays.clear();
    LiveSettingsView& sheet = openSheet();
    part<QPushButton>(sheet, "addMapping")->click();
    ASSERT_EQ(sheet.mappingRowWidgets().size(), 1);
    EXPECT_EQ(picker(sheet, 0, "display")->currentText(), "— None —");
    EXPECT_EQ(picker(sheet, 0, "scene")->currentText(), "— None —");
    // The "none" entry is the only item left, so the new row has something selected but maps
    // nothing.
    EXPECT_EQ(picker(sheet, 0, "display")->count(), 1);
}

TEST_F(LiveSettingsTest, RowsCanBeRemovedAndReopeningSortsThemByDisplay)
{
    state().setScenes({{"Intro"}, {"Screen"}});
    switcher().setSceneMappings({{"Projector", "Outro"}});   // neither attached nor listed now
    LiveSettingsView& first = openSheet();
    ASSERT_EQ(rowDisplays(first), QStringList{""});
    // An index of -1 means the stored name is not among the items; it differs from "— None —",
    // which is a real item at index 0 and would drop the row on save.
    EXPECT_EQ(picker(first, 0, "display")->currentIndex(), -1);
    auto* add = part<QPushButton>(first, "addMapping");
    add->click();
    add->click();
    add->click();
    // Of the three new rows, all Left to Intro at first, one becomes Right to Intro and one Left
    // to Screen.
    choose(*picker(first, 1, "display"), "Right");
    choose(*picker(first, 2, "scene"), "Screen");
    EXPECT_EQ(rowDisplays(first), (QStringList{"", "Right", "Left", "Left"}));
    // The removed row is the last Left to Intro. Had it stayed, it would win over Left to Screen
    // as the later row for that display.
    QTest::mouseClick(part<QToolButton>(*first.mappingRowWidgets().at(3), "remove"), Qt::LeftButton);
    EXPECT_EQ(rowDisplays(first), (QStringList{"", "Right", "Left"}));
    EXPECT_EQ(first.sceneMappings().size(), 3u);
    press(first, "save");
    // Projector to Outro survives the save even though neither picker could show it, because its
    // row was never changed.
    EXPECT_EQ(switcher().sceneMappings(), (Mappings{{"Left", "Screen"}, {"Projector", "Outro"}, {"Right", "Intro"}}));

    LiveSettingsView& second = openSheet();
    // Sorted by the stored names the order is Left, Projector, Right; the middle one shows as
    // empty because that display isn't attached.
    EXPECT_EQ(rowDisplays(second), (QStringList{"Left", "", "Right"}));
    EXPECT_EQ(second.sceneMappings()[1].display, "Projector");
    press(second, "cancel");
}

TEST_F(LiveSettingsTest, SwitchesAndSteppersActAtOnceAndCancelKeepsThem)
{
    LiveSettingsView& sheet = openSheet();
    toggle(sheet, "Enabled")->click();
    EXPECT_TRUE(switcher().isEnabled());
    // The pointer rests at (100, 100), inside Left, and the clock has not moved, so tracking
    // looked at it as soon as it was enabled.
    EXPECT_EQ(switcher().currentDisplay(), "Left") << "tracking";
    toggle(sheet, "Locked (F12)")->click();
    EXPECT_TRUE(switcher().isLocked());
    // One key press is one step: 50 ms for the debounce, from 200 to 250, and 100 ms for the
    // throttle, from 1000 to 900.
    QTest::keyClick(part<QSpinBox>(sheet, "debounce"), Qt::Key_Up);
    QTest::keyClick(part<QSpinBox>(sheet, "throttle"), Qt::Key_Down);
    EXPECT_EQ(switcher().debounceMs(), 250);
    EXPECT_EQ(switcher().throttleMs(), 900);
    EXPECT_EQ(part<QSpinBox>(sheet, "debounce")->text(), "Debounce: 250 ms");
    press(sheet, "cancel");

    EXPECT_TRUE(switcher().isEnabled());
    EXPECT_TRUE(switcher().isLocked());
    EXPECT_EQ(switcher().debounceMs(), 250);
    EXPECT_EQ(switcher().throttleMs(), 900);
    // x = 2000 lies in Right, which spans 1920 to 3199. One poll interval on the manual clock is
    // enough for the switcher to notice it.
    pointer = QPoint(2000, 100);
    clock.advance(LiveCursorAutoSwitch::pointerPollInterval);
    EXPECT_EQ(switcher().currentDisplay(), "Right") << "still tracking";
}

TEST_F(LiveSettingsTest, OpeningWithSwitchingOnAndLockedWritesBothBackAndRestartsTracking)
{
    switcher().setIsEnabled(true);
    switcher().setIsLocked(true);
    ASSERT_EQ(switcher().currentDisplay(), "Left");
    pointer = QPoint(2000, 100);   // moved, not polled yet
    // With the stored keys gone, finding them again after the sheet opens proves that opening
    // wrote them.
    defaults.remove(LiveCursorAutoSwitch::enabledKey);
    defaults.remove(LiveCursorAutoSwitch::lockedKey);

    LiveSettingsView& sheet = openSheet();
    EXPECT_TRUE(toggle(sheet, "Enabled")->isChecked());
    EXPECT_TRUE(toggle(sheet, "Locked (F12)")->isChecked());
    // The clock was not advanced, so no poll can have seen the moved pointer; only a fresh start
    // of tracking finds Right.
    EXPECT_EQ(switcher().currentDisplay(), "Right") << "tracking started again, looking at the pointer";
    EXPECT_EQ(defaults.boolValue(LiveCursorAutoSwitch::enabledKey), true);
    EXPECT_EQ(defaults.boolValue(LiveCursorAutoSwitch::lockedKey), true);
    press(sheet, "cancel");
}

TEST_F(LiveSettingsTest, SteppersShowAStoredValueOutsideTheirRangeWithoutWritingIt)
{
    // One value lies below its stepper's range and the other above, so showing them must not pull
    // them to the nearest limit.
    switcher().setDebounceMs(40);
    switcher().setThrottleMs(3000);
    LiveSettingsView& sheet = openSheet();
    auto* debounce = part<QSpinBox>(sheet, "debounce");
    auto* throttle = part<QSpinBox>(sheet, "throttle");
    EXPECT_EQ(debounce->text(), "Debounce: 40 ms");
    press(sheet, "cancel");
    // Opening and cancelling leaves the stored 40 alone; merely displaying a value must not count
    // as an edit.
    EXPECT_EQ(switcher().debounceMs(), 40);

    LiveSettingsView& again = openSheet();
    // The first sheet is gone, so both pointers have to be taken from the new one before they are
    // used.
    debounce = part<QSpinBox>(again, "debounce");
    throttle = part<QSpinBox>(again, "throttle");
    QTest::keyClick(debounce, Qt::Key_Down);
    EXPECT_EQ(switcher().debounceMs(), 40) << "nothing below the range";
    // A step of 50 from 40 would give 90, still below the range, so the value lands on the lower
    // limit of 100. Another step down then changes nothing.
    QTest::keyClick(debounce, Qt::Key_Up);
    EXPECT_EQ(switcher().debounceMs(), 100) << "a step lands in the range";
    QTest::keyClick(debounce, Qt::Key_Down);
    EXPECT_EQ(switcher().debounceMs(), 100);
    // Already above the range, the value can't go further up and is left as stored instead of
    // being cut to the limit.
    QTest::keyClick(throttle, Qt::Key_Up);
    EXPECT_EQ(switcher().throttleMs(), 3000);
    // Page Down moves a spin box by ten steps, here 10 * 100, which takes 3000 to 2000.
    QTest::keyClick(throttle, Qt::Key_PageDown);
    EXPECT_EQ(switcher().throttleMs(), 2000);
    press(again, "cancel");
}

TEST_F(LiveSettingsTest, IgnoredDisplaySwitchesAddANameOnceAndRemoveEveryCopy)
{
    // Two displays share the name Left, and the ignored list already holds Right twice, so both
    // kinds of duplicate are covered.
    displays = {{"Left", QRect(0, 0, 1920, 1080)}, {"Right", QRect(1920, 0, 1280, 1024)}, {"Left", QRect(3200, 0, 800, 600)}};
    switcher().setIgnoredDisplayNames({"Right", "Right"});
    LiveSettingsView& sheet = openSheet();
    QCheckBox* left = toggle(sheet, "Left");
    QCheckBox* otherLeft = toggle(sheet, "Left", 1);
    QCheckBox* right = toggle(sheet, "Right");
    ASSERT_TRUE(left && otherLeft && right);
    EXPECT_TRUE(right->isChecked());
    EXPECT_FALSE(left->isChecked());

    // Switching a display on appends its name once and leaves the existing duplicates of Right in
    // place.
    left->click();
    EXPECT_EQ(sheet.ignoredDisplays(), (std::vector<std::string>{"Right", "Right", "Left"}));
    EXPECT_TRUE(otherLeft->isChecked()) << "the same name";
    // Switching it off removes both copies of Right; taking out just one would leave the display
    // ignored with its box off.
    right->click();
    EXPECT_EQ(sheet.ignoredDisplays(), std::vector<std::string>{"Left"});
    // Either of the two Left boxes can clear the entry, since the list holds names and not
    // particular displays.
    otherLeft->click();
    EXPECT_TRUE(sheet.ignoredDisplays().empty());
    // Adds Right back as a single entry in the sheet's copy, while the switcher still has its
    // original two until the save.
    right->click();
    EXPECT_EQ(switcher().ignoredDisplayNames(), (std::vector<std::string>{"Right", "Right"})) << "a copy until saved";
    press(sheet, "save");
    EXPECT_EQ(switcher().ignoredDisplayNames(), std::vector<std::string>{"Right"});
}

TEST_F(LiveSettingsTest, SaveStartsOrStopsTrackingAndStoresTheSixSettings)
{
    struct Case {
        const char* name;
        bool enabledBefore;
        bool enabledOnSave;
    };
    // The pairs cover each mix of tracking before the sheet opens and tracking wanted on save,
    // including the two where save must leave it as it was.
    const Case cases[] = {
        {"stays off", false, false},
        {"turned off", true, false},
        {"turned on", false, true},
        {"stays on", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer starts outside both displays, so neither opening nor saving can find Right
        // under it.
        pointer = QPoint(-500, -500);
        switcher().setIsEnabled(c.enabledBefore);
        LiveSettingsView& sheet = openSheet();
        // A click flips the switch, so it is pressed only when its state differs from the wanted
        // one.
        if (toggle(sheet, "Enabled")->isChecked() != c.enabledOnSave)
            toggle(sheet, "Enabled")->click();
        // No scenes were set, so this row gets a display but no scene and has to vanish on save.
        part<QPushButton>(sheet, "addMapping")->click();
        press(sheet, "save");

        EXPECT_EQ(switcher().isEnabled(), c.enabledOnSave);
        // Tracking shows as the display under a moving pointer.
        pointer = QPoint(2000, 100);
        clock.advance(LiveCursorAutoSwitch::pointerPollInterval);
        EXPECT_EQ(switcher().currentDisplay() == "Right", c.enabledOnSave);

        // A second settings object on the same file checks what was stored, independently of the
        // values the switcher holds.
        UserSettings reread(defaults.filePath());
        EXPECT_EQ(reread.boolValue(LiveCursorAutoSwitch::enabledKey), c.enabledOnSave);
        EXPECT_EQ(reread.integerValue(LiveCursorAutoSwitch::debounceKey), 200);
        EXPECT_EQ(reread.integerValue(LiveCursorAutoSwitch::throttleKey), 1000);
        EXPECT_EQ(reread.boolValue(LiveCursorAutoSwitch::lockedKey), false);
        // Both list keys must be present even though the lists are empty, so saving writes them
        // regardless of content.
        EXPECT_TRUE(reread.contains(LiveCursorAutoSwitch::sceneMappingsKey));
        EXPECT_TRUE(reread.contains(LiveCursorAutoSwitch::ignoredDisplaysKey));
    }
    EXPECT_TRUE(switcher().sceneMappings().empty()) << "rows without a scene were dropped";
}

TEST_F(LiveSettingsTest, TheNextConnectUsesTheSavedPortAndTheOpenConnectionStays)
{
    FakeObsServer first;
    FakeObsServer second;
    // Connecting points the configuration at the first peer's port, which the sheet then shows and
    // the test replaces with the second's.
    ASSERT_TRUE(connectTo(first));
    LiveSettingsView& sheet = openSheet();
    part<QLineEdit>(sheet, "port")->setText(QString::number(second.port()));
    press(sheet, "save");
    // The address on the screen follows the saved port at once, although the open connection still
    // goes to the first peer.
    EXPECT_EQ(part<QLabel>(*view, "address")->text(), QStringLiteral("ws://127.0.0.1:%1").arg(second.port()));
    // The sync request travels over the existing connection, so its arrival at the first peer
    // shows that saving did not cut it.
    ASSERT_TRUE(syncWith(first));
    EXPECT_EQ(first.openConnections(), 1);
    EXPECT_EQ(second.connectionCount(), 0);
    EXPECT_TRUE(state().connectionState().is<ConnectionState::Connected>());

    view->connectionButton()->click();   // Disconnect
    view->connectionButton()->click();   // Connect to OBS
    ASSERT_TRUE(waitUntil([&] { return state().connectionState().is<ConnectionState::Connected>(); }));
    // The new port is used only on reconnecting. The first peer's count stays at 1 after the
    // disconnect because connectionCount is a total, unlike openConnections.
    EXPECT_EQ(second.connectionCount(), 1);
    EXPECT_EQ(first.connectionCount(), 1);
}

} // namespace
