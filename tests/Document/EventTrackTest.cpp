/*
 * Checks input events and the track that stores them. One shared list with an example of each
 * event kind feeds both the file round trip and the tests of time and click detection. In the file
 * an event is an object whose single known key names its kind. Reading is strict for the whole
 * file, so one bad event loses the good ones too, while writing drops events with values that are
 * not finite.
 */
#include "Document/Recording/EventTrack.h"

#include "Math/Hashing.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>

namespace {

// Generous for every track these tests write.
const TrackBound kEventTrackBound = TrackBound::forRecording(ProjectTime{60});

using E = InputEvent;

// One event of every case, as a recording would hold them.
std::vector<InputEvent> everyCase()
{
    // Other tests address these events by index and hold parallel arrays of click flags and times.
    // Insert or reorder an entry only together with those.
    return {
        E::LeftMouseDown{{1.25}, 640.5, 300},
        E::LeftMouseUp{{1.5}, 641, 300},
        E::RightMouseDown{{2}, 10, 20},
        E::RightMouseUp{{2.1}, 10, 20},
        E::OtherMouseDown{{3}, -40, 5, 2},
        E::Scroll{{4}, 7, 8, 0.5, -3},
        E::KeyDown{{5}, 8, "c", E::command},
        E::KeyDown{{5.5}, 6, "z", E::shift | E::command},
        E::KeyUp{{6}, 8},
    };
}

TEST(EventTrack, EveryCaseRoundTripsThroughItsFile)
{
    TempDir dir;
    const EventTrack track{everyCase()};
    ASSERT_TRUE(track.writeAtomically(dir / "clip-events.json"));
    const auto read = EventTrack::read(dir / "clip-events.json", kEventTrackBound);
    ASSERT_TRUE(read) << read.error().message();
    // This check is fatal because the loop below indexes both lists by the same counter and needs
    // them to be equally long.
    ASSERT_EQ(read->events, track.events);
    for (std::size_t i = 0; i < track.events.size(); ++i)
        EXPECT_EQ(hashValue(read->events[i]), hashValue(track.events[i]));

    // Decoding and encoding again gives the same keys and values.
    std::ifstream in(dir / "clip-events.json");
    const nlohmann::json written = nlohmann::json::parse(in);
    // toJson() and the file must agree, so the file's contents can also be checked through the
    // in-memory form.
    EXPECT_EQ(toJson(*read), written);
    EXPECT_EQ(written["events"][0], nlohmann::json::parse(
                                        R"({"leftMouseDown": {"time": {"seconds": 1.25}, "x": 640.5, "y": 300}})"));
    EXPECT_EQ(written["events"][6], nlohmann::json::parse(
                                        R"({"keyDown": {"time": {"seconds": 5}, "keyCode": 8, "characters": "c",
                                                        "modifiers": 8}})"));
    // Modifiers are stored as one number of combined bits: command alone is 8 in the event before,
    // and shift with command is 12, so shift adds 4.
    EXPECT_EQ(written["events"][7]["keyDown"]["modifiers"], 12);
    EXPECT_EQ(written["events"][4]["otherMouseDown"]["buttonNumber"], 2);
}

TEST(EventTrack, ClicksAndTimes)
{
    const std::vector<InputEvent> events = everyCase();
    // Only the press of a button counts as a click, for the left, right and other buttons alike.
    // Releases, scrolling and keys do not, so a press and its release give one click.
    const bool clicks[] = {true, false, true, false, true, false, false, false, false};
    const double times[] = {1.25, 1.5, 2, 2.1, 3, 4, 5, 5.5, 6};
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(events[i].caseName());
        EXPECT_EQ(events[i].isClick(), clicks[i]);
        EXPECT_EQ(events[i].time().seconds, times[i]);
    }
    // Both events carry the same time and position, so only the kind tells them apart. Equality
    // and the hash must both include it.
    EXPECT_NE(InputEvent(E::LeftMouseDown{{1}, 2, 3}), InputEvent(E::LeftMouseUp{{1}, 2, 3}));
    EXPECT_NE(hashValue(InputEvent(E::LeftMouseDown{{1}, 2, 3})), hashValue(InputEvent(E::LeftMouseUp{{1}, 2, 3})));
}

