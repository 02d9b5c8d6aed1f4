/*
 * Checks the choice of export path without exporting anything: a table gives clips and a
 * configuration, chooseExportPath answers with a variant, and the test compares the variant's kind
 * and the names of the clips in it with what the case expects. Clips are told apart by name, so a
 * clip that is cut into several pieces shows up as the same name several times. A case marked
 * noClips wants an error and is done after that check. The media paths in the clips name files
 * that are not created here.
 */
#include "Document/Project.h"
#include "Export/ExportPath.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Config = ExportConfiguration;
using Preset = ExportConfiguration::Preset;

Config pathConfig(Config::Container container, Config::Codec codec, Preset preset)
{
    // The false leaves sound out of the job. The cases expect audio-only clips to be listed even
    // so, so the choice of path must not depend on this switch.
    return Config{"/tmp/out.mp4", container, codec, false, preset};
}

// `length` seconds of the recording from its start, on row `row`.
Clip clipAt(const char* name, double start, const char* video, double length = 1, std::int64_t row = 0)
{
    Clip clip;
    clip.name = name;
    clip.timelineStart = ProjectTime{start};
    // An empty path is what makes a clip audio-only in the cases below.
    clip.sourceVideoPath = video;
    clip.sourceOut = ProjectTime{length};
    clip.trackIndex = row;
    return clip;
}

std::vector<std::string> names(const std::vector<Clip>& clips)
{
    std::vector<std::string> out;
    for (const Clip& clip : clips)
        out.push_back(clip.name);
    return out;
}

}   // namespace

TEST(ExportPath, ChoosesByContainerAndClips)
{
    const Config movie = pathConfig(Config::Container::mp4, Config::Codec::h264, Preset::web1080());
    const Config gif = pathConfig(Config::Container::gif, Config::Codec::h264, Preset::gif());
    struct Case {
        const char* name;
        std::vector<Clip> clips;
        Config config;
        // An unset single or multi is not compared; a GIF case relies on gif and gifPieces in
        // their place.
        std::optional<std::vector<std::string>> single;   // the one clip's name
        std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> multi;
        bool gif = false;
        bool noClips = false;
        std::vector<std::string> gifPieces;
    };
    // Row 0 lies on top. L runs 0 to 6 s on row 1 and U runs 2 to 3 s on row 0, so the picture is
    // L, U, L. With equal starts on one row, B covers 2 to 3 s and A covers 2 to 4 s: B, stored
    // first, plays whole and A is seen from 3 s.
    const Case cases[] = {
        {"empty timeline", {}, movie, {}, {}, false, true},
        {"audio-only clips alone", {clipAt("a", 0, "")}, movie, {}, {}, false, true},
        {"one video clip from the start", {clipAt("v", 0, "v.mov")}, movie, std::vector<std::string>{"v"}, {}},
        {"one video clip after black", {clipAt("v", 3, "v.mov")}, movie, {},
         std::pair{std::vector<std::string>{"v"}, std::vector<std::string>{}}},
        {"video and audio-only", {clipAt("v", 0, "v.mov"), clipAt("a", 1, "")}, movie, {},
         std::pair{std::vector<std::string>{"v"}, std::vector<std::string>{"a"}}},
        {"sorted by start", {clipAt("B", 5, "b.mov"), clipAt("A", 0, "a.mov")}, movie, {},
         std::pair{std::vector<std::string>{"A", "B"}, std::vector<std::string>{}}},
        {"equal starts: the first stored, then the longer goes on",
         {clipAt("B", 2, "b.mov"), clipAt("A", 2, "a.mov", 2)}, movie, {},
         std::pair{std::vector<std::string>{"B", "A"}, std::vector<std::string>{}}},
        {"a clip under a shorter one on the row above plays around it",
         {clipAt("L", 0, "l.mov", 6, 1), clipAt("U", 2, "u.mov", 1, 0)}, movie, {},
         std::pair{std::vector<std::string>{"L", "U", "L"}, std::vector<std::string>{}}},
        {"a clip hidden under the row above is not seen but heard",
         {clipAt("U", 0, "u.mov", 6, 0), clipAt("L", 2, "l.mov", 1, 1)}, movie, {},
         std::pair{std::vector<std::string>{"U"}, std::vector<std::string>{}}},
        {"audio-only clips by start", {clipAt("v", 0, "v.mov"), clipAt("a2", 3, ""), clipAt("a1", 1, "")}, movie, {},
         std::pair{std::vector<std::string>{"v"}, std::vector<std::string>{"a1", "a2"}}},
        {"gif of the pieces, earliest first", {clipAt("B", 5, "b.mov"), clipAt("A", 0, "a.mov")}, gif, {}, {}, true,
         false, {"A", "B"}},
        {"gif even without clips", {}, gif, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        project.timeline.clips = c.clips;
        const Result<ExportPath, ExporterError> path = chooseExportPath(project, c.config);
        if (c.noClips) {
            ASSERT_FALSE(path);
            EXPECT_EQ(path.error(), ExporterError::noClips());
            // There is no path to look into after an error, and the ASSERT below would end the
            // whole test.
            continue;
        }
        ASSERT_TRUE(path);
        EXPECT_EQ(std::holds_alternative<ExportPath::Gif>(path->value), c.gif);
        if (const auto* pieces = std::get_if<ExportPath::Gif>(&path->value)) {
            EXPECT_EQ(names(pieces->pieces), c.gifPieces);
        }
        if (c.single) {
            const auto* single = std::get_if<ExportPath::SingleClip>(&path->value);
            ASSERT_TRUE(single);
            EXPECT_EQ(std::vector<std::string>{single->clip.name}, *c.single);
        }
        if (c.multi) {
            const auto* multi = std::get_if<ExportPath::MultiClip>(&path->value);
            ASSERT_TRUE(multi);
            EXPECT_EQ(names(multi->clips), c.multi->first);
            EXPECT_EQ(names(multi->audioOnlyClips), c.multi->second);
            // Every clip with a picture is heard, seen or not.
            std::vector<std::string> withPicture;
            for (const Clip& clip : c.clips)
                if (!clip.isAudioOnly())
                    withPicture.push_back(clip.name);
            // Sorting both lists drops the order but keeps duplicates: L, seen in two pieces, must
            // be in clipSounds once, or it would sound twice.
            std::vector<std::string> heard = names(multi->clipSounds);
            std::sort(withPicture.begin(), withPicture.end());
            std::sort(heard.begin(), heard.end());
            EXPECT_EQ(heard, withPicture);
        }
    }
}
