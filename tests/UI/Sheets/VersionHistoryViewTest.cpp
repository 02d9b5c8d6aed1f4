/*
 * Tests the sheet that lists a project's saved versions, previews the selected one and restores
 * it. Each test makes a bundle in the fixture's directory, makes it current in the shared app
 * state, and only then builds a view on that state. Versions are real files written by the bundle,
 * with modification times set back so that the list shows known ages. Widgets are found by object
 * name, and outcomes are read from the view's texts, the dialog's finished signal, the bundle's
 * project and the undo stack.
 */
#include "UI/Sheets/VersionHistoryView.h"

#include "Document/ProjectBundle.h"
#include "Platform/Locale/DateTexts.h"
#include "UI/Sheets/SheetAppFixture.h"
#include "UI/Sheets/SheetTestSupport.h"
#include "UI/Controls/WrappedText.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace std::chrono;

// Two clocks are at work: the bundle's own, which advances a minute per reading, and the fixed
// `now`, which dates the version files and is handed to the view. Ages come out exact because the
// files and the view share that one `now`.
class VersionHistoryViewTest : public testing::Test {
protected:
    // A bundle whose saves are named a minute apart and whose changes wait for the save
    // timer, so the project stays exactly as edited while a test looks at it.
    std::shared_ptr<ProjectBundle> bundleNamed(const std::string& name)
    {
        Project project;
        project.id = Uuid::random();
        project.name = name;
        // Held by shared pointer because the clock outlives this function and its copies must go
        // on counting from the same number.
        auto minute = std::make_shared<int>(0);
        // The steady time never moves, so no delay measured with it ever runs out. The date starts
        // 480000 hours after the epoch, and each reading is one minute later than the last: the
        // third is two minutes past the start.
        const BundleClock clock{[] { return steady_clock::time_point{}; },
                                [minute] { return Date{hours{480000}} + minutes{(*minute)++}; }};
        // The name is also the file name, so two bundles in one test need different names.
        return std::make_shared<ProjectBundle>(fixture.dir.path() / (name + ".velnorscreen"), project, clock);
    }

    static Clip clipWith(std::size_t zoomKeyframes, std::size_t captions)
    {
        Clip clip;
        clip.id = Uuid::random();
        // Keyframes sit at 0, 1, 2 and so on, so no two share a time.
        for (std::size_t i = 0; i < zoomKeyframes; ++i)
            clip.zoomTrack.insert({ProjectTime{static_cast<double>(i)}, NormalizedRect{0, 0, 0.5, 0.5}, {}});
        // With a count of zero the clip gets no captions track at all, rather than an empty one.
        if (captions > 0) {
            clip.captions = CaptionsTrack{};
            for (std::size_t i = 0; i < captions; ++i)
                clip.captions->captions.push_back(Caption{Uuid::random(), ProjectTime{double(i)}, ProjectTime{1}, "Hello", {}});
        }
        return clip;
    }

    // Saves `project` as the bundle's next version, its file dated `age` before now.
    void saveVersion(ProjectBundle& bundle, const Project& project, seconds age)
    {
        bundle.setProject(project);
        ASSERT_TRUE(bundle.save());
        bundle.keepVersion();   // the clock stands still: the save alone keeps only the first
        std::vector<VersionSnapshot> versions = bundle.listVersions();
        // Puts the highest file name first. The bundle's date only moves forward, so that is the
        // version just kept, and only its file is redated. Call this helper oldest version first,
        // with shrinking ages, so that names and file dates agree on the order.
        std::sort(versions.begin(), versions.end(),
                  [](const VersionSnapshot& a, const VersionSnapshot& b) { return a.file.filename() > b.file.filename(); });
        setAge(versions.front().file, age);
    }

