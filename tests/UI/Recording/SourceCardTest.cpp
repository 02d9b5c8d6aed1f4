/*
 * Checks what a source card draws, says and asks for. Four tests show a real picker: a scripted
 * discovery hands it sources, the cards in view ask the thumbnail cache for a picture, and
 * scripted snapshots answer on workers. Pictures therefore arrive late, and a test waits for the
 * cache or the workers, then lets events run, before it reads the pixels of a new picture. The
 * requests kept by the snapshots show which cards asked and how often. The names test builds its
 * cards directly, with no picker.
 */
#include "TestSupport/Workers.h"
#include "UI/Recording/RecordingFlowFixture.h"
#include "UI/Recording/SourceCard.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The colour in the middle of the card's thumbnail area.
QColor thumbnailCentre(SourceCard& card)
{
    // The thumbnail starts 11 from the card's edges, so it is 22 narrower than the card, and half
    // its height below its top edge is its middle. A card 222 wide has a thumbnail 200 wide,
    // sampled at x = 111 and y = 11 + 100 / thumbnailAspect.
    const QImage drawn = card.grab().toImage();
    const double inner = card.width() - 22.0;
    return drawn.pixelColor(card.width() / 2, static_cast<int>(11 + inner / SourceCard::thumbnailAspect / 2));
}

class SourceCardTest : public ::testing::Test, protected RecordingFlowFixture {
protected:
    // Screenshots still being taken use the snapshots below.
    ~SourceCardTest() override { waitForWorkers(); }

    std::unique_ptr<SourcePickerView> showPicker(std::vector<CaptureSource> sources)
    {
        auto view = std::make_unique<SourcePickerView>(*state, discovery.discovery(), thumbnails);
        view->resize(1200, 700);
        view->show();
        // Made after show(), which starts the reload and sets the loading flag, so the change it
        // catches is the one that ends the reload.
        QSignalSpy taken(view.get(), &SourcePickerView::isLoadingSourcesChanged);
        discovery.finish(std::move(sources));
        EXPECT_TRUE(waitForSignal(taken, 10000));
        return view;
    }
    // Waits until the cache has stored a picture for `id`.
    bool waitForImage(const std::string& id)
    {
        return waitUntil([&] { return thumbnails.image(id).has_value(); }, std::chrono::seconds(10));
    }

    ScriptedDiscovery discovery;
    ScriptedSnapshots snapshots;
    // Takes its snapshotter from snapshots, so it must be declared after it; members are destroyed
    // in reverse order, the cache before the snapshots.
    SourceThumbnailCache thumbnails{snapshots.snapshotter()};
    std::unique_ptr<AppState> state = makeState();
};

