/*
 * Checks the keyboard shortcut table, the dialog that draws it and the README section that repeats
 * it, so that the three cannot drift apart unnoticed. The table tests read the static groups()
 * directly and compare it with expected literals. The widget tests build a sheet over the
 * fixture's window, find cards and rows by their type, and measure them or send them clicks and
 * keys. The README test turns the markdown and the table into two maps from key to description and
 * compares them in both directions.
 */
#include "UI/Sheets/ShortcutsSheet.h"

#include "Document/ProjectBundle.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Shell/Screens.h"
#include "UI/Sheets/SheetAppFixture.h"
#include "UI/Sheets/SheetTestSupport.h"
#include "TestSupport/WidgetApplication.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// gtest builds a new fixture for each test, so no window state carries over. The window is a
// member while most sheets are locals of the test body, so those sheets are destroyed before their
// parent.
class ShortcutsSheetTest : public testing::Test {
protected:
    // This runs before the first fixture object is built. It has to, because `window` is a QWidget
    // member and a QWidget cannot be constructed before the application object exists.
    static void SetUpTestSuite() { ensureDarkWidgetApplication(); }

    void SetUp() override
    {
        // The parent is larger than the 720 by 560 expected of the sheet, so a sheet that merely
        // took its parent's size would fail the size check.
        window.resize(1000, 720);
        window.show();
    }

    QWidget window;
};

// The search goes through the whole object tree and returns the cards in tree order, which need
// not be their order on screen. A caller that cares about position has to sort them.
QList<ShortcutGroupCard*> cards(const ShortcutsSheet& sheet)
{
    return sheet.findChildren<ShortcutGroupCard*>();
}

} // namespace

TEST(ShortcutsTable, SixGroupsWithTheirEntriesInOrder)
{
    const std::vector<ShortcutsSheet::ShortcutGroup>& groups = ShortcutsSheet::groups();
    // Fatal on a mismatch, because the loop below uses the group's index to read `sizes` and
    // `icons`, which hold six values each.
    ASSERT_EQ(groups.size(), 6u);
    // These add up to 31, the number of rows the widget test expects in the whole sheet.
    const std::vector<std::size_t> sizes{8, 8, 4, 4, 3, 4};
    const std::vector<std::string> icons{"play.rectangle", "scissors", "record.circle", "square.and.arrow.down",
                                         "plus.magnifyingglass", "macwindow"};
    // Group ids and entry ids go into the same list, 6 + 31 = 37 of them, so a group that shares
    // its id with an entry is caught too.
    std::vector<Uuid> ids;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].entries.size(), sizes[i]);
        EXPECT_EQ(groups[i].icon, icons[i]);
        ids.push_back(groups[i].id);
        for (const auto& entry : groups[i].entries)
            ids.push_back(entry.id);
    }
    // Sorting puts equal ids next to each other, the one arrangement in which adjacent_find can
    // see a duplicate.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "every group and entry has its own id";
    // Built once: the same table, ids and all, on every read.
    EXPECT_EQ(&ShortcutsSheet::groups(), &groups);
    EXPECT_EQ(ShortcutsSheet::groups()[0].id, groups[0].id);

    // The first check ties the title to its localization key, the second to the words themselves.
    // A lookup that went wrong in the same way on both sides would pass the first and fail the
    // second.
    EXPECT_EQ(groups[0].title, localizedText("shortcuts.group.transport"));
    EXPECT_EQ(groups[0].title, QStringLiteral("Playback"));
    // Both delete keys share one description; the zoom group ends with export.
    EXPECT_EQ(groups[1].entries[1].description, groups[1].entries[2].description);
    EXPECT_EQ(groups[4].entries[2].description, localizedText("shortcuts.zoom.openExport"));
}

