/*
 * Tests a timeline of clips and track rows as plain data, then its reading from JSON. Clip tests
 * build a timeline with timelineOf, ask it for times, clips or rows, and compare clip names, so a
 * wrong order fails as well as a wrong set. Row tests look up rows by position or kind and let
 * ensureTrackIndex add a missing one. The decoding tests show which members may be left out, what
 * stands in for them, and which JSON path a refusal reports.
 */
#include "Document/Codec/JsonCodec.h"
#include "Document/Timeline.h"

#include "TestSupport/ProjectSamples.h"
#include "RoundTrip.h"

#include <gtest/gtest.h>

namespace {

using Kind = Timeline::TrackKind;

// Reduces clips to their names in the given order, so one comparison checks both which clips came
// back and their sequence.
std::vector<std::string> names(const std::vector<Clip>& clips)
{
    std::vector<std::string> result;
    for (const Clip& clip : clips)
        result.push_back(clip.name);
    return result;
}

TEST(Timeline, DurationAndActiveClips)
{
    // Starts at 2 s, lasts (5 - 1) / 2 = 2 s: ends at 4 s.
    const Timeline one = timelineOf({sampleClip("double", 2, 1, 5, 2)});
    EXPECT_DOUBLE_EQ(one.duration().seconds, 4);
    struct Case { double at; std::vector<std::string> active; };
    // The end is exclusive: at 3.999 the clip still plays, at 4 it does not, while its start at 2
    // counts. Two clips that meet are therefore not both active at the cut.
    const Case cases[] = {{2, {"double"}}, {3.999, {"double"}}, {1.999, {}}, {4, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(names(one.activeClips(ProjectTime{c.at})), c.active);
    }

    // With no clips the duration is zero, and the lookups give empty lists rather than failing.
    const Timeline empty = timelineOf({});
    EXPECT_EQ(empty.duration(), ProjectTime::zero);
    EXPECT_TRUE(empty.activeClips(ProjectTime{0}).empty());
    EXPECT_TRUE(empty.clipsInTrack(0).empty());

    const Timeline rows = timelineOf({sampleClip("video", 0, 0, 3, 1, 0), sampleClip("music", 0, 0, 10, 1, 2),
                                      sampleClip("slow", 1, 0, 3, 0, 1)});
    // The slow clip ends last: 1 + (3 - 0) / 0.01 = 301, well past the music's end at 10.
    EXPECT_DOUBLE_EQ(rows.duration().seconds, 301); // speed 0 plays as 0.01
    // The result keeps the stored order, not the row order: the rows here are 0, 2, 1.
    EXPECT_EQ(names(rows.activeClips(ProjectTime{2})), (std::vector<std::string>{"video", "music", "slow"}));

    const Timeline backwards = timelineOf({sampleClip("reversed", 1, 5, 3)});
    // An out point before the in point gives a negative length: 1 + (3 - 5) / 1 = -1. The duration
    // is this clip's end as it stands, not raised to zero, and a clip that ends before it starts
    // is not active at 0.
    EXPECT_DOUBLE_EQ(backwards.duration().seconds, -1);
    EXPECT_TRUE(backwards.activeClips(ProjectTime{0}).empty());
}

TEST(Timeline, ClipsInTrackByStartKeepingTies)
{
    // Clips are added out of time order, with one on another row between the two that tie at 5 s.
    // The result must be sorted by start, and ties must stay in the order they were added, so the
    // sort has to be stable.
    Timeline timeline = timelineOf({});
    timeline.add(sampleClip("five-first", 5, 0, 1, 1, 1));
    timeline.add(sampleClip("elsewhere", 0, 0, 1, 1, 0));
    timeline.add(sampleClip("five-second", 5, 0, 1, 1, 1));
    timeline.add(sampleClip("two", 2, 0, 1, 1, 1));
    EXPECT_EQ(names(timeline.clipsInTrack(1)), (std::vector<std::string>{"two", "five-first", "five-second"}));
    // A row past the end or a negative one holds no clips and gives an empty list.
    EXPECT_TRUE(timeline.clipsInTrack(7).empty());
    EXPECT_TRUE(timeline.clipsInTrack(-1).empty());
}

TEST(Timeline, TrackLookUpIsBoundsChecked)
{
    const Timeline timeline = timelineOf({});
    struct Case { std::int64_t position; const char* name; };
    // Rows 0 to 2 exist. The extremes catch a position narrowed before its check: the low 32 bits
    // of the smallest value are all zero, which would pass for row 0.
    const Case cases[] = {{0, "Video 1"}, {2, "Music"}, {3, nullptr}, {-1, nullptr},
                          {std::numeric_limits<std::int64_t>::max(), nullptr},
                          {std::numeric_limits<std::int64_t>::min(), nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const Timeline::Track* track = timeline.track(c.position);
        if (c.name) {
            // ASSERT ends the test here on a null pointer, before the next line reads through it.
            ASSERT_NE(track, nullptr);
            EXPECT_EQ(track->name, c.name);
        } else {
            EXPECT_EQ(track, nullptr);
        }
    }
}

TEST(Timeline, FindUpdateAndRemoveById)
{
    Clip first = sampleClip("first", 0, 0, 1);
    // The copy keeps the id, so two clips share one. That shows how each operation below treats
    // duplicates.
    Clip twin = first;
    twin.name = "twin";
    const Clip other = sampleClip("other", 0, 0, 1);
    Timeline timeline = timelineOf({first, other, twin});

    ASSERT_NE(timeline.clip(first.id), nullptr);
    // With a shared id, the lookup gives the clip stored first.
    EXPECT_EQ(timeline.clip(first.id)->name, "first");
    EXPECT_EQ(timeline.clip(Uuid::random()), nullptr);

    Clip renamed = first;
    renamed.name = "renamed";
    timeline.update(renamed);
    // Update replaces the first match in place; the twin with the same id keeps its name and the
    // order stays.
    EXPECT_EQ(names(timeline.clips), (std::vector<std::string>{"renamed", "other", "twin"}));
    // An id the timeline does not hold is ignored: update does not add the clip.
    timeline.update(sampleClip("stranger", 0, 0, 1));
    EXPECT_EQ(names(timeline.clips), (std::vector<std::string>{"renamed", "other", "twin"}));

    timeline.remove(first.id);
    // Unlike update, remove takes out both clips with the id, the renamed one and the twin.
    EXPECT_EQ(names(timeline.clips), (std::vector<std::string>{"other"}));
    timeline.remove(Uuid::random());
    EXPECT_EQ(timeline.clips.size(), 1u);
}

// Makes one row per kind, in order. The height of 50 matches none of the heights ensureTrackIndex
// gives new rows below (64, 48, 40), so a row that was found can be told from one that was made.
std::vector<Timeline::Track> rowsOf(std::vector<Kind> kinds)
{
    std::vector<Timeline::Track> rows;
    for (Kind kind : kinds)
        rows.push_back({Uuid::random(), "row", kind, 50, false, false, true});
    return rows;
}

TEST(Timeline, EnsureAndFindTrackOfKind)
{
    struct Case {
        const char* name;
        std::vector<Timeline::Track> rows;
        Kind kind;
        // No value means the default name for the kind; an empty string is a given name and is
        // kept as it is.
        std::optional<std::string> given;
        std::int64_t expected;
        std::size_t rowsAfter;
        const char* nameAfter;
        double heightAfter;
    };
    // A missing row is appended, so overlay on the three default rows lands at index 3. When the
    // kind exists, the first such row wins (index 2 of the audio rows at 2 and 3) and the given
    // name is dropped.
    const Case cases[] = {
        {"overlay on the default rows", Timeline::defaultTracks(), Kind::overlay, std::nullopt, 3, 4, "Overlay", 40},
        {"an existing audio row keeps its name", rowsOf({Kind::video, Kind::music, Kind::audio, Kind::audio}),
         Kind::audio, "Voice", 2, 4, "row", 50},
        {"video on no rows", {}, Kind::video, std::nullopt, 0, 1, "Video 1", 64},
        {"a given name", {}, Kind::music, "Score", 0, 1, "Score", 48},
        {"an empty given name", {}, Kind::audio, "", 0, 1, "", 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline timeline{{}, c.rows};
        EXPECT_EQ(timeline.ensureTrackIndex(c.kind, c.given), c.expected);
        // Must stop the test on a mismatch, since the next line indexes the rows without a check.
        ASSERT_EQ(timeline.tracks.size(), c.rowsAfter);
        const Timeline::Track& row = timeline.tracks[static_cast<std::size_t>(c.expected)];
        EXPECT_EQ(row.name, c.nameAfter);
        EXPECT_EQ(row.height, c.heightAfter);
        EXPECT_EQ(timeline.firstTrackIndex(c.kind), c.expected);
        // A second call finds the row and adds nothing.
        EXPECT_EQ(timeline.ensureTrackIndex(c.kind), c.expected);
        EXPECT_EQ(timeline.tracks.size(), c.rowsAfter);
    }
    // A timeline made in code starts without rows, whereas one decoded from "{}" gets the default
    // three.
    EXPECT_EQ(Timeline{}.firstTrackIndex(Kind::video), std::nullopt);
    // The extra parentheses are needed: the macro would split its arguments at the comma inside
    // the braces.
    EXPECT_EQ((Timeline{{}, rowsOf({Kind::video, Kind::audio})}.firstTrackIndex(Kind::overlay)), std::nullopt);
}

TEST(Timeline, DefaultTracks)
{
    const std::vector<Timeline::Track> rows = Timeline::defaultTracks();
    ASSERT_EQ(rows.size(), 3u);
    const std::tuple<const char*, Kind, double> expected[] = {
        {"Video 1", Kind::video, 64}, {"Audio", Kind::audio, 48}, {"Music", Kind::music, 48}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].name, std::get<0>(expected[i]));
        EXPECT_EQ(rows[i].kind, std::get<1>(expected[i]));
        EXPECT_EQ(rows[i].height, std::get<2>(expected[i]));
        EXPECT_TRUE(!rows[i].muted && !rows[i].locked && rows[i].visible);
    }
    // Names, kinds, heights and switches are the same on each call, so the difference lies in the
    // ids, which are made afresh.
    EXPECT_NE(rows, Timeline::defaultTracks());
    // The id is new on each run, so it is spliced into the expected text.
    EXPECT_EQ(toJson(rows[0]), Json::parse(R"({"height": 64, "id": ")" + rows[0].id.uuidString()
                                           + R"(", "kind": "video", "locked": false, "muted": false,
                                              "name": "Video 1", "visible": true})"));
}

TEST(Timeline, LenientReading)
{
    const auto empty = decodeDocument<Timeline>("{}");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->clips.empty());
    ASSERT_EQ(empty->tracks.size(), 3u);
    EXPECT_EQ(empty->tracks[2].name, "Music");