TEST_F(SourceCardTest, APlaceholderOfItsKindUntilTheThumbnailArrives)
{
    snapshots.colors["display-1"] = QColor(200, 40, 40);
    auto view = showPicker({displayOne()});
    SourceCard& card = *view->cards().at(0);
    EXPECT_TRUE(card.isInView());
    ASSERT_TRUE(waitForImage("display-1"));
    EXPECT_EQ(snapshots.askedFor("display-1"), 1);
    // Being stored in the cache is not yet being drawn: pending events run first so the card can
    // take the picture.
    QCoreApplication::processEvents();
    EXPECT_TRUE(nearColor(thumbnailCentre(card), QColor(200, 40, 40)));

    // After a clear the card on screen asks again, though its source did not change.
    snapshots.colors["display-1"] = QColor(40, 200, 40);
    thumbnails.clear();
    EXPECT_FALSE(nearColor(thumbnailCentre(card), QColor(200, 40, 40))) << "the placeholder is back";
    ASSERT_TRUE(waitForImage("display-1"));
    EXPECT_EQ(snapshots.askedFor("display-1"), 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(nearColor(thumbnailCentre(card), QColor(40, 200, 40)));
}

TEST_F(SourceCardTest, AFailedThumbnailKeepsThePlaceholderUntilTheNextReload)
{
    // No colour is set for display-1, which makes its scripted screenshot fail.
    auto view = showPicker({displayOne()});
    SourceCard& card = *view->cards().at(0);
    waitForWorkers();
    ASSERT_EQ(snapshots.askedFor("display-1"), 1);
    const QImage placeholder = card.grab().toImage();
    waitForWorkers();
    QCoreApplication::processEvents();
    EXPECT_EQ(card.grab().toImage(), placeholder);
    EXPECT_FALSE(thumbnails.image("display-1"));

    snapshots.colors["display-1"] = QColor(30, 30, 220);
    // This reload's discovery is never finished, so the second request comes from the card already
    // on screen and not from a new one. The count of 2 also shows that nothing was retried in
    // between.
    view->refresh();
    ASSERT_TRUE(waitForImage("display-1")) << "the reload's clear makes the card on screen ask again";
    EXPECT_EQ(snapshots.askedFor("display-1"), 2);
}

TEST_F(SourceCardTest, OnlyCardsInViewAskForThumbnails)
{
    std::vector<CaptureSource> windows;
    for (int index = 0; index < 40; ++index)
        windows.push_back(source("window-" + std::to_string(100 + index), CaptureSource::Kind::window,
                                 "Window " + std::to_string(index), "App"));
    auto view = showPicker(windows);
    state->setAvailableSources(windows);
    view->setFilterMode(SourcePickerView::SourceFilter::window);
    ASSERT_EQ(view->cards().size(), 40u);
    QCoreApplication::processEvents();

    std::set<std::string> inView;
    for (const SourceCard* card : view->cards()) {
        if (card->isInView())
            inView.insert(card->source().id);
    }
    ASSERT_FALSE(inView.empty());
    ASSERT_LT(inView.size(), 20u) << "a 700 pixel high picker shows a few rows";
    EXPECT_TRUE(inView.contains("window-100"));
    EXPECT_FALSE(inView.contains("window-139"));
    waitForWorkers();   // the screenshots are taken on workers
    const std::vector<std::string> asked = snapshots.askedSoFar();
    // Turning the list into a set drops repeats: this compares who asked, not how often.
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()), inView);

    // Scrolled to the end, the last cards come into view and ask.
    QScrollBar* scroll = view->gridScrollArea().verticalScrollBar();
    scroll->setValue(scroll->maximum());
    EXPECT_TRUE(view->cards().back()->isInView());
    EXPECT_FALSE(view->cards().front()->isInView());
    waitForWorkers();
    EXPECT_EQ(snapshots.askedFor("window-139"), 1);
    EXPECT_EQ(snapshots.askedFor("window-100"), 1) << "cards going out of view ask for nothing";
}

TEST_F(SourceCardTest, AccessibleNamesOfTheThreeKinds)
{
    struct Case { CaptureSource source; const char* name; const char* placeholder; };
    const Case cases[] = {
        {displayOne(), "Display Display 1, 320 \u00d7 180", "display"},
        {source("window-5", CaptureSource::Kind::window, "Notes", "Editor"), "Window Notes, Editor", "macwindow"},
        {source("app-org.example.Mail", CaptureSource::Kind::app, "Mail", "3 windows"), "App Mail", "app.badge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The card is never shown; its names must be ready once it is built. The app's subtitle "3
        // windows" is left out of its name, while a window's subtitle follows its title.
        SourceCard card(c.source, thumbnails);
        EXPECT_EQ(card.accessibleName().toStdString(), c.name);
        EXPECT_EQ(card.accessibleDescription(), "Chooses this source for the recording");
        EXPECT_STREQ(SourceCard::placeholderSymbol(c.source.kind), c.placeholder);
    }
}

TEST_F(SourceCardTest, ALongTitleStaysOnOneLine)
{
    CaptureSource longTitle = source("window-7", CaptureSource::Kind::window, std::string(200, 'W'), std::string(200, 's'));
    auto view = showPicker({longTitle});
    view->setFilterMode(SourcePickerView::SourceFilter::window);
    SourceCard& card = *view->cards().at(0);
    EXPECT_EQ(card.height(), card.heightForWidth(card.width()));
    // A card with a short title gives the height to match: if 200 characters wrapped, the long one
    // would be taller at the same width.
    EXPECT_EQ(card.heightForWidth(card.width()), SourceCard(displayOne(), thumbnails).heightForWidth(card.width()));
}

} // namespace