TEST(ShortcutsTable, KeysAsThisBuildBindsThem)
{
    const std::vector<ShortcutsSheet::ShortcutGroup>& groups = ShortcutsSheet::groups();
    // Both indexes count from zero in table order: keys(1, 6) is the seventh entry of the second
    // group. Inserting or moving an entry shifts the pairs used below.
    const auto keys = [&](std::size_t group, std::size_t entry) { return groups[group].entries[entry].keys; };
    EXPECT_EQ(keys(0, 4), QStringLiteral("Left  Right"));
    EXPECT_EQ(keys(0, 5), QStringLiteral("Shift+Left  Shift+Right"));
    EXPECT_EQ(keys(1, 1), QStringLiteral("Backspace  Delete"));
    EXPECT_EQ(keys(1, 2), QStringLiteral("Ctrl+Backspace"));
    EXPECT_EQ(keys(1, 6), QStringLiteral("Ctrl+Shift+Z"));
    EXPECT_EQ(keys(2, 1), QStringLiteral("Ctrl+Alt+Shift+R"));
    EXPECT_EQ(keys(2, 3), QStringLiteral("Super+Shift+Z"));
    EXPECT_EQ(keys(4, 1), QStringLiteral("Ctrl+-"));
    EXPECT_EQ(keys(5, 1), QStringLiteral("Ctrl+,"));

    // Modifiers come out as Ctrl, Alt, Shift whatever order the symbols had: Command, Shift,
    // Option, R gives Ctrl+Alt+Shift+R. Two chords parted by two spaces are translated one by one,
    // the typographic minus becomes a plain hyphen, and two arrows with no space between them stay
    // as they are.
    const struct {
        const char* glyphs;
        const char* shown;
    } cases[] = {
        {"\u2318\u21E7\u2325R", "Ctrl+Alt+Shift+R"},
        {"\u21E7\u2318K", "Ctrl+Shift+K"},
        {"\u2325\u2190", "Alt+Left"},
        {"Space", "Space"},
        {"\u21E7\u2190  \u21E7\u2192", "Shift+Left  Shift+Right"},
        {"\u232B", "Backspace"},
        {"\u2318\u2212", "Ctrl+-"},
        {"\u2190\u2192", "\u2190\u2192"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutsSheet::desktopKeys(QString::fromUtf8(c.glyphs)), QString::fromUtf8(c.shown)) << c.glyphs;
}

TEST_F(ShortcutsSheetTest, SixCardsInThreeRowsOfTwo)
{
    ShortcutsSheet sheet(&window);
    sheet.show();
    // Positions and heights are read below, so the window must be on screen and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.size(), QSize(720, 560));
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);

    QList<ShortcutGroupCard*> all = cards(sheet);
    ASSERT_EQ(all.size(), 6);
    // Comparing (y, x) pairs gives reading order, top row first and left before right. This relies
    // on the two cards of a row having exactly the same y, which the loop below checks. Global
    // coordinates keep the comparison valid whatever parent a card has.
    std::sort(all.begin(), all.end(), [](QWidget* a, QWidget* b) {
        return std::pair(a->mapToGlobal(QPoint()).y(), a->mapToGlobal(QPoint()).x()) <
               std::pair(b->mapToGlobal(QPoint()).y(), b->mapToGlobal(QPoint()).x());
    });
    const std::vector<qsizetype> entries{8, 8, 4, 4, 3, 4};
    for (qsizetype i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        // After the sort, position i on screen must hold group i of the table, so this also proves
        // that the cards follow the table's order.
        EXPECT_EQ(all[i]->accessibleName(), ShortcutsSheet::groups()[static_cast<std::size_t>(i)].title);
        EXPECT_EQ(all[i]->findChildren<ShortcutEntryRow*>().size(), entries[static_cast<std::size_t>(i)]);
        const QPoint at = all[i]->mapToGlobal(QPoint());
        // Odd indexes are the right-hand cards. Card 1 must start at the y of card 0 and no
        // further left than card 0's right edge.
        if (i % 2 == 1) {
            EXPECT_EQ(at.y(), all[i - 1]->mapToGlobal(QPoint()).y()) << "side by side";
            EXPECT_GT(at.x(), all[i - 1]->mapToGlobal(QPoint()).x() + all[i - 1]->width() - 1);
        }
    }
    // Cards 0, 2 and 4 open the three rows, so these two checks put the rows one below the other.
    EXPECT_LT(all[0]->mapToGlobal(QPoint()).y(), all[2]->mapToGlobal(QPoint()).y());
    EXPECT_LT(all[2]->mapToGlobal(QPoint()).y(), all[4]->mapToGlobal(QPoint()).y());
    // The zoom card is the shortest.
    for (ShortcutGroupCard* card : all)
        EXPECT_LE(all[4]->height(), card->height());
    saveScreenshot(sheet, "shortcuts-sheet.png");
}

