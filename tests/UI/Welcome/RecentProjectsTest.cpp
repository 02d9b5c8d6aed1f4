/*
 * Checks the welcome screen's recent projects, from the texts on a card up to opening a project
 * with a click. Two plain tests cover the duration and date labels; the others fill a store with
 * real bundle folders, build a root state, show the view and inspect its cards. The store has to
 * come before the state, because storeWith puts it into the environment the state is built from.
 * Thumbnails are read on a thread pool, so the tests wait for a signal or a condition, or drain
 * the pool and then process events, before they judge a picture.
 */
#include "UI/Welcome/WelcomeFixture.h"

#include "UI/Shell/ContentView.h"
#include "UI/Shell/ViewRequests.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Welcome/RecentProjectText.h"
#include "UI/Welcome/RecentsGrid.h"

#include <QMessageBox>
#include <QPointer>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>

namespace {

using namespace std::chrono_literals;

TEST(RecentProjectText, DurationLabels)
{
    // Seconds are cut off, not rounded, and minutes never roll over into hours: 3725 is 62 * 60 +
    // 5, so "62:05". Negative, non-finite and absurdly large lengths fall back to "0:00".
    const struct {
        double seconds;
        const char* label;
    } cases[] = {
        {0, "0:00"},
        {59.99, "0:59"},
        {60, "1:00"},
        {-1, "0:00"},
        {3725, "62:05"},
        {75.9, "1:15"},
        {std::nan(""), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
        {-std::numeric_limits<double>::infinity(), "0:00"},
        {1e300, "0:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(RecentProjectText::durationLabel(c.seconds), QLatin1String(c.label));
    }
}

TEST(RecentProjectText, RelativeDatesAreAbbreviatedEnglish)
{
    // A fixed time instead of the system clock, so the expected texts hold on whatever day the
    // test runs.
    const Date now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + 20h;
    // The largest unit that fits is used and the rest dropped: 5 min 59 s stays "5 min.", 65 days
    // give "2 mo.". A negative `ago` puts the date after `now` and turns the wording into "in
    // ...".
    const struct {
        std::chrono::seconds ago;
        const char* text;
    } cases[] = {
        {30s, "30 sec. ago"},
        {1s, "1 sec. ago"},
        {59s, "59 sec. ago"},
        {5min, "5 min. ago"},
        {5min + 59s, "5 min. ago"},
        {1h, "1 hr. ago"},
        {2h, "2 hr. ago"},
        {24h, "1 day ago"},
        {3 * 24h, "3 days ago"},
        {14 * 24h, "2 wk. ago"},
        {65 * 24h, "2 mo. ago"},
        {400 * 24h, "1 yr. ago"},
        {0s, "0 sec. ago"},
        {-5min, "in 5 min."},
        {-3 * 24h, "in 3 days"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RecentProjectText::relativeDate(now - c.ago, now), QLatin1String(c.text));
    }
}

// GoogleTest makes a new object for each test, so the store, the clock and the read counter start
// afresh every time.
class RecentProjectsTest : public ::testing::Test, protected WelcomeFixture {
protected:
    // Widgets can't be constructed before the application object exists, so this runs once ahead
    // of the first test.
    static void SetUpTestSuite() { ensureWidgetApplication(); }

    std::unique_ptr<WelcomeView> showWelcome(AppState& state, RecentProjectsStore& recents, int width = 1200)
    {
        // The options hold lambdas that capture this fixture, for the clock and for counting
        // reads, so the view must not outlive the test object.
        auto view = std::make_unique<WelcomeView>(state, recents, options());
        view->resize(width, 900);
        view->show();
        return view;
    }

    static QColor centreColor(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }
};

TEST_F(RecentProjectsTest, TwelveEntriesShowTheEightNewestFirstInColumnsOf160To200)
{
    // Project 1 was opened one minute ago and Project 12 twelve minutes ago, so index order is
    // already newest first.
    std::vector<RecentProject> entries;
    for (int index = 0; index < 12; ++index)
        entries.push_back(recentBundle("Project " + std::to_string(index + 1), std::chrono::minutes(index + 1)));
    RecentProjectsStore& recentStore = storeWith(entries);
    // Entries 3 and 7 get thumbnails: the screenshot shows both looks.
    paintThumbnail(entries[2], QColor(40, 120, 220));
    paintThumbnail(entries[6], QColor(220, 90, 60));
    // The paths are set before the view exists, so the cards find them when they are first made.
    recentStore.updateThumbnailPath(entries[2].projectID, RecentProjectsStore::thumbnailRelativePath);
    recentStore.updateThumbnailPath(entries[6].projectID, RecentProjectsStore::thumbnailRelativePath);
    std::unique_ptr<AppState> state = makeWelcomeState();
    state->setPermissions(granted());
    std::unique_ptr<WelcomeView> view = showWelcome(*state, recentStore);

    const std::vector<RecentProjectCard*>& cards = view->recentsGrid().cards();
    ASSERT_EQ(cards.size(), 8u);
    for (std::size_t index = 0; index < cards.size(); ++index)
        EXPECT_EQ(cards[index]->project().name, "Project " + std::to_string(index + 1));
    EXPECT_EQ(cards[0]->dateText(), "1 min. ago");
    // The pictures arrive from background reads; the count below is final only once both are
    // there.
    ASSERT_TRUE(waitUntil([&] { return !cards[2]->thumbnail().isNull() && !cards[6]->thumbnail().isNull(); }));
    EXPECT_EQ(reads.load(), 2) << "only the two cards with a thumbnail read a file";

    // The grid must rearrange itself in both directions: wider, then much narrower than at the
    // start.
    for (const int viewWidth : {1200, 1600, 520, 400}) {
        SCOPED_TRACE(viewWidth);
        view->resize(viewWidth, 1000);
        // Lets the pending layout run; the geometry read below would otherwise be the old one.
        QCoreApplication::processEvents();
        const int columns = view->recentsGrid().columnCount();
        const int areaWidth = cards[0]->parentWidget()->width();
        // As many columns of at least 160 as fit, 12 apart (at least one).
        EXPECT_LE(columns * RecentsGrid::minimumColumnWidth + (columns - 1) * RecentsGrid::spacing, std::max(areaWidth, 160));
        // One more column would not have fitted. In an area 500 wide, two columns need 2 * 160 +
        // 12 = 332 and three would need 504, so the grid must show two.
        EXPECT_GT((columns + 1) * RecentsGrid::minimumColumnWidth + columns * RecentsGrid::spacing, areaWidth);
        // Starts null, so uniting it with the cards' rectangles gives exactly the area they cover.
        QRect used;
        for (RecentProjectCard* card : cards) {
            // An area narrower than the minimum still gets one column, and its card may then
            // shrink to the area's width.
            EXPECT_GE(card->width(), std::min(RecentsGrid::minimumColumnWidth, areaWidth));
            EXPECT_LE(card->width(), RecentsGrid::maximumColumnWidth);
            // QRect::right() is left + width - 1, hence the extra 1 in the centring check. Two
            // cards of 200 in an area of 500 cover 412, from 44 to 455, leaving 500 - 455 - 1 = 44
            // on the right as well.
            used |= card->geometry();
        }
        // Row by row, left to right, newest first.
        if (columns > 1) {
            EXPECT_EQ(cards[1]->y(), cards[0]->y());
            EXPECT_EQ(cards[1]->x(), cards[0]->x() + cards[0]->width() + RecentsGrid::spacing);
        } else {
            EXPECT_EQ(cards[1]->y(), cards[0]->y() + cards[0]->height() + RecentsGrid::spacing);
        }
        // Centred: the room left over is shared out evenly.
        EXPECT_LE(std::abs(used.left() - (areaWidth - used.right() - 1)), 1);
    }
    // With the banner, as a first start shows it.
    state->setPermissions({});
    view->resize(1200, 900);
    QCoreApplication::processEvents();
    ShellFixture::screenshot(*view, "welcome-recents.png");
}

TEST_F(RecentProjectsTest, VanishedBundlesArePrunedWhenTheScreenShowsAndTheSampleButtonTakesTheirPlace)
{
    const std::vector<RecentProject> entries{recentBundle("One"), recentBundle("Two", 120s)};
    RecentProjectsStore& recentStore = storeWith(entries);
    // The folders go after the store was loaded with both entries, so loading can't be what drops
    // them.
    for (const RecentProject& entry : entries)
        std::filesystem::remove_all(entry.bundlePath);
    std::unique_ptr<AppState> state = makeWelcomeState();
    std::unique_ptr<WelcomeView> view = showWelcome(*state, recentStore);
    EXPECT_TRUE(recentStore.projects().empty());
    // isVisibleTo asks about the widget's state relative to the view, whether or not the window
    // itself is on screen.
    EXPECT_TRUE(view->sampleProjectButton().isVisibleTo(view.get()));
    EXPECT_FALSE(view->recentsGrid().isVisibleTo(view.get()));
    // A second store on the same settings sees what was saved, not what the first one holds in
    // memory.
    EXPECT_TRUE(RecentProjectsStore(defaults).projects().empty()) << "the pruned list was written";
}

TEST_F(RecentProjectsTest, OnlyAVanishedBundleIsPrunedAndTheOthersKeepTheirOrder)
{
    const std::vector<RecentProject> entries{recentBundle("One"), recentBundle("Two", 120s), recentBundle("Three", 180s)};
    RecentProjectsStore& recentStore = storeWith(entries);
    // The middle entry goes, so a gap has to close between two that stay.
    std::filesystem::remove_all(entries[1].bundlePath);
    std::unique_ptr<AppState> state = makeWelcomeState();
    std::unique_ptr<WelcomeView> view = showWelcome(*state, recentStore);
    ASSERT_EQ(view->recentsGrid().cards().size(), 2u);
    EXPECT_EQ(view->recentsGrid().cards()[0]->project().name, "One");
    EXPECT_EQ(view->recentsGrid().cards()[1]->project().name, "Three");
}

// One row of the thumbnail test: what the entry claims (`hasPath`), what lies on disk (`file`),
// and the file reads and picture expected from that. `name` also names the bundle.
struct ThumbnailCase {
    const char* name;
    bool hasPath;
    enum class File { none, picture, garbage } file;
    int reads;
    bool image;
};

// A path and an existing file are both needed before anything is read. A file that can't be
// decoded costs one read and leaves the card without a picture.
const ThumbnailCase kThumbnailCases[] = {
    {"no thumbnail path", false, ThumbnailCase::File::picture, 0, false},
    {"path to a missing file", true, ThumbnailCase::File::none, 0, false},
    {"path to a file that is no picture", true, ThumbnailCase::File::garbage, 1, false},
    {"path to a picture", true, ThumbnailCase::File::picture, 1, true},
};

TEST_F(RecentProjectsTest, ACardReadsItsThumbnailOnlyWhenTheStoreHasAFileForIt)
{
    for (const ThumbnailCase& c : kThumbnailCases) {
        SCOPED_TRACE(c.name);
        // All rows share one fixture, so the count of the previous row has to be cleared. No read
        // of that row is still running, since it waited for the pool.
        reads = 0;
        RecentProject entry = recentBundle(c.name);
        if (c.file == ThumbnailCase::File::picture)
            paintThumbnail(entry, QColor(30, 200, 90));
        if (c.file == ThumbnailCase::File::garbage) {
            std::filesystem::create_directories(entry.bundlePath / "thumbnails");
            std::ofstream(entry.bundlePath / RecentProjectsStore::thumbnailRelativePath) << "not a picture";
        }
        if (c.hasPath)
            entry.thumbnailPath = RecentProjectsStore::thumbnailRelativePath;
        // Replaces and destroys the previous row's store; the state and view that used it were
        // locals of that round and are already gone.
        RecentProjectsStore& recentStore = storeWith({entry});
        std::unique_ptr<AppState> state = makeWelcomeState();
        std::unique_ptr<WelcomeView> view = showWelcome(*state, recentStore);
        ASSERT_EQ(view->recentsGrid().cards().size(), 1u);
        RecentProjectCard* card = view->recentsGrid().cards().front();
        // Every read the card started has ended, and its result has been handed back.
        RecentProjectCard::thumbnailReads().waitForDone();
        // Must follow the wait: the result reaches the card through the event loop, and events
        // processed earlier could miss it.
        QCoreApplication::processEvents();
        EXPECT_EQ(reads.load(), c.reads);
        EXPECT_EQ(!card->thumbnail().isNull(), c.image);
        if (c.image) {
            // JPEG is lossy, so the colour is compared with a tolerance.
            EXPECT_TRUE(nearColor(centreColor(card->thumbnail()), QColor(30, 200, 90), 12));
        }
    }
}

TEST_F(RecentProjectsTest, ACardLoadsItsThumbnailOnceTheStoreSetsThePathWithoutBeingMadeAgain)
{
    const RecentProject entry = recentBundle("Fresh", 5min, 3725);
    RecentProjectsStore& recentStore = storeWith({entry});
    std::unique_ptr<AppState> state = makeWelcomeState();
    std::unique_ptr<WelcomeView> view = showWelcome(*state, recentStore);
    RecentProjectCard* card = view->recentsGrid().cards().front();
    RecentProjectCard::thumbnailReads().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(card->thumbnail().isNull());
    EXPECT_EQ(reads.load(), 0);
    EXPECT_EQ(card->durationText(), "62:05");
    EXPECT_EQ(card->dateText(), "5 min. ago");

    paintThumbnail(entry, QColor(200, 40, 160));
    // The spy is set up before the path changes, so the signal can't slip by unseen.
    QSignalSpy changed(card, &RecentProjectCard::thumbnailChanged);
    recentStore.updateThumbnailPath(entry.projectID, RecentProjectsStore::thumbnailRelativePath);
    ASSERT_TRUE(waitForSignal(changed));
    EXPECT_EQ(view->recentsGrid().cards().front(), card) << "the same card";
    EXPECT_TRUE(nearColor(centreColor(card->thumbnail()), QColor(200, 40, 160), 12));
    EXPECT_EQ(reads.load(), 1);

    // The picture made again under the same name (the project's first movie changed), and
    // the entry published again with a new length: the card shows both.
    const std::filesystem::path file = entry.bundlePath / RecentProjectsStore::thumbnailRelativePath;
    const auto firstWritten = std::filesystem::last_write_time(file);
    paintThumbnail(entry, QColor(30, 160, 220));
    // Two writes in quick succession may get the same time on a coarse file system. Moving it on
    // by a second makes sure the new picture differs from the old one in its time, as its path
    // does not.
    std::filesystem::last_write_time(file, firstWritten + 1s);
    // Copied from the store, not from `entry`, which still has no thumbnail path.
    RecentProject longer = recentStore.projects().front();
    longer.durationSeconds = 75.9;
    QSignalSpy changedAgain(card, &RecentProjectCard::thumbnailChanged);
    card->setProject(longer);
    // The new length shows at once, without waiting for the picture.
    EXPECT_EQ(card->durationText(), "1:15");
    ASSERT_TRUE(waitForSignal(changedAgain));
    EXPECT_TRUE(nearColor(centreColor(card->thumbnail()), QColor(30, 160, 220), 12));
    EXPECT_EQ(reads.load(), 2);
    card->setProject(longer);   // nothing new: nothing read
    // Proving that no read happens takes the same draining, or a late one would go uncounted.
    RecentProjectCard::thumbnailReads().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(reads.load(), 2);

    // The date is read afresh at each drawing.
    clockNow += 2h;
    // The entry is now 2 h 5 min old. No signal or new project reached the card in between; asking
    // for the text is enough.
    EXPECT_EQ(card->dateText(), "2 hr. ago");
}

// Reads that wait until the test lets each of them finish.
struct HeldReads {
    // Guards `gates`, which the test and the pool's threads both use.
    std::mutex mutex;
    // One semaphore per file, starting at zero. A permit released before the read arrives is kept,
    // so neither side has to come first.
    std::map<std::string, std::shared_ptr<QSemaphore>> gates;
    // Counts reads that have begun, including those still held, so a test can wait until a read is
    // really under way.
    std::atomic<int> started{0};

    // Finds or makes the file's semaphore. The key is the path's text, so the test must spell the
    // path as the card does. The lock ends on return; waiting under it would block release() too.
    std::shared_ptr<QSemaphore> gate(const std::filesystem::path& file)
    {
        std::lock_guard lock(mutex);
        auto& made = gates[file.string()];
        if (!made)
            made = std::make_shared<QSemaphore>();
        return made;
    }
    RecentProjectCard::ThumbnailReader reader()
    {
        // Captures `this`, so the HeldReads object must outlive every read it started.
        return [this](const std::filesystem::path& file) {
            std::shared_ptr<QSemaphore> wait = gate(file);
            ++started;
            // Blocks the pool's thread until release() grants one permit, which lets exactly one
            // read go on. The file is opened only after that.
            wait->acquire();
            return RecentProjectCard::fileReader()(file);
        };
    }
    void release(const std::filesystem::path& file) { gate(file)->release(); }
};

TEST_F(RecentProjectsTest, OnlyTheNewestReadOfALivingCardSetsItsPicture)
{
    RecentProject entry = recentBundle("Changing");
    paintThumbnail(entry, QColor(220, 40, 40), "thumbnails/old.jpg");
    paintThumbnail(entry, QColor(40, 40, 220), "thumbnails/new.jpg");
    entry.thumbnailPath = "thumbnails/old.jpg";
    RecentProjectsStore& recentStore = storeWith({entry});
    HeldReads held;
    WelcomeOptions held_options = options();
    // Takes the place of the fixture's counting reader, so `reads` stays at 0 here and
    // `held.started` counts instead.
    held_options.readThumbnail = held.reader();
    std::unique_ptr<AppState> state = makeWelcomeState();
    auto view = std::make_unique<WelcomeView>(*state, recentStore, held_options);
    view->resize(1200, 900);
    view->show();
    RecentProjectCard* card = view->recentsGrid().cards().front();
    // The old read must be under way before the path changes, or there would be no outdated result
    // to drop.
    ASSERT_TRUE(waitUntil([&] { return held.started == 1; }));

    // The path changes while the old read is still running; the new read ends first.
    recentStore.updateThumbnailPath(entry.projectID, "thumbnails/new.jpg");
    // Reached only if the pool runs two reads at once, as the first is still blocked.
    ASSERT_TRUE(waitUntil([&] { return held.started == 2; }));
    QSignalSpy changed(card, &RecentProjectCard::thumbnailChanged);
    held.release(entry.bundlePath / "thumbnails/new.jpg");
    ASSERT_TRUE(waitForSignal(changed));
    EXPECT_TRUE(nearColor(centreColor(card->thumbnail()), QColor(40, 40, 220), 12));

    // The outdated read ends later and is dropped.
    held.release(entry.bundlePath / "thumbnails/old.jpg");
    RecentProjectCard::thumbnailReads().waitForDone();
    QCoreApplication::processEvents();
    // Still the one signal from the new picture: the late red result neither announced itself nor
    // replaced the blue one.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(nearColor(centreColor(card->thumbnail()), QColor(40, 40, 220), 12));

    // A read that ends after its card is gone reaches nothing.
    recentStore.updateThumbnailPath(entry.projectID, "thumbnails/old.jpg");
    // The old path again, with the same semaphore. Its single permit was used up by the first
    // read, so this third one is held as well.
    ASSERT_TRUE(waitUntil([&] { return held.started == 3; }));
    // A QPointer turns null when its object is destroyed, which shows that the card went with the
    // view while its read was still held.
    QPointer<RecentProjectCard> gone(card);
    view.reset();
    EXPECT_TRUE(gone.isNull());
    held.release(entry.bundlePath / "thumbnails/old.jpg");
    RecentProjectCard::thumbnailReads().waitForDone();
    QCoreApplication::processEvents();
    SUCCEED() << "nothing was written into the deleted card";
}

TEST_F(RecentProjectsTest, ACardOpensItsProjectAndACardWhoseFolderVanishedShowsTheOpenProjectAlert)
{
    const std::vector<RecentProject> entries{recentBundle("Stays"), recentBundle("Goes", 120s)};
    RecentProjectsStore& recentStore = storeWith(entries);
    // Marks the onboarding as done, so that the content view starts on the welcome screen.
    defaults.setValue(ContentView::hasCompletedOnboardingKey, true);
    std::unique_ptr<AppState> state = makeWelcomeState();
    ViewRequests requests;
    ContentView content(*state, requests, shellClock, [] {});
    content.resize(1200, 760);
    content.show();
    // Null if another screen is showing, which the next line turns into a clear failure.
    auto* view = qobject_cast<WelcomeView*>(content.currentScreen());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->recentsGrid().cards().size(), 2u);

    // The folder goes while the grid is on screen: the card stays until the next showing.
    std::filesystem::remove_all(entries[1].bundlePath);
    RecentProjectCard* goes = view->recentsGrid().cards()[1];
    QTest::mouseClick(goes, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return content.errorAlert() != nullptr; }));
    // The failed opening must leave the user where they were.
    EXPECT_EQ(state->screen(), AppScreen::welcome);
    EXPECT_EQ(content.errorAlert()->text(), localizedText("app.error.openProject"));
    EXPECT_EQ(view->recentsGrid().cards().size(), 2u);
    content.errorAlert()->reject();

    // "Stays" was opened 60 s ago and "Goes" 120 s ago, so the first card is the one whose folder
    // still exists.
    QTest::mouseClick(view->recentsGrid().cards()[0], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return state->screen() == AppScreen::editor; }));
    EXPECT_EQ(state->currentBundle()->folder(), entries[0].bundlePath);
    EXPECT_EQ(recentStore.projects().front().name, "Stays");
}

} // namespace