    void setAge(const std::filesystem::path& file, seconds age)
    {
        // File times run on their own clock, so the system time has to be converted first.
        std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(now - age));
    }

    template <class T = QWidget>
    static T* child(VersionHistoryView& view, const char* name)
    {
        // Searches all levels below the view and gives null when name or type doesn't match;
        // text() dereferences the result, so its label must exist.
        return view.findChild<T*>(QLatin1String(name));
    }
    static QString text(VersionHistoryView& view, const char* name) { return child<QLabel>(view, name)->text(); }
    // Looks at the widget's own hidden state. isVisible() would also be false whenever a parent is
    // not on screen.
    static bool shown(QWidget* widget) { return !widget->isHidden(); }

    static QStringList summary(VersionHistoryView& view)
    {
        QStringList lines;
        // Takes all labels of that name in child order, so a line left over from an earlier
        // selection would make the comparison fail.
        for (QLabel* label : view.findChildren<QLabel*>(QStringLiteral("versionSummary")))
            lines << label->text();
        return lines;
    }

    // The texts a row shows, date first.
    static QStringList rowTexts(VersionHistoryView& view, int row)
    {
        // The row must exist, as neither the item nor its widget is checked; tests assert the
        // count or select the row first.
        auto* list = child<QListWidget>(view, "versionList");
        QStringList texts;
        for (QLabel* label : list->itemWidget(list->item(row))->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    }

    SheetAppFixture fixture;
    // Built from the fixture's environment, so it must stay declared after `fixture`; it is then
    // also destroyed before it.
    AppState state{fixture.environment()};
    const Date now = time_point_cast<Date::duration>(system_clock::now());
    VersionHistoryView::Clock clock = [this] { return now; };
};

} // namespace

TEST_F(VersionHistoryViewTest, ListsTheSavesNewestFirstAndPreviewsTheSelectedOne)
{
    const auto bundle = bundleNamed("Launch Demo");
    Project first = bundle->project();
    first.timeline.clips = {clipWith(0, 0)};
    Project second = first;
    second.name = "Launch Demo (trimmed)";
    second.notes = "Trimmed the intro.\nKept the <b>outro</b>.";
    // Totals run over all clips: 2 + 1 = 3 zoom keyframes and 3 + 0 = 3 captions.
    second.timeline.clips = {clipWith(2, 3), clipWith(1, 0)};
    Project third = second;
    third.notes.clear();
    // One more clip with one caption gives 3 clips and 4 captions, while the keyframes stay at 3.
    third.timeline.clips.push_back(clipWith(0, 1));
    // 26 hours is one full day and two hours over, which the list shows as "1 day ago".
    saveVersion(*bundle, first, hours{26});
    saveVersion(*bundle, second, hours{3});
    saveVersion(*bundle, third, minutes{5});
    state.setCurrentBundle(bundle);

    VersionHistoryView view(state, clock);
    view.show();
    EXPECT_GE(view.minimumWidth(), 720);
    EXPECT_GE(view.minimumHeight(), 460);
    EXPECT_GE(child(view, "versionList")->parentWidget()->minimumWidth(), 280);
    auto* list = child<QListWidget>(view, "versionList");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(text(view, "versionCount"), "3 versions");
    const std::vector<VersionSnapshot> versions = bundle->listVersions();
    EXPECT_EQ(rowTexts(view, 0), QStringList({DateTexts::mediumDateTime(versions[0].savedAt), "5 minutes ago"}));
    EXPECT_EQ(rowTexts(view, 1)[1], "3 hours ago");
    EXPECT_EQ(rowTexts(view, 2)[1], "1 day ago");

    // The newest at once, with "Restore" ready.
    EXPECT_EQ(child<WrappedText>(view, "versionName")->text(), "Launch Demo (trimmed)");
    EXPECT_EQ(summary(view), QStringList({"3 clips", "3 zoom keyframes", "4 captions"}));
    EXPECT_FALSE(shown(child(view, "versionNotesHeading")));
    EXPECT_TRUE(child<QPushButton>(view, "versionRestore")->isEnabled());

    list->setCurrentRow(1);
    EXPECT_EQ(summary(view), QStringList({"2 clips", "3 zoom keyframes", "3 captions"}));
    EXPECT_TRUE(shown(child(view, "versionNotesHeading")));
    EXPECT_EQ(text(view, "versionNotesHeading"), "Notes");
    // The tags in the notes are expected back as typed, along with the line break.
    EXPECT_EQ(child<WrappedText>(view, "versionNotes")->text(), QString::fromStdString(second.notes));
    saveScreenshot(view, "version-history-preview.png");

    // The row before had notes, so this also checks that heading and text are hidden again when
    // the selection moves on.
    list->setCurrentRow(2);
    EXPECT_EQ(child<WrappedText>(view, "versionName")->text(), "Launch Demo");
    EXPECT_EQ(summary(view), QStringList({"1 clip", "0 zoom keyframes", "0 captions"}));
    EXPECT_FALSE(shown(child(view, "versionNotesHeading")));
    EXPECT_FALSE(shown(child(view, "versionNotes")));
}