TEST_F(ShortcutsSheetTest, NarrowBadgesTakeTheFullSlotAndDescriptionsLineUp)
{
    ShortcutsSheet sheet(&window);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const QList<ShortcutEntryRow*> rows = sheet.findChildren<ShortcutEntryRow*>();
    ASSERT_EQ(rows.size(), 31);
    for (const QString& keys : {QStringLiteral("J"), QStringLiteral("I")}) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](ShortcutEntryRow* r) { return r->keys() == keys; });
        ASSERT_NE(row, rows.end());
        // The badge is what is painted, the slot is the width set aside for it. With the slot held
        // at 78 for short keys, the descriptions after it start at the same x.
        EXPECT_LT((*row)->badgeRect().width(), 78) << "the drawn badge hugs its keys";
        EXPECT_EQ((*row)->badgeSlotWidth(), 78);
    }
    const auto wide = std::find_if(rows.begin(), rows.end(),
                                   [](ShortcutEntryRow* r) { return r->keys() == QStringLiteral("Ctrl+Alt+Shift+R"); });
    ASSERT_NE(wide, rows.end());
    // A badge wider than 78 widens its slot to its own width, so long keys are not cut off.
    EXPECT_GT((*wide)->badgeSlotWidth(), 78);
    EXPECT_EQ((*wide)->badgeSlotWidth(), (*wide)->badgeRect().width());
}

TEST_F(ShortcutsSheetTest, EachEntryIsOneAccessibleElement)
{
    ShortcutsSheet sheet(&window);
    sheet.show();
    const QList<ShortcutEntryRow*> rows = sheet.findChildren<ShortcutEntryRow*>();
    const auto undo = std::find_if(rows.begin(), rows.end(),
                                   [](ShortcutEntryRow* r) { return r->keys() == QStringLiteral("Ctrl+Z"); });
    ASSERT_NE(undo, rows.end());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(*undo);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Undo, shortcut Ctrl+Z"));
    // With no children of its own, the row is announced as a single phrase, not as a badge
    // followed by a description.
    EXPECT_EQ(element->childCount(), 0);

    // The heading symbols are skipped.
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(cards(sheet).front());
    for (int i = 0; i < card->childCount(); ++i) {
        QAccessibleInterface* child = card->child(i);
        if (child->role() == QAccessible::Graphic) {
            EXPECT_TRUE(child->state().invisible);
        }
    }
}

TEST_F(ShortcutsSheetTest, EscapeAndTheCloseButtonClose)
{
    // Each round builds its own sheet, since the first one is already closed when the second way
    // is tried.
    for (const bool useButton : {false, true}) {
        ShortcutsSheet sheet(&window);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        QSignalSpy closed(&sheet, &QDialog::rejected);
        if (useButton) {
            auto* close = sheet.findChild<QAbstractButton*>(QStringLiteral("shortcutsClose"));
            ASSERT_NE(close, nullptr);
            EXPECT_EQ(close->accessibleName(), localizedText("shortcuts.close.a11y"));
            QTest::mouseClick(close, Qt::LeftButton);
        } else {
            // From inside a card, far from the button.
            QWidget* inside = sheet.findChildren<ShortcutEntryRow*>().back();
            inside->setFocusPolicy(Qt::ClickFocus);
            inside->setFocus();
            // The key goes straight to the row, so for the dialog to close it must travel up
            // through the row's parents unhandled.
            QTest::keyClick(inside, Qt::Key_Escape);
        }
        EXPECT_EQ(closed.count(), 1);
        EXPECT_FALSE(sheet.isVisible());
    }
}

TEST_F(ShortcutsSheetTest, AnotherProjectOpenedUnderItIsLeftAlone)
{
    SheetAppFixture fixture;
    AppState state{fixture.environment()};
    Project project;
    project.name = "First";
    const auto first = std::make_shared<ProjectBundle>(fixture.dir.path() / "First.velnorscreen", project);
    project.name = "Second";
    const auto second = std::make_shared<ProjectBundle>(fixture.dir.path() / "Second.velnorscreen", project);
    state.setCurrentBundle(first);
    QDialog* sheet = Screens::shortcutsSheet(state, &window);
    sheet->show();

    state.setCurrentBundle(second);
    // Both snapshots are taken after the switch, so any difference found later comes from closing
    // the sheet.
    const Project firstBefore = first->project();
    const Project secondBefore = second->project();
    QSignalSpy closed(sheet, &QDialog::rejected);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(first->project(), firstBefore);
    EXPECT_EQ(second->project(), secondBefore);
    // A pending save would reveal a write to the second project even if the written value equalled
    // the old one.
    EXPECT_FALSE(second->isSavePending());
    EXPECT_EQ(state.undoStack().count(), 0);
    // Deleted while `state` still lives. Left to the window it was given as parent, it would go
    // only with the fixture, after this function's locals.
    delete sheet;
}

