/*
 * Checks how a cursor track is stored on disk, working on files in a temporary directory. Two ways
 * of reading are compared: read() returns either the track or an error with a code, and load()
 * turns the same failures into an empty track. Writing leaves out samples with values that are not
 * finite, so the file can be read back.
 */
#include "Document/Recording/CursorTrack.h"

#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>

namespace {

// Generous for every track these tests write.
const TrackBound kCursorTrackBound = TrackBound::forRecording(ProjectTime{60});

TEST(CursorTrack, WritesTheFileFormatAndReadsItBack)
{
    TempDir dir;
    // The inner braces build the sample's time in seconds. Negative and fractional coordinates are
    // included because neither may be clamped or rounded.
    const CursorTrack track{{CursorSample{{0.5}, 100, 200, 0}, CursorSample{{0.75}, -40, 1080.5, 0}}};
    ASSERT_TRUE(track.writeAtomically(dir / "clip-cursor.json"));

    const std::string text = readTextFile(dir / "clip-cursor.json");
    // The file is compared with literal JSON as well as read back, since a round trip alone would
    // miss a renamed key that both sides agree on.
    EXPECT_EQ(nlohmann::json::parse(text),
              nlohmann::json::parse(R"({"samples": [{"time": {"seconds": 0.5}, "x": 100, "y": 200, "pressure": 0},
                                                    {"time": {"seconds": 0.75}, "x": -40, "y": 1080.5, "pressure": 0}]})"));
    // The line break and the two-space indent before the key show that the file is indented, which
    // comparing parsed JSON cannot tell.
    EXPECT_NE(text.find("\n  \"samples\""), std::string::npos) << "pretty-printed";

    const auto read = CursorTrack::read(dir / "clip-cursor.json", kCursorTrackBound);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->samples, track.samples);
}

TEST(CursorTrack, DecodingRules)
{
    struct Case {
        const char* name;
        const char* json;
        std::optional<std::vector<CursorSample>> expected;  // nullopt: the file fails
    };
    // Unknown keys are skipped at each level, and whole numbers are accepted as coordinates. A
    // missing key or a wrong type in one sample rejects the whole file rather than that sample.
    const Case cases[] = {
        {"no samples", R"({"samples": []})", std::vector<CursorSample>{}},
        {"integer coordinates", R"({"samples": [{"time": {"seconds": 1}, "x": 300, "y": 2, "pressure": 0}]})",
         std::vector{CursorSample{{1}, 300, 2, 0}}},
        {"extra keys ignored",
         R"({"v": 2, "samples": [{"time": {"seconds": 1, "ms": 3}, "x": 1, "y": 2, "pressure": 0, "tilt": 4}]})",
         std::vector{CursorSample{{1}, 1, 2, 0}}},
        {"missing pressure", R"({"samples": [{"time": {"seconds": 1}, "x": 1, "y": 2}]})", std::nullopt},
        {"time as a number", R"({"samples": [{"time": 1, "x": 1, "y": 2, "pressure": 0}]})", std::nullopt},
        {"text coordinate", R"({"samples": [{"time": {"seconds": 1}, "x": "1", "y": 2, "pressure": 0}]})",
         std::nullopt},
        {"missing samples", R"({})", std::nullopt},
        {"not JSON", R"({"samples": [)", std::nullopt},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is overwritten for each case, so a result must come from the current
        // contents.
        writeTextFile(dir / "track.json", c.json);
        const auto read = CursorTrack::read(dir / "track.json", kCursorTrackBound);
        if (c.expected) {
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_EQ(read->samples, *c.expected);
        } else {
            ASSERT_FALSE(read);
            // Content that was read but not understood gives decodeFailed; a file that cannot be
            // read at all gives readFailed, as tested below.
            EXPECT_EQ(read.error().code, TrackError::Code::decodeFailed);
            EXPECT_TRUE(CursorTrack::load(dir / "track.json", kCursorTrackBound).samples.empty());
        }
    }
}

TEST(CursorTrack, MissingOrUnreadableFilesReadAsEmptyButFailDistinctly)
{
    TempDir dir;
    // A directory exists at its path but cannot be read as a file, so it must fail in the same way
    // as a missing file.
    std::filesystem::create_directory(dir / "folder.json");
    for (const char* name : {"missing.json", "folder.json"}) {
        SCOPED_TRACE(name);
        const auto read = CursorTrack::read(dir / name, kCursorTrackBound);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, TrackError::Code::readFailed);
        EXPECT_TRUE(CursorTrack::load(dir / name, kCursorTrackBound).samples.empty());
    }
}

TEST(CursorTrack, NonFiniteSamplesAreLeftOutOfTheFile)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    TempDir dir;
    // Four of the six samples have one bad value each, in x, y, time and pressure in turn. JSON
    // has no form for NaN or infinity, and one unreadable sample would cost the whole file, so
    // these are dropped on writing and the first and last remain.
    const CursorTrack track{{CursorSample{{0}, 1, 1, 0}, CursorSample{{0.1}, nan, 1, 0}, CursorSample{{0.2}, 2, inf, 0},
                             CursorSample{{inf}, 3, 3, 0}, CursorSample{{0.3}, 4, 4, nan}, CursorSample{{0.4}, 5, 5, 0}}};
    ASSERT_TRUE(track.writeAtomically(dir / "cursor.json"));
    EXPECT_EQ(CursorTrack::read(dir / "cursor.json", kCursorTrackBound)->samples,
              (std::vector{CursorSample{{0}, 1, 1, 0}, CursorSample{{0.4}, 5, 5, 0}}));
}

} // namespace
