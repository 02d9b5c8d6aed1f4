/*
 * Checks the sound meters first as plain functions that turn a linear level into decibels, a fill
 * share and a color, then as rows and bars on the live screen fed by a fake OBS server. For the
 * screen tests the server's replies are prepared before connecting, and level or mute events then
 * pass through the live state to the rows. Events arrive asynchronously, so each test that sends
 * one waits for the state to change before it reads a widget.
 */
#include "UI/Live/LiveScreenFixture.h"

#include "UI/Design/Brand.h"
#include "UI/Live/AudioLevel.h"
#include "UI/Live/AudioLevelBar.h"
#include "UI/Live/AudioMeterRow.h"
#include "UI/Live/AudioSection.h"
#include "UI/Live/LiveStyle.h"

#include <QLabel>
#include <QToolButton>

#include <cmath>

namespace {

using ConnectionState = LiveState::ConnectionState;

// A level in dB becomes a linear multiplier as 10^(dB/20), so -3 dB is about 0.708 and -12 dB
// about 0.251. Computing them here puts the cases right on the color thresholds, which rounded
// literals would miss.
const double kMinus3dB = std::pow(10.0, -3.0 / 20);
const double kMinus12dB = std::pow(10.0, -12.0 / 20);

// One input of an InputVolumeMeters event: per channel [magnitude, peak, input peak].
nlohmann::json meterInput(const std::string& name, const std::vector<double>& magnitudes)
{
    nlohmann::json channels = nlohmann::json::array();
    // The peak is 1.2 times the magnitude but capped at 1: 0.5 gives 0.6, while 2.0 gives 1.0 with
    // its magnitude left at 2.0.
    for (double magnitude : magnitudes)
        channels.push_back({magnitude, std::min(1.0, magnitude * 1.2), magnitude});
    return {{"inputName", name}, {"inputLevelsMul", channels}};
}

// Gives the first row with that name, or null if there is none, so callers assert on the result
// before using it.
AudioMeterRow* rowNamed(const LiveView& view, const std::string& name)
{
    for (AudioMeterRow* row : view.audioSection()->rows())
        if (row->name() == name)
            return row;
    return nullptr;
}

TEST(AudioLevel, FillAndColorFollowTheDecibels)
{
    ensureDarkWidgetApplication();
    struct Case {
        const char* name;
        double level;
        double fill;
        QColor color;
    };
    // The fill is (dB + 60) / 60, so -12 dB gives 48 / 60 = 0.8 and -3 dB gives 0.95. Both
    // thresholds belong to the lower color: exactly -12 dB is still success and exactly -3 dB
    // still warning. The fraction is held at 0 from below but not at 1 from above, as 2.0 gives
    // about 1.1.
    const Case cases[] = {
        {"silence", 0, 0, Brand::success()},
        {"below zero", -0.5, 0, Brand::success()},
        {"-60 dB", 0.001, 0, Brand::success()},
        {"-20 dB", 0.1, 2.0 / 3, Brand::success()},
        {"exactly -12 dB", kMinus12dB, 0.8, Brand::success()},
        {"-6 dB", 0.5, (20 * std::log10(0.5) + 60) / 60, Brand::warning()},
        {"exactly -3 dB", kMinus3dB, 0.95, Brand::warning()},
        {"-1.9 dB", 0.8, (20 * std::log10(0.8) + 60) / 60, Brand::destructive()},
        {"full scale", 1.0, 1, Brand::destructive()},
        {"above full scale", 2.0, (20 * std::log10(2.0) + 60) / 60, Brand::destructive()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(levelFillFraction(c.level), c.fill, 1e-12);
        EXPECT_EQ(levelColor(c.level), c.color);
    }
    // Zero has no logarithm, so the function answers with no value instead of minus infinity.
    EXPECT_EQ(levelDecibels(0), std::nullopt);
    EXPECT_DOUBLE_EQ(*levelDecibels(kMinus3dB), -3);
}

TEST_F(LiveScreenTest, MetersFollowOBSLevelEventsWithAtMostTwoBars)
{
    struct Case {
        std::string input;
        std::vector<double> levels;   // none: no reading in the event
        std::size_t bars;
        double fillWidth;             // of the first bar
        QColor color;
    };
    // Widths are the fill share of an 80 pixel track: 0.8 * 80 = 64 and 0.95 * 80 = 76. "Surround"
    // sends six channels but gets two bars, the first showing channel 0. Just one case may have no
    // levels, because the wait for the readings below counts on it.
    const Case cases[] = {
        {"Silent", {0}, 1, 0, Brand::success()},
        {"Whisper", {0.001}, 1, 0, Brand::success()},
        {"Room", {0.1, 0.1}, 2, 80.0 * 2 / 3, Brand::success()},
        {"Music", {kMinus12dB}, 1, 64, Brand::success()},
        {"Voice", {0.5}, 1, 80 * (20 * std::log10(0.5) + 60) / 60, Brand::warning()},
        {"Edge", {kMinus3dB}, 1, 76, Brand::warning()},
        {"Loud", {0.8}, 1, 80 * (20 * std::log10(0.8) + 60) / 60, Brand::destructive()},
        {"Full", {1.0}, 1, 80, Brand::destructive()},
        {"Hot", {2.0}, 1, 80, Brand::destructive()},   // capped at the track
        {"Surround", {0.5, 0.1, 0.2, 0.3, 0.4, 0.6}, 2, 80 * (20 * std::log10(0.5) + 60) / 60, Brand::warning()},
        {"Unheard", {}, 0, 0, {}},
    };
    FakeObsServer peer;
    nlohmann::json inputs = nlohmann::json::array();
    nlohmann::json meters = nlohmann::json::array();
    for (const Case& c : cases) {
        inputs.push_back({{"inputName", c.input}, {"unversionedInputKind", "pulse_input_capture"}});
        // An input without levels is listed by OBS but left out of the event, which is how a row
        // ends up with no bars.
        if (!c.levels.empty())
            meters.push_back(meterInput(c.input, c.levels));
    }
    peer.responses["GetInputList"] = {{"inputs", inputs}};
    peer.responses["GetInputMute"] = {{"inputMuted", false}};
    ASSERT_TRUE(connectTo(peer));
    // The level event goes out only after all inputs are known, so that each reading has a row to
    // land in.
    ASSERT_TRUE(waitUntil([&] { return state().audioInputs().size() == std::size(cases); }));
    EXPECT_TRUE(view->audioSection()->isVisible());
    peer.sendEvent("InputVolumeMeters", {{"inputs", meters}});
    ASSERT_TRUE(waitUntil([&] { return state().audioLevels().size() == std::size(cases) - 1; }));

    ASSERT_EQ(view->audioSection()->rows().size(), std::size(cases));
    // Rows are matched to cases by index, so this also checks that they keep the order of OBS's
    // input list.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.input);
        AudioMeterRow* row = view->audioSection()->rows()[i];
        EXPECT_EQ(row->name(), c.input);
        EXPECT_TRUE(row->nameLabel()->isVisible());
        EXPECT_TRUE(row->muteButton()->isVisible());
        ASSERT_EQ(row->bars().size(), c.bars);
        if (c.bars == 0)
            continue;
        EXPECT_NEAR(row->bars()[0]->fillWidth(), c.fillWidth, 1e-9);
        EXPECT_EQ(row->bars()[0]->fillColor(), c.color);
        EXPECT_EQ(row->bars()[0]->size(), QSize(80, 12));
        EXPECT_TRUE(row->bars()[0]->isVisible());
        // The bar's peak is the second number of the channel's triple, not its magnitude: "Voice"
        // at 0.5 has a peak of 0.6.
        EXPECT_DOUBLE_EQ(row->bars()[0]->peak(), std::min(1.0, c.levels[0] * 1.2));
        EXPECT_EQ(row->bars()[0]->opacity(), 1.0);
    }
    screenshot(*view, "live-meters.png");
}

TEST_F(LiveScreenTest, MuteAsksOBSAndTheRowFollowsOnlyItsReport)
{
    FakeObsServer peer;
    peer.responses["GetInputList"] = {{"inputs", {{{"inputName", "Mic"}, {"unversionedInputKind", "pulse_input_capture"}}}}};
    peer.responses["GetInputMute"] = {{"inputMuted", false}};
    ASSERT_TRUE(connectTo(peer));
    // Waiting for the first mute report makes sure the symbol checked below rests on an answer
    // from OBS.
    ASSERT_TRUE(waitUntil([&] { return state().muteStates().count("Mic") == 1; }));
    peer.sendEvent("InputVolumeMeters", {{"inputs", {meterInput("Mic", {0.5, 0.25})}}});
    ASSERT_TRUE(waitUntil([&] { return state().audioLevels().count("Mic") == 1; }));
    AudioMeterRow* row = rowNamed(*view, "Mic");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->muteButton()->property("symbol").toString(), "speaker.wave.2.fill");