TEST(EventTrack, DecodingRules)
{
    const std::string click = R"({"leftMouseDown": {"time": {"seconds": 1}, "x": 2, "y": 3}})";
    struct Case {
        const char* name;
        std::string element;
        std::optional<InputEvent> expected;  // nullopt: the whole file fails
    };
    // Exactly one known kind must be present. An unknown key beside it is ignored, two known kinds
    // are refused, and an unknown kind on its own counts as none. Key codes are judged by value,
    // not by spelling: 6.0 is taken as 6, while 6.5 is refused.
    const Case cases[] = {
        {"a click", click, E::LeftMouseDown{{1}, 2, 3}},
        {"an extra key beside the case", R"({"leftMouseDown": {"time": {"seconds": 1}, "x": 2, "y": 3}, "note": 1})",
         E::LeftMouseDown{{1}, 2, 3}},
        {"extra value keys", R"({"keyUp": {"time": {"seconds": 1}, "keyCode": 6, "x": 4}})", E::KeyUp{{1}, 6}},
        {"integral key code written with a fraction part", R"({"keyUp": {"time": {"seconds": 1}, "keyCode": 6.0}})",
         E::KeyUp{{1}, 6}},
        {"unknown case", R"({"middleMouseDown": {"time": {"seconds": 1}, "x": 2, "y": 3}})", std::nullopt},
        {"empty object", R"({})", std::nullopt},
        {"two cases", R"({"keyUp": {"time": {"seconds": 1}, "keyCode": 6},
                          "leftMouseUp": {"time": {"seconds": 1}, "x": 2, "y": 3}})",
         std::nullopt},
        {"fractional key code", R"({"keyUp": {"time": {"seconds": 1}, "keyCode": 6.5}})", std::nullopt},
        {"missing label", R"({"scroll": {"time": {"seconds": 1}, "x": 2, "y": 3, "dx": 1}})", std::nullopt},
        {"modifiers as text", R"({"keyDown": {"time": {"seconds": 1}, "keyCode": 1, "characters": "s",
                                              "modifiers": "8"}})",
         std::nullopt},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The element under test follows a good click: a bad one costs the whole file.
        writeTextFile(dir / "events.json", R"({"events": [)" + click + ", " + c.element + "]}");
        const auto read = EventTrack::read(dir / "events.json", kEventTrackBound);
        if (c.expected) {
            ASSERT_TRUE(read) << read.error().message();
            // The good click comes first in the result, which shows that file order is kept.
            EXPECT_EQ(read->events, (std::vector<InputEvent>{E::LeftMouseDown{{1}, 2, 3}, *c.expected}));
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().code, TrackError::Code::decodeFailed);
            // The leading click was valid, yet load() returns nothing: no partial track is handed
            // out.
            EXPECT_TRUE(EventTrack::load(dir / "events.json", kEventTrackBound).events.empty());
        }
    }
    // The second event has a key, but not a known one, so the message speaks of the number of
    // keys. The text is searched for rather than compared, because the full message may hold more.
    writeTextFile(dir / "events.json", R"({"events": [{"keyUp": {"time": {"seconds": 1}, "keyCode": 6}}, {"pinch": {}}]})");
    EXPECT_NE(EventTrack::read(dir / "events.json", kEventTrackBound).error().message().find("Invalid number of keys found, expected one."),
              std::string::npos);
}

TEST(EventTrack, EventsWithNonFiniteValuesAreLeftOut)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    TempDir dir;
    // The first three events have a bad x, a bad scroll amount and a bad time. Testing several
    // kinds shows that the filter looks beyond the position. Only the last event, whose values are
    // finite, is written.
    const EventTrack track{{E::LeftMouseDown{{1}, nan, 3}, E::Scroll{{2}, 1, 1, 0, -inf}, E::KeyUp{{nan}, 6},
                            E::KeyDown{{3}, 6, "z", 0}}};
    ASSERT_TRUE(track.writeAtomically(dir / "events.json"));
    EXPECT_EQ(EventTrack::read(dir / "events.json", kEventTrackBound)->events, (std::vector<InputEvent>{E::KeyDown{{3}, 6, "z", 0}}));
}

} // namespace
