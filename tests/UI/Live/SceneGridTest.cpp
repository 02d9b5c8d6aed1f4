/*
 * Checks the scene grid from its arithmetic up to its traffic with OBS. The plain tests call the
 * shortcut, column and look functions directly with tables of values. The fixture tests connect
 * the live screen to a FakeObsServer, then set the cards beside the requests the peer logged. That
 * log keeps growing during a test, so expected lists hold everything since the connection was made
 * unless a test notes where it started.
 */
#include "UI/Live/LiveScreenFixture.h"

#include "UI/Design/Brand.h"
#include "UI/Live/SceneCard.h"
#include "UI/Live/SceneGrid.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

using ConnectionState = LiveState::ConnectionState;

// Numbers from 1, as a user would: names("Scene", 12) gives "Scene 1" to "Scene 12", and a count
// of 0 gives an empty list.
std::vector<std::string> names(const char* prefix, int count)
{
    std::vector<std::string> result;
    for (int i = 1; i <= count; ++i)
        result.push_back(std::string(prefix) + " " + std::to_string(i));
    return result;
}

// Scene names in the order their screenshots were asked for. Repeats are kept, so a second refresh
// shows up as the same names again.
std::vector<std::string> screenshotSources(const FakeObsServer& peer)
{
    std::vector<std::string> sources;
    for (const nlohmann::json& request : peer.requests("GetSourceScreenshot"))
        sources.push_back(request["requestData"]["sourceName"].get<std::string>());
    return sources;
}

// These are requests and no more: a name here does not mean that the program scene changed.
std::vector<std::string> switchRequests(const FakeObsServer& peer)
{
    std::vector<std::string> scenes;
    for (const nlohmann::json& request : peer.requests("SetCurrentProgramScene"))
        scenes.push_back(request["requestData"]["sceneName"].get<std::string>());
    return scenes;
}

// A picture as OBS sends it: a JPEG in a data URI.
std::string jpegDataUri(QColor color, const char* word)
{
    // The same size that the thumbnail check expects after decoding.
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(color);
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 28, QFont::Bold));
    painter.drawText(picture.rect(), Qt::AlignCenter, QString::fromLatin1(word));
    // Ends the painting before the image is read; the painter would otherwise stay active on it
    // until the function returns.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 80);
    return "data:image/jpg;base64," + bytes.toBase64().toStdString();
}

// True for a grid without cards as well, so wait for the scenes before relying on it.
bool settled(const LiveView& view)
{
    for (const SceneCard* card : view.sceneGrid()->cards())
        if (!card->isSettled())
            return false;
    return true;
}

TEST(SceneGridShortcuts, TheFirstTenPositionsHaveDigits)
{
    // Positions count from 0 while the digits follow the number row: 1 to 9, then 0 for the tenth.
    // From index 10 on there is none.
    const std::pair<std::size_t, std::optional<char>> cases[] = {
        {0, '1'}, {1, '2'}, {8, '9'}, {9, '0'}, {10, std::nullopt}, {11, std::nullopt}, {1000, std::nullopt},
    };
    for (const auto& [index, digit] : cases) {
        SCOPED_TRACE(index);
        EXPECT_EQ(shortcutForIndex(index), digit);
    }
}

TEST(SceneGridColumns, AsManyAsFitBetweenTheirLimitsAndCentred)
{
    struct Case {
        double available;
        int count;
        double width;
        double leading;
    };
    // The values follow from columns of 220 to 280 with gaps of 14. For 944, four columns fit,
    // since 4 * 220 + 3 * 14 = 922, and each gets (944 - 42) / 4 = 225.5. For 600, two columns
    // would be 293 wide, so they stop at 280, and the 26 left over is split into 13 on either
    // side.
    const Case cases[] = {
        {100, 1, 100, 0},     // narrower than one column
        {220, 1, 220, 0},
        {300, 1, 280, 10},    // wider than the widest column: centred
        {454, 2, 220, 0},     // 220 + 14 + 220
        {600, 2, 280, 13},
        {944, 4, 225.5, 0},
        {2000, 8, 237.75, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        const GridColumns columns = GridColumns::fit(c.available);
        EXPECT_EQ(columns.count, c.count);
        EXPECT_DOUBLE_EQ(columns.width, c.width);
        EXPECT_DOUBLE_EQ(columns.leading, c.leading);
    }
    // Cards are 16:9 with a height held between 120 and 180: 220 gives 123.75, rounded to 124; 100
    // would give 56.25 and is raised to 120; 400 would give 225 and is cut to 180.
    EXPECT_EQ(SceneGrid::cardHeight(220), 124);
    EXPECT_EQ(SceneGrid::cardHeight(100), 120);
    EXPECT_EQ(SceneGrid::cardHeight(400), 180);
}

TEST(SceneCardLook, ActiveOutshinesHover)
{
    // This test has no fixture, so it sets up the application itself.
    ensureDarkWidgetApplication();
    struct Case {
        bool active;
        bool hovering;
        QColor fill;
        QColor border;
        double width;
    };
    QColor successFill = Brand::success();
    successFill.setAlphaF(0.15f);
    // The first two rows are equal: hovering changes nothing on an active card.
    const Case cases[] = {
        {true, false, successFill, Brand::success(), 2},
        {true, true, successFill, Brand::success(), 2},
        {false, true, QColor(255, 255, 255, 18), QColor(255, 255, 255, 46), 1},
        {false, false, QColor(255, 255, 255, 10), QColor(255, 255, 255, 20), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.active) + std::to_string(c.hovering));
        const SceneCard::Look look = SceneCard::look(c.active, c.hovering);
        // Compared as 8-bit channels, because QColor stores finer values and an alpha set as a
        // fraction need not equal one set as a whole number. Here 0.15 becomes 38.
        EXPECT_EQ(look.fill.rgba(), c.fill.rgba());
        EXPECT_EQ(look.border.rgba(), c.border.rgba());
        EXPECT_EQ(look.borderWidth, c.width);
    }
}