    // Requests are filtered by input name because syncWith also sends ToggleInputMute, for its own
    // mark, and would otherwise be counted as a click.
    const auto micToggles = [&peer] {
        std::size_t count = 0;
        for (const nlohmann::json& request : peer.requests("ToggleInputMute"))
            count += request["requestData"] == nlohmann::json{{"inputName", "Mic"}} ? 1 : 0;
        return count;
    };
    QTest::mouseClick(row->muteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return micToggles() == 1; }));
    // One more request has reached the peer by now, so a row that muted itself on the click would
    // be caught here.
    ASSERT_TRUE(syncWith(peer));
    EXPECT_FALSE(row->isMuted()) << "only OBS's report mutes the row";

    peer.sendEvent("InputMuteStateChanged", {{"inputName", "Mic"}, {"inputMuted", true}});
    ASSERT_TRUE(waitUntil([&] { return row->isMuted(); }));
    EXPECT_EQ(row->muteButton()->property("symbol").toString(), "speaker.slash.fill");
    EXPECT_EQ(row->nameLabel()->palette().color(QPalette::WindowText), whiteAt(0.3));
    ASSERT_EQ(row->bars().size(), 2u);
    for (const AudioLevelBar* bar : row->bars()) {
        EXPECT_EQ(bar->opacity(), 0.3);
        EXPECT_TRUE(bar->isMuted());
    }
    // 0.5 is about -6.02 dB, so the bar stays about 71.97 pixels wide; muting changes its opacity,
    // not its length.
    EXPECT_NEAR(row->bars()[0]->fillWidth(), 80 * (20 * std::log10(0.5) + 60) / 60, 1e-9) << "length still follows the level";
}

TEST_F(LiveScreenTest, AMuteBeforeAnyClientExistsMakesTheClient)
{
    // Inputs left from an earlier connection: the screen shows no meters while
    // disconnected, but the row's button still works through the root state.
    showView();
    state().setAudioInputs({"Mic"});
    AudioMeterRow* row = rowNamed(*view, "Mic");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->bars().empty()) << "no reading";
    // Setting the inputs directly has not created a client, so the one found after the click must
    // come from the button.
    ASSERT_EQ(app->liveClient(), nullptr);
    row->muteButton()->click();
    EXPECT_NE(app->liveClient(), nullptr);
}

TEST_F(LiveScreenTest, ConnectedWithoutAudioInputsShowsTheGridAlone)
{
    FakeObsServer peer;
    ASSERT_TRUE(connectTo(peer));
    // An absent section can't be waited for, so the peer is synced first to let the connection
    // settle.
    ASSERT_TRUE(syncWith(peer));
    EXPECT_TRUE(state().audioInputs().empty());
    EXPECT_FALSE(view->audioSection()->isVisible());
}

} // namespace