    // An empty list is kept as no rows; the defaults stand in when the member is absent.
    const auto noRows = decodeDocument<Timeline>(R"({"tracks": []})");
    ASSERT_TRUE(noRows);
    EXPECT_TRUE(noRows->tracks.empty());

    // Decoded twice to show that a row without an id gets a new one on each read.
    const char* minimalRow = R"({"tracks": [{"name": "Mine", "kind": "overlay"}]})";
    const auto first = decodeDocument<Timeline>(minimalRow);
    const auto second = decodeDocument<Timeline>(minimalRow);
    ASSERT_TRUE(first && second);
    const Timeline::Track& row = first->tracks.at(0);
    EXPECT_EQ(row.name, "Mine");
    EXPECT_EQ(row.kind, Kind::overlay);
    // A missing height reads as 64 whatever the kind, though ensureTrackIndex gives a new overlay
    // row 40.
    EXPECT_EQ(row.height, 64);
    EXPECT_TRUE(!row.muted && !row.locked && row.visible);
    EXPECT_NE(row.id, second->tracks.at(0).id);

    struct Case { const char* name; const char* json; const char* path; };
    // Name and kind are required, kind names are case-sensitive, and a member of the wrong type is
    // refused rather than replaced by its default. The path points at the member at fault, with
    // the row's index.
    const Case failures[] = {
        {"a row without name", R"({"tracks": [{"kind": "video"}]})", "$.tracks[0].name"},
        {"a row without kind", R"({"tracks": [{"name": "x"}]})", "$.tracks[0].kind"},
        {"an unknown kind", R"({"tracks": [{"name": "x", "kind": "Video"}]})", "$.tracks[0].kind"},
        {"a muted switch as text", R"({"tracks": [{"name": "x", "kind": "video", "muted": "no"}]})",
         "$.tracks[0].muted"},
        {"clips as an object", R"({"clips": {}})", "$.clips"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        expectDecodeFails<Timeline>(c.json, c.path);
    }
}

TEST(Timeline, RoundTrip)
{
    Timeline timeline = timelineOf({sampleClip("a", 0, 0, 2), sampleClip("b", 2, 1, 4, 2, 1)});
    // These switches differ from their defaults, and the added row has its own name, so a value
    // lost on the way cannot be hidden by a default that happens to match.
    timeline.tracks[1].muted = true;
    timeline.tracks[2].visible = false;
    timeline.ensureTrackIndex(Kind::overlay, "Titles");
    expectRoundTrip(timeline);
}

} // namespace
