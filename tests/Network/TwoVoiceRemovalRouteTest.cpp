#include "TestSupport/ApiFixture.h"

#include "App/AnalysisEngines.h"
#include "TestSupport/TwoVoiceRemoval.h"
#include "Document/ProjectBundle.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// The real silence search; the route's filler-word search is left out, so that the table
// is about what each track says and not about what a recogniser makes of a tone.
struct TwoVoiceRoute : ApiFixture {
    TwoVoiceRoute()
        : ApiFixture([](AppEnvironment& environment) {
              environment.analyses.detectSilences = [](const SilenceDetector::HeardSound& sound, double threshold,
                                                       double minDuration, bool) {
                  return SilenceDetector(LocalWhisper::shared()).detect(sound, threshold, minDuration, false);
              };
          })
    {
    }
};

} // namespace

// POST …/remove-silences cuts as the sheet does: every heard track decides at its volume,
// within the clip's range; the pieces lie end to end, through a ramp too; with ripple on
// the row closes up. Its answer counts the regions cut and names the pieces in order.
TEST_F(TwoVoiceRoute, KeepsWhatEitherVoiceSaysAndClosesTheRowWithRipple)
{
    for (std::size_t i = 0; i < TwoVoiceSilences::cases().size(); ++i) {
        const TwoVoiceSilences::Case& c = TwoVoiceSilences::cases()[i];
        SCOPED_TRACE(c.name);
        const std::filesystem::path recording = dir.path() / ("voices-" + std::to_string(i) + ".mov");
        ASSERT_TRUE(TwoVoiceSilences::writeRecording(recording, c));
        for (const bool ramped : {false, true}) {
            for (const bool rippleOn : {true, false}) {
                SCOPED_TRACE(std::string(ramped ? "ramped" : "one speed") + (rippleOn ? ", ripple on" : ", ripple off"));
                const TwoVoiceTimeline timeline(c, "media/take.mov", ramped);
                const std::string name = "Voices " + std::to_string(i) + (ramped ? " ramped" : "") + (rippleOn ? " ripple" : "");
                const std::filesystem::path folder = makeBundle(name, timeline.project);
                std::filesystem::create_directories(folder / "media");
                std::filesystem::copy_file(recording, folder / "media" / "take.mov");
                state->openProject(folder);
                ASSERT_NE(state->currentBundle(), nullptr);
                defaults.setValue(QStringLiteral("velnor.screen.rippleEdit"), rippleOn);

                // Cut at the tones' own edges: the table is about which track is heard.
                const RawHttpReply reply =
                    post("/project/clip/" + timeline.take.id.uuidString() + "/remove-silences", R"({"margin": 0})");
                ASSERT_EQ(reply.status, 200) << reply.body;
                const Project& after = state->currentBundle()->project();
                timeline.expectRemoved(after, c, rippleOn);

                const json answer = reply.json();
                EXPECT_EQ(answer["regionsRemoved"], c.kept.size() + 1) << "the silences between the in and out points";
                ASSERT_EQ(answer["clipIds"].size(), c.kept.size());
                double pieces = 0;
                for (const json& id : answer["clipIds"]) {
                    const Clip* piece = after.timeline.clip(*Uuid::fromString(id.get<std::string>()));
                    ASSERT_NE(piece, nullptr);
                    pieces += piece->timelineDuration().seconds;
                }
                EXPECT_NEAR(answer["duration"].get<double>(), pieces, 0.01);
                EXPECT_NEAR(answer["secondsRemoved"].get<double>(), timeline.take.timelineDuration().seconds - pieces, 0.01);
                EXPECT_EQ(state->undoStack().undoText(), "Remove Silences");
            }
        }
    }
}