TEST_F(LiveScreenTest, TwelveScenesHaveTenShortcutsAndACardLightsOnlyWhenOBSSaysSo)
{
    FakeObsServer peer;
    peer.responses["GetSceneList"] = sceneList(names("Scene", 12), "Scene 1");
    ASSERT_TRUE(connectTo(peer));
    const std::vector<SceneCard*>& cards = view->sceneGrid()->cards();
    ASSERT_EQ(cards.size(), 12u);
    // The last two cards have neither a badge nor a shortcut, but they are still there and named.
    const char* badges[] = {"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5", "Ctrl+6",
                            "Ctrl+7", "Ctrl+8", "Ctrl+9", "Ctrl+0", "",       ""};
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cards[i]->name(), "Scene " + std::to_string(i + 1));
        EXPECT_EQ(cards[i]->badgeText().toStdString(), badges[i]);
        EXPECT_EQ(cards[i]->shortcut().isEmpty(), i >= 10);
        EXPECT_EQ(cards[i]->isActive(), i == 0);
    }

    // The pointer over a card lights it up a little; the active card keeps its look.
    QTest::mouseMove(cards[5], cards[5]->rect().center());
    ASSERT_TRUE(waitUntil([&] { return cards[5]->isHovering(); }));
    QTest::mouseMove(cards[6], cards[6]->rect().center());
    // Moving on must also clear the card that was left, so both sides are awaited.
    ASSERT_TRUE(waitUntil([&] { return cards[6]->isHovering() && !cards[5]->isHovering(); }));

    QTest::keyClick(view.get(), Qt::Key_3, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return switchRequests(peer) == std::vector<std::string>{"Scene 3"}; }));
    // The request has arrived and the peer has reported no change, so a card that lit by itself
    // would show up here.
    ASSERT_TRUE(syncWith(peer));
    EXPECT_TRUE(cards[0]->isActive()) << "nothing changes before OBS reports it";
    EXPECT_FALSE(cards[2]->isActive());

    peer.sendEvent("CurrentProgramSceneChanged", {{"sceneName", "Scene 3"}});
    ASSERT_TRUE(waitUntil([&] { return cards[2]->isActive(); }));
    for (std::size_t i = 0; i < cards.size(); ++i)
        EXPECT_EQ(cards[i]->isActive(), i == 2) << i;

    // Ctrl+0 is the tenth; a click works as the shortcut does, also on the active card.
    QTest::keyClick(view.get(), Qt::Key_0, Qt::ControlModifier);
    // Each request is awaited before the next input, which fixes the order compared below.
    ASSERT_TRUE(waitUntil([&] { return switchRequests(peer).size() == 2; }));
    QTest::mouseClick(cards[2], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return switchRequests(peer).size() == 3; }));
    // The peer never reported Scene 10, so Scene 3 was still active when clicked, and it was
    // requested all the same.
    EXPECT_EQ(switchRequests(peer), (std::vector<std::string>{"Scene 3", "Scene 10", "Scene 3"}));

    // A program scene that is none of the cards lights none.
    peer.sendEvent("CurrentProgramSceneChanged", {{"sceneName", "Backstage"}});
    // Waits on the state because no card will light to show that the event arrived.
    ASSERT_TRUE(waitUntil([&] { return state().currentScene() == "Backstage"; }));
    for (const SceneCard* card : cards)
        EXPECT_FALSE(card->isActive()) << card->name();
}

