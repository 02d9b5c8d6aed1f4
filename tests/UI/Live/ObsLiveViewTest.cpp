#include "TestSupport/ObsStudio.h"
#include "UI/Live/LiveScreenFixture.h"
#include "UI/Live/SceneCard.h"
#include "UI/Live/SceneGrid.h"

namespace {

using ConnectionState = LiveState::ConnectionState;

// The live screen against OBS Studio itself: its scene collection "Velnor Test" holds
// Intro, Screen and Outro, Intro on the air.
class ObsLiveViewTest : public LiveScreenTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(obs.start()) << obs.log();
        obsConfigFolder = obs.configFolder();
        open();
    }

    ObsStudio obs;
};

TEST_F(ObsLiveViewTest, AClickOnACardSwitchesOBSAndTheCardLights)
{
    EXPECT_EQ(state().config().port, obs.port()) << "OBS's own settings were found";
    // OBS listens on every interface; stay on loopback.
    state().setConfig({"127.0.0.1", obs.port(), ObsStudio::password, true});
    showView();
    view->connectionButton()->click();
    ASSERT_TRUE(waitUntil([this] { return state().connectionState().is<ConnectionState::Connected>(); })) << state().statusLabel();

    const std::vector<SceneCard*>& cards = view->sceneGrid()->cards();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[2]->name(), "Outro");
    EXPECT_TRUE(cards[0]->isActive());
    EXPECT_FALSE(cards[2]->isActive());

    QTest::mouseClick(cards[2], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return state().currentScene() == "Outro"; })) << obs.log();
    EXPECT_TRUE(cards[2]->isActive());
    EXPECT_FALSE(cards[0]->isActive());

    // OBS's own answer, asked on a connection of its own.
    ObsEventLog probe(obs.port());
    ASSERT_TRUE(probe.waitUntilIdentified());
    probe.request("GetCurrentProgramScene");
    ASSERT_TRUE(waitUntil([&] { return !probe.awaiting(); }));
    ASSERT_TRUE(probe.response("GetCurrentProgramScene"));
    EXPECT_EQ((*probe.response("GetCurrentProgramScene"))["currentProgramSceneName"], "Outro");

    // The screenshots OBS rendered reach the cards.
    ASSERT_TRUE(waitUntil([&] { return !cards[1]->thumbnail().isNull(); }));
    EXPECT_EQ(cards[1]->thumbnail().width(), 320);
}

} // namespace
