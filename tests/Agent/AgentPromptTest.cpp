/*
 * Pins the text the model is given: the project summary from buildProjectContext and the system
 * prompt that agentSystemPrompt wraps around it. The summary is compared as a whole string for no
 * project, an empty one and several timelines, so its wording, rounding and line breaks are all
 * fixed. The system prompt is checked by its opening, its section headings and the full list of
 * names the tools accept.
 */
#include "Agent/AgentPrompt.h"

#include "Document/ProjectBundle.h"
#include "TestSupport/ProjectSamples.h"

#include <gtest/gtest.h>

namespace {

// The summary of each kind of project, as the model reads it.
TEST(AgentPrompt, TheProjectSummaryNamesEveryClipWithItsLengthAndId)
{
    EXPECT_EQ(buildProjectContext(nullptr), "No project open.");

    // Wraps the project in a bundle held in memory; the path need not exist. The bundle lives only
    // for the call, which is enough because the summary is returned as a string of its own.
    const auto summaryOf = [](const Project& project) {
        const ProjectBundle bundle("/nonexistent/Demo.velnorscreen", project);
        return buildProjectContext(&bundle);
    };
    EXPECT_EQ(summaryOf(sampleProject("Empty")), "Project 'Empty' is open but has no clips.");

    Project demo = sampleProject("Demo");
    demo.timeline.add(sampleClip("Recording 1", 0, 0, 9.46));
    demo.timeline.add(sampleClip("Recording 2", 9.46, 0, 5.3));
    const std::string first = demo.timeline.clips[0].id.uuidString();
    const std::string second = demo.timeline.clips[1].id.uuidString();
    // The clips last 9.46 and 5.3 seconds and follow each other without a gap. Together they make
    // 14.76, which the total gives as 15.0s, while each clip's own length is rounded to a tenth.
    // The last line ends without a line break.
    EXPECT_EQ(summaryOf(demo), "Project 'Demo' \u2014 2 clips, 15.0s total:\n- Recording 1 (9.5s) ID: " + first +
                                   "\n- Recording 2 (5.3s) ID: " + second);

    Project one = sampleProject("One");
    one.timeline.add(sampleClip("Take", 0, 0, 3));
    // The count is not inflected: a single clip still reads "1 clips".
    EXPECT_EQ(summaryOf(one), "Project 'One' \u2014 1 clips, 3.0s total:\n- Take (3.0s) ID: " +
                                  one.timeline.clips[0].id.uuidString());

    // A speed of 0 counts as 0.01; the total is what the export writes (the gap before
    // "Late" black, the music to its end past the picture) and rounds half away from zero.
    Project stopped = sampleProject("Still");
    // At a speed of 0, taken as 0.01, the 0.025 seconds of source last 0.025 / 0.01 = 2.5 seconds.
    stopped.timeline.add(sampleClip("Frozen", 0, 0, 0.025, 0));
    stopped.timeline.add(sampleClip("Late", 40, 0, 2));
    Clip music = sampleClip("Music", 0, 0, 42.5, 1, 1);
    // Without a video path the clip adds no picture, yet it still lengthens the total: "Late" ends
    // at 42, the music at 42.5. That rounds to 43.0; rounding half to even would give 42.0.
    music.sourceVideoPath.clear();
    stopped.timeline.add(music);
    EXPECT_EQ(summaryOf(stopped), "Project 'Still' \u2014 3 clips, 43.0s total:\n- Frozen (2.5s) ID: " +
                                      stopped.timeline.clips[0].id.uuidString() + "\n- Late (2.0s) ID: " +
                                      stopped.timeline.clips[1].id.uuidString() + "\n- Music (42.5s) ID: " +
                                      stopped.timeline.clips[2].id.uuidString());
}

TEST(AgentPrompt, TheSystemPromptCarriesTheSummaryAndTheToolsVocabulary)
{
    const std::string summary = "Project 'Demo' is open but has no clips.";
    const std::string prompt = agentSystemPrompt(summary);
    EXPECT_TRUE(prompt.starts_with("You are the AI video editor inside Velnor Screen")) << prompt;
    EXPECT_NE(prompt.find("a cinematic screen recording app for the Linux desktop"), std::string::npos);
    // The summary must stand unchanged between its heading and the next section, with one empty
    // line after it.
    EXPECT_NE(prompt.find("\n\nCURRENT PROJECT STATE:\n" + summary + "\n\nCAPABILITIES:\n"), std::string::npos);
    EXPECT_NE(prompt.find("\n\nSTYLE GUIDE:\n"), std::string::npos);
    // One unbroken string, so the order of the lists, the order of names within them and the empty
    // lines around the block are all fixed. Adding or renaming a preset means changing it here
    // too.
    const std::string vocabulary =
        "\n\nGRADIENT PRESETS: Sunset, Indigo, Tarnwick, Aurora, Lowcountry, Charcoal, Mint, Berry\n"
        "CHROME STYLES: macOS, safari, chrome, arc, iphone, ipad, none\n"
        "SHADOW STYLES: none, subtle, premium, dramatic\n"
        "TEXT POSITIONS: topCenter, middleCenter, bottomCenter, lowerThird\n"
        "TEXT STYLES: default, titleCard, lowerThird, caption\n"
        "TEXT ANIMATIONS: none, fadeIn, slideUp, slideLeft, zoom, typewriter\n"
        "EXPORT PRESETS: web1080, web4K, socialSquare, socialVertical, gif\n"
        "EXPORT CODECS: h264, hevc, prores\n\n";
    EXPECT_NE(prompt.find(vocabulary), std::string::npos);
    EXPECT_NE(prompt.find("(cursor, zoom, pan) \u2014 "), std::string::npos);
    EXPECT_NE(prompt.find("Be proactive \u2014 "), std::string::npos);
    EXPECT_NE(prompt.find("DO it"), std::string::npos);
    EXPECT_NE(prompt.find("\"make it cinematic\""), std::string::npos);
    // The prompt ends in text, not in a line break.
    EXPECT_NE(prompt.back(), '\n');
    EXPECT_EQ(prompt.find("macOS app"), std::string::npos);
}

} // namespace