TEST_F(LiveScreenTest, CardsShowDecodableScreenshotsOnly)
{
    FakeObsServer peer;
    const std::vector<std::string> scenes{"Intro", "Screen", "Camera", "Interview with a guest who has a long title", "Outro"};
    peer.responses["GetSceneList"] = sceneList(scenes, "Screen");
    ASSERT_TRUE(connectTo(peer));
    // Shown while connected: one screenshot request per scene.
    ASSERT_TRUE(waitUntil([&] { return screenshotSources(peer).size() == scenes.size(); }));
    EXPECT_EQ(screenshotSources(peer), scenes);
    ASSERT_TRUE(waitUntil([&] { return settled(*view); }));
    screenshot(*view, "live-connected.png");

    // Camera gets valid base64 whose bytes are no image. The scene with the long title is left
    // out, so its request gets no reply.
    const std::map<std::string, std::string> pictures{
        {"Intro", jpegDataUri(QColor(40, 90, 200), "INTRO")},
        {"Screen", jpegDataUri(QColor(30, 150, 90), "SCREEN")},
        {"Camera", "data:image/jpg;base64," + QByteArray("not a picture at all").toBase64().toStdString()},
        {"Outro", jpegDataUri(QColor(170, 60, 120), "OUTRO")},
    };
    for (const nlohmann::json& request : peer.requests("GetSourceScreenshot")) {
        const auto picture = pictures.find(request["requestData"]["sourceName"].get<std::string>());
        if (picture != pictures.end())
            peer.reply(request, {{"imageData", picture->second}});
    }
    // Four, not three: the state keeps Camera's reply too, and it is the card that ends up without
    // a picture.
    ASSERT_TRUE(waitUntil([&] { return state().thumbnails().size() == 4; }));
    const std::vector<SceneCard*>& cards = view->sceneGrid()->cards();
    EXPECT_EQ(cards[0]->thumbnail().size(), QSize(320, 180));
    EXPECT_FALSE(cards[1]->thumbnail().isNull());
    EXPECT_TRUE(cards[2]->thumbnail().isNull()) << "bytes that are no picture";
    EXPECT_TRUE(cards[3]->thumbnail().isNull()) << "no screenshot";
    screenshot(*view, "live-thumbnails.png");
}

TEST_F(LiveScreenTest, AddedScenesBringAFullScreenshotRefreshRenamedOnesNone)
{
    FakeObsServer peer;
    peer.responses["GetSceneList"] = sceneList({"A", "B", "C"}, "A");
    ASSERT_TRUE(connectTo(peer));
    ASSERT_TRUE(syncWith(peer));
    EXPECT_EQ(screenshotSources(peer), (std::vector<std::string>{"A", "B", "C"}));

    // The new list must be in place before the event. The event itself carries an empty array, so
    // the four scenes can only come from asking for the list again.
    peer.responses["GetSceneList"] = sceneList({"A", "B", "C", "D"}, "A");
    peer.sendEvent("SceneListChanged", {{"scenes", nlohmann::json::array()}});
    ASSERT_TRUE(waitUntil([&] { return state().scenes().size() == 4; }));
    ASSERT_TRUE(syncWith(peer));
    // One added scene brings requests for all four, not just for D: 3 + 4 = 7.
    EXPECT_EQ(screenshotSources(peer), (std::vector<std::string>{"A", "B", "C", "A", "B", "C", "D"}));
    EXPECT_EQ(view->sceneGrid()->cards().size(), 4u);

    peer.responses["GetSceneList"] = sceneList({"A", "B", "Renamed", "D"}, "A");
    peer.sendEvent("SceneListChanged", {{"scenes", nlohmann::json::array()}});
    ASSERT_TRUE(waitUntil([&] { return state().scenes()[2].name == "Renamed"; }));
    ASSERT_TRUE(syncWith(peer));
    // Still seven: the list is as long as before and one name differs, which asks for no
    // screenshots.
    EXPECT_EQ(screenshotSources(peer).size(), 7u);
    EXPECT_EQ(view->sceneGrid()->cards()[2]->name(), "Renamed");
}

TEST_F(LiveScreenTest, TheFiveSecondTickRefreshesTheProgramSceneOnlyWhileConnected)
{
    struct Case {
        const char* name;
        bool connect;
        // Without a value the scene list names no program scene, so the tick has nothing to
        // refresh.
        std::optional<std::string> current;
        std::vector<std::string> requested;   // by the tick
    };
    const Case cases[] = {
        {"connected with a program scene", true, "B", {"B"}},
        {"connected before a program scene is known", true, std::nullopt, {}},
        {"disconnected", false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        showView();
        FakeObsServer peer;
        peer.responses["GetSceneList"] = sceneList({"A", "B"}, c.current);
        if (c.connect) {
            ASSERT_TRUE(connectTo(peer));
            ASSERT_TRUE(syncWith(peer));
        }
        // Connecting already asked for screenshots; those are counted here so that they can be
        // left out below.
        const std::size_t before = screenshotSources(peer).size();
        // The two steps add up to the 5000 ms at which the tick is due.
        clock.advance(std::chrono::milliseconds(4999));
        clock.advance(std::chrono::milliseconds(1));
        if (!c.connect) {
            EXPECT_EQ(app->liveClient(), nullptr) << "not even a client was made";
            // Without a connection there is no peer to sync with, so the case ends here.
            continue;
        }
        ASSERT_TRUE(syncWith(peer));
        const std::vector<std::string> sources = screenshotSources(peer);
        // Compares just what the tick added. In the first case the log goes from A, B to A, B, B,
        // and the part after the first two is B.
        EXPECT_EQ(std::vector<std::string>(sources.begin() + static_cast<long>(before), sources.end()), c.requested);
    }
}

} // namespace
