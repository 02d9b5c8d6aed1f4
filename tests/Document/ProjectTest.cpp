/*
 * Checks how a whole Project is read from and written to its JSON text. Missing keys take
 * defaults, wrong values are refused with the path of the culprit, and the written text holds a
 * fixed set of keys. The last test leaves JSON aside and looks at touch(), equality and hashing.
 * Whether a schema is too new is not decided at this level: decoding just reports the number.
 */
#include "Document/Codec/JsonCodec.h"
#include "Document/Project.h"

#include "TestSupport/ProjectSamples.h"
#include "RoundTrip.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(Project, AnEmptyObjectReadsWithEveryDefault)
{
    // The default creation date is the time of decoding, which cannot be known exactly, so it is
    // bracketed by two clock readings.
    const Date before = std::chrono::system_clock::now();
    const auto project = decodeDocument<Project>("{}");
    const Date after = std::chrono::system_clock::now();
    ASSERT_TRUE(project) << project.error().description();
    EXPECT_EQ(project->schemaVersion, 1);
    EXPECT_EQ(project->name, "Untitled");
    EXPECT_TRUE(project->createdAt >= before && project->createdAt <= after);
    // Equality here means that both dates come from a single reading of the clock, not from two in
    // a row.
    EXPECT_EQ(project->modifiedAt, project->createdAt);
    EXPECT_EQ(project->canvasSize, (Size{1920, 1080}));
    EXPECT_EQ(project->canvasBackground, RGBAColor::black);
    EXPECT_EQ(project->frameRate, 60);
    EXPECT_TRUE(project->timeline.clips.empty());
    ASSERT_EQ(project->timeline.tracks.size(), 3u);
    EXPECT_EQ(project->timeline.tracks[0].name, "Video 1");
    EXPECT_EQ(project->defaultBackground, BackgroundStyle::standard());
    EXPECT_EQ(project->defaultFrame, FrameStyle::standard());
    EXPECT_EQ(project->defaultCursor, CursorStyle::standard());
    EXPECT_EQ(project->defaultAutoZoom, AutoZoomConfig::standard());
    EXPECT_EQ(project->notes, "");

    // The id is a default that must differ each time, or two projects without one would pass for
    // the same.
    const auto again = decodeDocument<Project>("{}");
    ASSERT_TRUE(again);
    EXPECT_NE(again->id, project->id);
}

TEST(Project, KeysReadOrRefused)
{
    struct Case { const char* name; const char* json; std::optional<std::int64_t> schema; const char* failsAt; };
    // A row with failsAt expects a refusal at that path; the others must decode and give the
    // schema shown. A null schema counts as missing and gives 1, and an unknown key is skipped.
    // The frame rate must be a whole number: 30 is read, 29.97 and "30" are not.
    const Case cases[] = {
        {"a newer schema is read as it is", R"({"schemaVersion": 7})", 7, nullptr},
        {"schema 0", R"({"schemaVersion": 0})", 0, nullptr},
        {"null schema", R"({"schemaVersion": null})", 1, nullptr},
        {"a fractional schema", R"({"schemaVersion": 1.5})", std::nullopt, "$.schemaVersion"},
        {"30 fps", R"({"frameRate": 30})", 1, nullptr},
        {"29.97 fps", R"({"frameRate": 29.97})", std::nullopt, "$.frameRate"},
        {"frame rate as text", R"({"frameRate": "30"})", std::nullopt, "$.frameRate"},
        {"canvas size as an object", R"({"canvasSize": {"width": 1}})", std::nullopt, "$.canvasSize"},
        {"an unreadable default background", R"({"defaultBackground": {}})", std::nullopt, "$.defaultBackground"},
        {"a track without kind", R"({"timeline": {"tracks": [{"name": "x"}]}})", std::nullopt,
         "$.timeline.tracks[0].kind"},
        {"an unknown key", R"({"colour": "red"})", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto project = decodeDocument<Project>(c.json);
        if (c.failsAt) {
            ASSERT_FALSE(project);
            // The path leads down to the innermost value, with array indexes, as in
            // $.timeline.tracks[0].kind.
            EXPECT_EQ(project.error().path, c.failsAt);
        } else {
            ASSERT_TRUE(project) << project.error().description();
            EXPECT_EQ(project->schemaVersion, c.schema);
        }
    }
}

TEST(Project, WrittenWithEveryKeyAndReadBack)
{
    Project project = sampleProject("Demo");
    project.notes = "a/b";
    project.timeline.add(sampleClip("one", 0, 0, 3));
    project.defaultFrame.cornerRadius = 4;
    const auto text = encodeDocument(project);
    ASSERT_TRUE(text);
    const Json json = Json::parse(*text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    // An exact list, so adding, dropping or renaming a key in the file format has to be matched
    // here.
    EXPECT_EQ(keys, (std::vector<std::string>{"canvasBackground", "canvasSize", "createdAt", "defaultAutoZoom",
                                              "defaultBackground", "defaultCursor", "defaultFrame", "frameRate", "id",
                                              "modifiedAt", "name", "notes", "schemaVersion", "timeline"}));
    // The writer escapes the slash, which a parser would hide, so the raw text is searched.
    EXPECT_NE(text->find(R"("a\/b")"), std::string::npos);
    expectRoundTrip(project);

    // The file holds whole seconds: a fraction is lost, so the read-back project differs.
    Project fractional = project;
    // A quarter of a second is dropped on writing, so the date read back equals the one before the
    // addition.
    fractional.modifiedAt += std::chrono::milliseconds(250);
    const auto back = decodeDocument<Project>(*encodeDocument(fractional));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->modifiedAt, project.modifiedAt);
    EXPECT_FALSE(*back == fractional);
}

TEST(Project, TouchAndDefaultLooksChangeOnlyTheProject)
{
    Project project = sampleProject("Demo");
    project.timeline.add(sampleClip("one", 0, 0, 3));
    project.modifiedAt -= std::chrono::hours(1);   // so that now is later, without waiting
    const Project before = project;
    project.touch();
    EXPECT_FALSE(project == before);
    EXPECT_GT(project.modifiedAt, before.modifiedAt);
    EXPECT_EQ(project.createdAt, before.createdAt);

    Project framed = before;
    // Only the default changes. It counts towards equality and the hash, but a clip already on the
    // timeline keeps its own frame.
    framed.defaultFrame.paddingFraction = 0.2;
    EXPECT_FALSE(framed == before);
    EXPECT_NE(hashValue(framed), hashValue(before));
    EXPECT_EQ(framed.timeline.clips.front().frame, FrameStyle::standard());
}

} // namespace