namespace {

// Each key or chord with what it does, as the README's "Keyboard shortcuts" table lists them:
// a row "| `Keys` `More keys` | Description |".
std::map<QString, QString> readmeShortcuts(const QString& readme)
{
    std::map<QString, QString> shortcuts;
    bool inSection = false;
    for (const QString& line : readme.split(u'\n')) {
        // Any second-level heading sets the flag anew, so the next one ends the section. A "### "
        // heading does not match the prefix and leaves the flag alone.
        if (line.startsWith(QStringLiteral("## ")))
            inSection = line == QStringLiteral("## Keyboard shortcuts");
        // Asking for a backtick right after the pipe skips the table's header row and its dashes.
        if (!inSection || !line.startsWith(QStringLiteral("| `")))
            continue;
        // "| `Left` `Right` | Step one frame |" splits into four cells: an empty one, the keys,
        // the description and another empty one. A row with fewer than three has no description to
        // read.
        const QStringList cells = line.split(u'|');
        if (cells.size() < 3)
            continue;
        // Splitting at the backticks leaves the quoted text at odd indexes: " ", "Left", " ",
        // "Right", " ". Hence the loop starts at 1 and steps by 2.
        const QStringList quoted = cells[1].split(u'`');
        for (qsizetype i = 1; i < quoted.size(); i += 2)
            shortcuts[quoted[i]] = cells[2].trimmed();
    }
    return shortcuts;
}

// Flattens the table into the same shape as readmeShortcuts(). Two spaces part alternative keys,
// so "Left  Right" yields two map keys with one description. If a key occurs twice, the later
// entry's description wins.
std::map<QString, QString> sheetShortcuts()
{
    std::map<QString, QString> shortcuts;
    for (const ShortcutsSheet::ShortcutGroup& group : ShortcutsSheet::groups())
        for (const ShortcutsSheet::ShortcutGroup::Entry& entry : group.entries)
            for (const QString& keys : entry.keys.split(QStringLiteral("  ")))
                shortcuts[keys] = entry.description;
    return shortcuts;
}

} // namespace

TEST(ShortcutsTable, ReadmeListsTheSameShortcutsAsTheSheet)
{
    QFile file(QStringLiteral(VELNOR_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "README.md cannot be read";
    const std::map<QString, QString> readme = readmeShortcuts(QString::fromUtf8(file.readAll()));
    const std::map<QString, QString> sheet = sheetShortcuts();
    // Without this, an empty table would pass the first loop without a single comparison.
    ASSERT_FALSE(sheet.empty());
    // The failures in both loops are non-fatal, so one run lists all the differences between
    // README and sheet.
    for (const auto& [keys, description] : sheet) {
        const auto listed = readme.find(keys);
        if (listed == readme.end())
            ADD_FAILURE() << "README lacks " << keys.toStdString() << " (" << description.toStdString() << ")";
        else
            EXPECT_EQ(listed->second, description) << keys.toStdString();
    }
    for (const auto& [keys, description] : readme)
        EXPECT_TRUE(sheet.contains(keys)) << "README names " << keys.toStdString() << ", which the sheet lacks";
}

TEST(ShortcutsTable, ReadmeRowsAreReadPerKey)
{
    // The sample holds a header row, a row with two keys, a key that contains a comma, and a row
    // under the next heading. That last one, `Ctrl+Q`, must be missing from the result.
    const QString readme = QStringLiteral("## Keyboard shortcuts\n\n| Keys | Action |\n| --- | --- |\n"
                                          "| `Left` `Right` | Step one frame |\n| `Ctrl+,` | Open preferences |\n\n"
                                          "## Other\n\n| `Ctrl+Q` | Quit |\n");
    const std::map<QString, QString> expected{{QStringLiteral("Left"), QStringLiteral("Step one frame")},
                                              {QStringLiteral("Right"), QStringLiteral("Step one frame")},
                                              {QStringLiteral("Ctrl+,"), QStringLiteral("Open preferences")}};
    EXPECT_EQ(readmeShortcuts(readme), expected);
}