// Covers the sheet before anything is saved, then with one version. The first view is closed
// before the save, so the second one reads the folder afresh.
TEST_F(VersionHistoryViewTest, EmptyFolderAndSingleVersion)
{
    const auto bundle = bundleNamed("Fresh");
    state.setCurrentBundle(bundle);
    {
        VersionHistoryView view(state, clock);
        view.show();
        EXPECT_EQ(text(view, "versionListEmptyTitle"), "No saved versions yet");
        EXPECT_EQ(text(view, "versionListEmptyDescription"), "Make an edit to start the history.");
        EXPECT_EQ(text(view, "versionDetailEmptyTitle"), "Select a version");
        EXPECT_EQ(text(view, "versionDetailEmptyDescription"), "Pick a save from the left to preview.");
        EXPECT_EQ(text(view, "versionCount"), "0 versions");
        EXPECT_FALSE(child<QPushButton>(view, "versionRestore")->isEnabled());
        saveScreenshot(view, "version-history-empty.png");
    }
    // The helper both saves and calls keepVersion(), yet a single version is expected.
    saveVersion(*bundle, bundle->project(), minutes{1});
    VersionHistoryView view(state, clock);
    EXPECT_EQ(text(view, "versionCount"), "1 version");
    // This view is never shown: the first row has to be selected and previewed during
    // construction.
    EXPECT_EQ(summary(view), QStringList({"0 clips", "0 zoom keyframes", "0 captions"}));
}

// An unreadable file still gets its row, but it can't be previewed or restored, and the readable
// version next to it keeps working.
TEST_F(VersionHistoryViewTest, ACorruptSnapshotFailsOnlyForItsRow)
{
    const auto bundle = bundleNamed("Damaged");
    saveVersion(*bundle, bundle->project(), hours{2});
    // The year 2099 sorts after the names the bundle's clock produces, and the one-minute age is
    // the youngest too, so this file takes row 0 and is selected first.
    const std::filesystem::path corrupt = bundle->versionsDirectory() / "20990101-000000.json";
    // The JSON breaks off before its value. The temporary stream closes at the end of this
    // statement, so the write is finished before setAge() dates the file; a later write would
    // change the date again.
    std::ofstream(corrupt) << "{\"name\": ";
    setAge(corrupt, minutes{1});
    state.setCurrentBundle(bundle);

    VersionHistoryView view(state, clock);
    view.show();
    auto* list = child<QListWidget>(view, "versionList");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(text(view, "versionDetailEmptyTitle"), "Couldn't load version");
    EXPECT_FALSE(text(view, "versionDetailEmptyDescription").isEmpty());
    EXPECT_FALSE(child<QPushButton>(view, "versionRestore")->isEnabled());
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(view.isVisible()) << "nothing to restore";
    saveScreenshot(view, "version-history-error.png");

    list->setCurrentRow(1);
    EXPECT_EQ(child<WrappedText>(view, "versionName")->text(), "Damaged");
    EXPECT_TRUE(child<QPushButton>(view, "versionRestore")->isEnabled());
    // Failing to load a version must not delete its file.
    EXPECT_TRUE(std::filesystem::exists(corrupt));
}

