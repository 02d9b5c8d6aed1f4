#include "UI/Preview/PreviewClipChoice.h"

#include "Document/ProjectSamples.h"
#include "Document/Timeline.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The clips by name: "a" 0-4 and "b" 4-6 back to back on row 0 (b at speed 2), "c" 10-12
// after a gap, "over" 1-3 on row 1 over "a", "voice" 0-12 audio only on row 2.
struct Arrangement {
    Arrangement()
    {
        add(sampleClip("a", 0, 0, 4));
        add(sampleClip("b", 4, 2, 6, 2));
        add(sampleClip("c", 10, 0, 2));
        add(sampleClip("over", 1, 0, 2, 1, 1));
        Clip voice = sampleClip("voice", 0, 0, 12, 1, 2);
        voice.sourceVideoPath.clear();
        add(voice);
    }
    void add(const Clip& clip)
    {
        timeline.clips.push_back(clip);
        ids.emplace(clip.name, clip.id);
    }
    std::string nameOf(const std::optional<Uuid>& id) const
    {
        for (const auto& [name, known] : ids)
            if (id && known == *id)
                return name;
        return id ? "?" : "none";
    }
    const Clip& clip(const std::string& name) const { return *timeline.clip(ids.at(name)); }
    std::optional<Uuid> id(const char* name) const { return name ? std::optional<Uuid>(ids.at(name)) : std::nullopt; }

    Timeline timeline;
    std::map<std::string, Uuid> ids;
};

TEST(PreviewClipChoice, TheClipUnderThePlayhead)
{
    const Arrangement clips;
    struct UnderCase {
        const char* name;
        double seconds;
        const char* selected;
        const char* shown;   // nullptr: none
    };
    const UnderCase cases[] = {
        {"the start of the first", 0, nullptr, "a"},
        {"a picture before the selected audio", 2, "voice", "a"},
        {"the upper row of two pictures, also when the other is selected", 2, "over", "a"},
        {"the higher row of two pictures", 2, "c", "a"},
        {"a cut belongs to the clip after it", 4, "a", "b"},
        {"inside the second at speed 2", 5.9, nullptr, "b"},
        {"where only the audio runs, the audio", 8, "a", "voice"},
        {"the gap's far side", 10, nullptr, "c"},
        {"the end of the timeline", 12, nullptr, "c"},
        {"past the end", 12.5, "a", nullptr},
        {"before the start", -1, "a", nullptr},
    };
    for (const UnderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clips.nameOf(clipUnderPlayhead(clips.timeline, c.seconds, clips.id(c.selected))),
                  c.shown ? std::string(c.shown) : "none");
    }
    // Without the audio clip the stretch between "b" and "c" is a gap.
    Arrangement pictures;
    std::erase_if(pictures.timeline.clips, [](const Clip& clip) { return clip.isAudioOnly(); });
    EXPECT_FALSE(clipUnderPlayhead(pictures.timeline, 8, std::nullopt));
    EXPECT_EQ(pictures.nameOf(clipUnderPlayhead(pictures.timeline, 6, std::nullopt)), "b") << "the end before the gap";
}

// A hidden row's clip is still played (for its sound, its picture black), but a clip of a
// shown row under the playhead goes before it, selected or not.
TEST(PreviewClipChoice, AShownRowGoesBeforeAHiddenOne)
{
    Arrangement clips;
    clips.timeline.tracks = Timeline::defaultTracks();
    clips.timeline.tracks[0].visible = false;
    const struct {
        double seconds;
        const char* selected;
        const char* shown;
    } cases[] = {
        {2, nullptr, "over"},
        {2, "a", "over"},
        {0.5, nullptr, "a"},   // only the hidden picture and the audio run
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(clips.nameOf(clipUnderPlayhead(clips.timeline, c.seconds, clips.id(c.selected))), c.shown);
    }
}

TEST(PreviewClipChoice, PlaybackGoesOnAcrossACutAndAGapAndEndsAfterTheLast)
{
    const Arrangement clips;
    struct FollowCase {
        const char* current;
        const char* next;   // nullptr: playback ends
        double at;
    };
    const FollowCase cases[] = {
        {"a", "b", 4},        // back to back
        {"over", "a", 3},     // the clip under it runs on
        {"b", "c", 10},       // the gap is skipped; the audio under it has no picture
        {"c", nullptr, 0},    // the last
        {"voice", nullptr, 0},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.current);
        const std::optional<FollowingClip> next = followingClip(clips.timeline, clips.clip(c.current));
        if (!c.next) {
            EXPECT_FALSE(next) << clips.nameOf(next ? std::optional<Uuid>(next->clipID) : std::nullopt);
            continue;
        }
        ASSERT_TRUE(next);
        EXPECT_EQ(clips.nameOf(next->clipID), c.next);
        EXPECT_DOUBLE_EQ(next->timelineSeconds, c.at);
    }

    // Two clips starting together after a gap: the higher row.
    Arrangement twins;
    twins.add(sampleClip("low", 10, 0, 2, 1, 3));
    const std::optional<FollowingClip> next = followingClip(twins.timeline, twins.clip("b"));
    ASSERT_TRUE(next);
    EXPECT_EQ(twins.nameOf(next->clipID), "c");
}

// A clip on the upper row over the middle of a longer one below: the preview plays the lower
// one up to it, the upper one, then the lower one again, as the export does.
TEST(PreviewClipChoice, PlaybackFollowsTheTimeMapAcrossAnOverlap)
{
    Arrangement clips;
    clips.timeline.clips.clear();
    clips.add(sampleClip("lower", 0, 0, 10, 1, 1));
    clips.add(sampleClip("upper", 4, 20, 22, 1, 0));
    const std::pair<double, const char*> shown[] = {{3.9, "lower"}, {4, "upper"}, {5.9, "upper"}, {6, "lower"}, {10, "lower"}};
    for (const auto& [seconds, name] : shown) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(clips.nameOf(clipUnderPlayhead(clips.timeline, seconds, clips.id("lower"))), name);
    }
    const std::optional<FollowingClip> next = followingClip(clips.timeline, clips.clip("upper"));
    ASSERT_TRUE(next);
    EXPECT_EQ(clips.nameOf(next->clipID), "lower");
    EXPECT_DOUBLE_EQ(next->timelineSeconds, 6);
    EXPECT_FALSE(followingClip(clips.timeline, clips.clip("lower")));
}

} // namespace