// Escape must leave the project alone. Return must replace it with the chosen version, keep the
// state it replaces as a new version, and leave one undo step that leads back.
TEST_F(VersionHistoryViewTest, ReturnRestoresAsOneUndoStepAndEscapeCloses)
{
    const auto bundle = bundleNamed("Tour");
    Project old = bundle->project();
    old.name = "Tour (first cut)";
    old.notes = "Before the new intro.";
    old.canvasSize = Size{1280, 720};
    old.frameRate = 30;
    old.timeline.clips = {clipWith(2, 1)};
    Project current = old;
    current.name = "Tour";
    current.notes.clear();
    current.frameRate = 60;
    current.timeline.clips.push_back(clipWith(0, 0));
    saveVersion(*bundle, old, hours{1});
    saveVersion(*bundle, current, minutes{2});
    state.setCurrentBundle(bundle);
    // A state that is no version yet: the restore keeps it.
    bundle->update([](Project& p) { p.notes = "Unsaved tweak"; });
    // Copied after the tweak, so both the Escape check and the final undo are compared with the
    // unsaved state.
    const Project before = bundle->project();

    {
        VersionHistoryView view(state, clock);
        view.show();
        QSignalSpy finished(&view, &QDialog::finished);
        QTest::keyClick(&view, Qt::Key_Escape);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
        EXPECT_EQ(bundle->project(), before);
    }

    VersionHistoryView view(state, clock);
    view.show();
    EXPECT_EQ(child<QPushButton>(view, "versionRestore")->text(), "Restore (Ctrl+Z undoes it)");
    child<QListWidget>(view, "versionList")->setCurrentRow(1);
    // Read before Return is pressed, because the restore adds a version at the front and moves
    // this one from index 1 to 2.
    const VersionSnapshot chosen = bundle->listVersions()[1];
    const Project version = *bundle->loadVersion(chosen);
    const QString shownDate = rowTexts(view, 1)[0];
    QSignalSpy finished(&view, &QDialog::finished);
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
    // The version, saved at once: only its modification date is the save's.
    Project restored = version;
    restored.modifiedAt = bundle->project().modifiedAt;
    EXPECT_EQ(bundle->project(), restored);
    ASSERT_EQ(state.undoStack().count(), 1);
    EXPECT_EQ(state.undoStack().undoText(), "Restore Version from " + shownDate);
    const std::vector<VersionSnapshot> kept = bundle->listVersions();
    // The two saved versions plus the tweaked state; the restored project, though saved, adds no
    // fourth.
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(bundle->loadVersion(kept.front())->notes, "Unsaved tweak") << "the state left is the newest version";
    state.undoStack().undo();
    EXPECT_EQ(bundle->project(), before);
}

// The sheet is opened on one project and another becomes current before Restore is clicked. The
// click must close the sheet without changing either project or adding an undo step.
TEST_F(VersionHistoryViewTest, AnotherProjectOpenedUnderTheSheetIsLeftAlone)
{
    const auto first = bundleNamed("First");
    Project older = first->project();
    older.name = "First, older";
    saveVersion(*first, older, hours{1});
    saveVersion(*first, first->project(), minutes{1});
    state.setCurrentBundle(first);
    VersionHistoryView view(state, clock);
    view.show();
    child<QListWidget>(view, "versionList")->setCurrentRow(1);
    ASSERT_TRUE(child<QPushButton>(view, "versionRestore")->isEnabled());

    const auto second = bundleNamed("Second");
    state.setCurrentBundle(second);
    // Both copies are taken after the switch, so that only the click can account for a difference.
    const Project firstBefore = first->project();
    const Project secondBefore = second->project();
    QSignalSpy finished(&view, &QDialog::finished);
    QTest::mouseClick(child<QPushButton>(view, "versionRestore"), Qt::LeftButton);
    // Only the closing is checked here, not the result code.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(first->project(), firstBefore);
    EXPECT_EQ(second->project(), secondBefore);
    EXPECT_EQ(state.undoStack().count(), 0);
}
