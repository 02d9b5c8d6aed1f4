/*
 * Drives the input recording with injected pointer and keyboard input and checks what comes back,
 * either through the track files or through the objects' own results. Most tests follow one path:
 * place the pointer, start the trackers against a steady-clock origin, inject input, wait until
 * the counts show it has arrived, stop, then write and reread the tracks. Input arrives on other
 * threads, so the wait has to come before the stop. Times differ from run to run, so events are
 * compared with their times stripped and the times are checked separately against bounds. The X
 * server's pointer, keyboard layout and active window are shared by the tests, which set what they
 * depend on.
 */
#include "Capture/CaptureEngine.h"
#include "Capture/CursorTracker.h"
#include "Document/Recording/EventTrack.h"
#include "Document/Recording/CursorTrack.h"
#include "Capture/InputTrackers.h"
#include "Capture/ManualZoomHotkey.h"
#include "Capture/ScreenStream.h"
#include "Capture/TrackerClock.h"
#include "Support/Log.h"

#include "TestSupport/CaptureFakes.h"
#include "ClipPaths.h"
#include "TestSupport/PatternCamera.h"  // steadyNow
#include "TestSupport/FakeInput.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/TestWindows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <thread>

using namespace std::chrono;

namespace {

// Generous for every track these tests write.
const TrackBound kShortRecording = TrackBound::forRecording(ProjectTime{60});

// A window of 800 x 600 at (100, 50) recorded at twice its size.
const TrackingGeometry kWindowAtTwice{Rect(100, 50, 800, 600), Size{1600, 1200}};

// Takes the event by value, so the caller's copy keeps its time. The generic lambda needs each
// alternative of the variant to have a `time` member.
InputEvent withoutTime(InputEvent event)
{
    std::visit([](auto& e) { e.time = ProjectTime{}; }, event.value);
    return event;
}

// Stripping both sides lets a whole take be compared as one vector, so a missing, extra or
// reordered event fails as surely as a wrong one.
std::vector<InputEvent> withoutTimes(const std::vector<InputEvent>& events)
{
    std::vector<InputEvent> stripped;
    for (const InputEvent& e : events)
        stripped.push_back(withoutTime(e));
    return stripped;
}

// Input reaches the trackers on their own threads: waits until they hold what is asked
// for (a minute at most, which only a failing test waits out).
bool waitUntilRecorded(const InputTrackers& trackers, std::size_t events, std::size_t cursorSamples = 0)
{
    // The steady clock keeps the limit at a minute even if the wall clock is set meanwhile.
    const auto end = steady_clock::now() + minutes(1);
    while (steady_clock::now() < end) {
        const InputTracking::Counts counts = trackers.counts();
        // At least, not exactly: surplus input ends the wait too, so callers check exact counts
        // afterwards. With the default of 0 the cursor samples play no part.
        if (counts.events >= events && counts.cursorSamples >= cursorSamples)
            return true;
        std::this_thread::yield();
    }
    return false;
}

}   // namespace

// Input injected with XTEST reaches both files in source pixels, with the stored buttons,
// key codes and modifiers; plain typing keeps no characters.
TEST(InputTrackers, RecordInjectedInputIntoBothTracks)
{
    using E = InputEvent;
    // One piece of input and the events it must add. The empty first field of each event is its
    // time, which is stripped before comparing.
    struct Step {
        const char* name;
        std::function<void(FakeInput&)> act;
        std::vector<InputEvent> expected;
    };
    // Positions are source pixels: the pointer rests at (300, 250), which is ((300 - 100) * 2,
    // (250 - 50) * 2) = (400, 400). Modifiers add up as Control 1, Shift 4 and Super 8, and a key
    // press carries those held before it: in Super-Shift-S, Super goes down with 0, Shift with 8
    // and S with 8 + 4 = 12. A wheel click is a button press and release but gives a single scroll
    // event.
    const std::vector<Step> steps = {
        {"left click", [](FakeInput& in) { in.click(1); }, {E::LeftMouseDown{{}, 400, 400}, E::LeftMouseUp{{}, 400, 400}}},
        {"right click", [](FakeInput& in) { in.click(3); }, {E::RightMouseDown{{}, 400, 400}, E::RightMouseUp{{}, 400, 400}}},
        {"middle press, release not recorded", [](FakeInput& in) { in.click(2); }, {E::OtherMouseDown{{}, 400, 400, 2}}},
        {"extra button", [](FakeInput& in) { in.click(9); }, {E::OtherMouseDown{{}, 400, 400, 4}}},
        {"scroll up and down", [](FakeInput& in) { in.click(4); in.click(5); },
         {E::Scroll{{}, 400, 400, 0, 1}, E::Scroll{{}, 400, 400, 0, -1}}},
        {"scroll left and right", [](FakeInput& in) { in.click(6); in.click(7); },
         {E::Scroll{{}, 400, 400, 1, 0}, E::Scroll{{}, 400, 400, -1, 0}}},
        {"Control-C keeps its characters", [](FakeInput& in) { in.chord({"Control_L", "c"}); },
         {E::KeyDown{{}, 59, "", 0}, E::KeyDown{{}, 8, "c", 1}, E::KeyUp{{}, 8}, E::KeyUp{{}, 59}}},
        {"Super-Shift-S", [](FakeInput& in) { in.chord({"Super_L", "Shift_L", "s"}); },
         {E::KeyDown{{}, 55, "", 0}, E::KeyDown{{}, 56, "", 8}, E::KeyDown{{}, 1, "s", 12}, E::KeyUp{{}, 1},
          E::KeyUp{{}, 56}, E::KeyUp{{}, 55}}},
        {"plain typing keeps no characters", [](FakeInput& in) { in.type("pw"); },
         {E::KeyDown{{}, 35, "", 0}, E::KeyUp{{}, 35}, E::KeyDown{{}, 13, "", 0}, E::KeyUp{{}, 13}}},
        {"Shift alone is still plain typing", [](FakeInput& in) { in.chord({"Shift_L", "x"}); },
         {E::KeyDown{{}, 56, "", 0}, E::KeyDown{{}, 7, "", 4}, E::KeyUp{{}, 7}, E::KeyUp{{}, 56}}},
        {"Return alone keeps its characters", [](FakeInput& in) { in.chord({"Return"}); },
         {E::KeyDown{{}, 36, "\r", 0}, E::KeyUp{{}, 36}}},
    };

    FakeInput input;
    ASSERT_TRUE(input.connected());
    // Moved before the start, so that the track's first sample has a known position, (400, 400).
    input.moveTo(300, 250);
    TempDir dir;
    InputTrackers trackers(kWindowAtTwice);
    const nanoseconds origin = steadyNow();
    trackers.start(origin);
    ASSERT_TRUE(trackers.usesInputTap());

    // Relative to the window this is (-10, -10), recorded at twice its size as (-20, -20).
    input.moveTo(90, 40);     // left of and above the window: negative, never clamped
    // Back to where the steps expect their clicks, which also makes the third and last cursor
    // sample.
    input.moveTo(300, 250);
    std::vector<InputEvent> expected;
    for (const Step& step : steps) {
        step.act(input);
        expected.insert(expected.end(), step.expected.begin(), step.expected.end());
    }
    // The steps add up to 30 events. The three samples are the starting position and the two
    // moves; the clicks and keys add none.
    ASSERT_TRUE(waitUntilRecorded(trackers, expected.size(), 3));
    // Read once everything has been recorded, so no event may carry a later time than this.
    const double elapsed = duration<double>(steadyNow() - origin).count();
    // The counts returned here are compared below with what the files hold, so losing anything
    // between memory and disk shows.
    const InputTracking::Counts counts = trackers.stop();
    ASSERT_TRUE(trackers.writeTracks(dir / "cursor.json", dir / "events.json"));

    const auto cursor = CursorTrack::read(dir / "cursor.json", kShortRecording);
    ASSERT_TRUE(cursor) << cursor.error().message();
    // The track begins where the pointer stood at the start, before it first moved.
    ASSERT_EQ(cursor->samples.size(), 3u);
    EXPECT_EQ(counts.cursorSamples, 3u);
    EXPECT_EQ(cursor->samples[0], (CursorSample{ProjectTime{0}, 400, 400, 0}));
    EXPECT_EQ(cursor->samples[1], (CursorSample{cursor->samples[1].time, -20, -20, 0}));
    EXPECT_EQ(cursor->samples[2], (CursorSample{cursor->samples[2].time, 400, 400, 0}));

    const auto events = EventTrack::read(dir / "events.json", kShortRecording);
    ASSERT_TRUE(events) << events.error().message();
    EXPECT_EQ(counts.events, events->events.size());
    const auto recorded = withoutTimes(events->events);
    // Runs on through the recorded events across all steps, so each step is compared with its own
    // stretch and a failure names the step.
    std::size_t at = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Ends the test before the loop below could index past the recorded events.
        ASSERT_LE(at + step.expected.size(), recorded.size());
        for (const InputEvent& e : step.expected)
            EXPECT_EQ(recorded[at++], withoutTime(e)) << recorded[at - 1].caseName();
    }
    // Catches events left over after the last step, which the comparisons above would not see.
    EXPECT_EQ(at, recorded.size());
    // Every step came after the last pointer move, so event times start no earlier than that
    // sample and never run backwards from there. This also shows that both tracks count from the
    // same origin.
    double previous = cursor->samples.back().time.seconds;
    EXPECT_GT(cursor->samples[1].time.seconds, 0);
    for (const InputEvent& e : events->events) {
        EXPECT_GE(e.time().seconds, previous);
        EXPECT_LE(e.time().seconds, elapsed);
        previous = e.time().seconds;
    }
}

// The layout the user switches to mid-recording decides the characters of a shortcut (us,
// then de: the keys labelled Y and Z swap), for the input tap and the fallback monitor
// alike; a key pressed while a prompt holds the whole keyboard keeps none.
TEST(InputTrackers, KeyCharactersFollowTheLayoutInForceAndNeverAPromptHoldingTheKeyboard)
{
    // Evdev key codes of the physical keys: AB01 (Z on an ANSI keyboard) and AD06 (Y).
    constexpr std::uint8_t kKeyZ = 52;
    // These injected codes differ from the recorded ones: 52 is recorded as key code 6 and 29 as
    // 16, under either layout. The layout changes only the characters.
    constexpr std::uint8_t kKeyY = 29;
    // The layout belongs to the X server and outlives the test. A destructor puts it back even
    // when a failed ASSERT returns early.
    struct UsLayoutAfterwards {
        ~UsLayoutAfterwards() { (void)commandOutput("setxkbmap us"); }
    } restore;
    using E = InputEvent;
    // Control, then the key with Control held (modifiers 1), then both released.
    const auto withControl = [](int keyCode, const char* characters) {
        // Four events for each key press, which is where the waits for 8, 16, 20 and 24 events
        // below come from.
        return std::vector<InputEvent>{E::KeyDown{{}, 59, "", 0}, E::KeyDown{{}, keyCode, characters, 1},
                                       E::KeyUp{{}, keyCode}, E::KeyUp{{}, 59}};
    };
    std::vector<InputEvent> expected;
    for (const auto& [keyCode, characters] : std::vector<std::pair<int, const char*>>{
             {6, "z"}, {16, "y"},   // us
             {6, "y"}, {16, "z"},   // de
             {6, ""},               // a prompt holds the keyboard
             {16, "z"}}) {          // let go
        const std::vector<InputEvent> step = withControl(keyCode, characters);
        expected.insert(expected.end(), step.begin(), step.end());
    }
    // The same input must give the same events both ways, so both passes share one expected list.
    for (const bool tap : {true, false}) {
        SCOPED_TRACE(tap ? "input tap" : "event monitor");
        // The first pass ends with the de layout in force, so each pass sets its own starting
        // layout.
        ASSERT_TRUE(commandOutput("setxkbmap us"));
        FakeInput input;
        ASSERT_TRUE(input.connected());
        TempDir dir;
        InputTrackers trackers(kWindowAtTwice, tap);
        trackers.start(steadyNow());
        // Without this check, a tap that could not be set up would leave the first pass testing
        // the fallback twice.
        ASSERT_EQ(trackers.usesInputTap(), tap);

        // Each step is recorded before the next changes the keyboard under it.
        input.tapKey(kKeyZ, {"Control_L"});
        input.tapKey(kKeyY, {"Control_L"});
        // Two presses of four events each. Switching the layout before they are recorded could
        // give them the characters of the next one.
        ASSERT_TRUE(waitUntilRecorded(trackers, 8));
        ASSERT_TRUE(commandOutput("setxkbmap de"));
        input.tapKey(kKeyZ, {"Control_L"});
        input.tapKey(kKeyY, {"Control_L"});
        ASSERT_TRUE(waitUntilRecorded(trackers, 16));
        // While the grab lasts, the presses and releases are still recorded with their key codes;
        // only the characters stay empty.
        ASSERT_TRUE(input.grabKeyboard());
        input.tapKey(kKeyZ, {"Control_L"});
        // The grab is held until its four events are in; letting go sooner could let the key be
        // read as an ordinary shortcut.
        ASSERT_TRUE(waitUntilRecorded(trackers, 20));
        input.releaseKeyboard();
        input.tapKey(kKeyY, {"Control_L"});
        ASSERT_TRUE(waitUntilRecorded(trackers, 24));

        trackers.stop();
        ASSERT_TRUE(trackers.writeTracks(dir / "cursor.json", dir / "events.json"));
        const auto events = EventTrack::read(dir / "events.json", kShortRecording);
        ASSERT_TRUE(events) << events.error().message();
        EXPECT_EQ(withoutTimes(events->events), withoutTimes(expected));
    }
}

TEST(InputTrackers, RecordNothingAfterStop)
{
    FakeInput input;
    ASSERT_TRUE(input.connected());
    InputTrackers trackers(kWindowAtTwice);
    trackers.start(steadyNow());
    input.click(1);
    ASSERT_TRUE(waitUntilRecorded(trackers, 2));
    // The press and the release of the one click.
    EXPECT_EQ(trackers.stop().events, 2u);
    // A second recording sees the later input arrive; by then the stopped one would have too.
    InputTrackers witness(kWindowAtTwice);
    witness.start(steadyNow());
    input.moveTo(500, 500);
    input.click(3);
    // Two events for the right click, and two samples: the witness's own starting position and the
    // move to (500, 500).
    ASSERT_TRUE(waitUntilRecorded(witness, 2, 2));
    witness.stop();
    TempDir dir;
    // Written only now, after the later input has reached the witness, so that a stray click or
    // move in the stopped recording would show up in its files.
    ASSERT_TRUE(trackers.writeTracks(dir / "cursor.json", dir / "events.json"));
    // Only the position at the start.
    EXPECT_EQ(CursorTrack::load(dir / "cursor.json", kShortRecording).samples.size(), 1u);
    EXPECT_EQ(EventTrack::load(dir / "events.json", kShortRecording).events.size(), 2u);
}

// The fallback samples the pointer on every tick, moved or not.
TEST(CursorTracker, SamplesThePointerAt120HzInSourcePixels)
{
    FakeInput input;
    ASSERT_TRUE(input.connected());
    // The pointer then stays put, so each sample must be ((500 - 100) * 2, (350 - 50) * 2) = (800,
    // 600).
    input.moveTo(500, 350);
    CursorTracker tracker(kWindowAtTwice, 120);
    const nanoseconds origin = steadyNow();
    ASSERT_TRUE(tracker.start(origin));
    const auto end = steady_clock::now() + minutes(1);
    // The track is read here while the sampler is still adding to it. The time limit keeps a
    // sampler that stalls from hanging the test; the count is asserted after the stop.
    while (tracker.track().samples.size() < 60 && steady_clock::now() < end)
        std::this_thread::yield();
    const CursorTrack track = tracker.stop();
    ASSERT_GE(track.samples.size(), 60u);
    // Never more than one sample per tick of 1/120 s: a busy machine skips ticks, never adds them.
    EXPECT_LE(double(track.samples.size()), 1 + track.samples.back().time.seconds * 120 + 1e-6);
    // With the pointer at rest, only the times may differ, and they must strictly increase: two
    // samples with the same time would mean a tick was counted twice.
    for (std::size_t i = 0; i < track.samples.size(); ++i) {
        EXPECT_EQ(track.samples[i].x, 800);
        EXPECT_EQ(track.samples[i].y, 600);
        if (i > 0) {
            EXPECT_GT(track.samples[i].time.seconds, track.samples[i - 1].time.seconds);
        }
    }
    EXPECT_EQ(tracker.track().samples.size(), track.samples.size()) << "stop joined the sampler";
}

// A root position becomes (position - frame origin) * source size / frame size. The zero-sized
// frame divides by 1 instead of 0: (12 - 10) * 100 / 1 = 200 across and (13 - 10) * 100 / 1 = 300
// down.
TEST(TrackerClock, MapsRootPositionsWithADivisorOfAtLeastOne)
{
    struct Case { const char* name; TrackingGeometry geometry; double x, y; Point expected; };
    const Case cases[] = {
        {"display at its size", {Rect(0, 0, 1920, 1080), Size{1920, 1080}}, 640.5, 300, {640.5, 300}},
        {"window at twice its size", kWindowAtTwice, 80, 50, {-40, 0}},
        {"second display to the right", {Rect(1920, 0, 1280, 1024), Size{1280, 1024}}, 1930, 20, {10, 20}},
        {"zero-sized frame", {Rect(10, 10, 0, 0), Size{100, 100}}, 12, 13, {200, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sourcePixels(c.geometry, c.x, c.y), c.expected);
    }
}

// Characters are kept when Command, Control or Option is held, or for keys such as Return, Space
// and the arrows on their own. Shift alone does not count, so typed capitals leave no text behind.
// Modifier keys keep none, even with Command held, as the last case shows.
TEST(TrackerClock, KeepsCharactersOnlyForBadgeKeys)
{
    struct Case { const char* name; int keyCode; std::int64_t modifiers; bool keeps; };
    const Case cases[] = {
        {"plain letter", 0, 0, false},
        {"Shift letter", 0, 4, false},
        {"Command letter", 8, 8, true},
        {"Control letter", 8, 1, true},
        {"Option letter", 8, 2, true},
        {"Return", 36, 0, true},
        {"Space", 49, 0, true},
        {"Up arrow", 126, 0, true},
        {"digit", 18, 0, false},
        {"Command key itself with Shift held", 55, 4, false},
        {"Control key with Command held", 59, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keepsKeystrokeCharacters(c.keyCode, c.modifiers), c.keeps);
    }
}

namespace {
// Filled by the plain function below, which has no state of its own. The test clears it before
// installing the sink and reads it after removing the sink.
std::vector<std::string> g_hotkeyLog;
// Copies the line, since a view need not outlive the call.
void captureHotkeyLog(std::string_view line) { g_hotkeyLog.emplace_back(line); }
}   // namespace

// Super-Shift-Z drops a mark at its time and pointer position, unless our own window is active.
TEST(ManualZoomHotkey, DropsMarksOnlyForTheChordOutsideOurWindows)
{
    // `activeProcess` is the process that the active window claims to belong to; without a value
    // there is no active window at all.
    struct Case { const char* name; std::vector<std::string> chord; std::optional<std::uint32_t> activeProcess; bool drops; };
    // The cases use this process's own id for our window and the next number up for another
    // application's.
    const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
    const Case cases[] = {
        {"Super-Shift-Z, no active window", {"Super_L", "Shift_L", "z"}, std::nullopt, true},
        {"Super-Shift-Z in another application", {"Super_L", "Shift_L", "z"}, self + 1, true},
        {"Super-Alt-Shift-Z", {"Super_L", "Alt_L", "Shift_L", "z"}, self + 1, true},
        {"Super-Shift-Z in our own window", {"Super_L", "Shift_L", "z"}, self, false},
        {"Shift-Z", {"Shift_L", "z"}, std::nullopt, false},
        {"Super-Z", {"Super_L", "z"}, std::nullopt, false},
        {"Super-Shift-X", {"Super_L", "Shift_L", "x"}, std::nullopt, false},
    };
    FakeInput input;
    ASSERT_TRUE(input.connected());
    TestWindows windows;
    // One window serves all cases: only the process id given when it is activated makes it count
    // as ours or as another application's.
    const std::uint32_t window = windows.create({"Other", "OtherApp", Qt::gray, 0, 0, 50, 50});
    g_hotkeyLog.clear();
    Log::setSink(captureHotkeyLog);
    InputTrackers trackers(kWindowAtTwice);
    const nanoseconds origin = steadyNow();
    trackers.start(origin);
    input.moveTo(500, 350);

    // For each chord that must drop a mark, the times just before it was sent and just after it
    // was recorded; the mark's own time has to fall between them.
    std::vector<std::pair<double, double>> windowsOfDrops;
    std::size_t events = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.activeProcess)
            input.activate(window, *c.activeProcess);
        else
            input.clearActiveWindow();
        const double before = duration<double>(steadyNow() - origin).count();
        input.chord(c.chord);
        // The total grows from case to case, as the trackers record all chords in one take: 6
        // events after the first, 12 after the second, 20 after the third.
        events += 2 * c.chord.size();   // every key down and up; the hotkey sees each before the next
        ASSERT_TRUE(waitUntilRecorded(trackers, events));
        const double after = duration<double>(steadyNow() - origin).count();
        if (c.drops)
            windowsOfDrops.emplace_back(before, after);
        // Checked after every case, so a chord that wrongly drops a mark, or fails to, is reported
        // under its own name.
        EXPECT_EQ(trackers.manualZoomEvents().size(), windowsOfDrops.size());
    }
    input.clearActiveWindow();
    trackers.stop();
    Log::setSink(nullptr);
    const auto marks = trackers.manualZoomEvents();
    // Three cases drop a mark. Stopping here on any other number keeps the loop below within
    // `windowsOfDrops`.
    ASSERT_EQ(marks.size(), 3u);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].cursorX, 800);
        EXPECT_EQ(marks[i].cursorY, 600);
        // The server stamps whole milliseconds, on a clock that may tick a millisecond late.
        EXPECT_GE(marks[i].time.seconds, windowsOfDrops[i].first - 0.003);
        EXPECT_LE(marks[i].time.seconds, windowsOfDrops[i].second);
    }
    // Other parts of the program log to the same sink, so only the hotkey's lines are kept.
    const std::vector<std::string> hotkeyLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : g_hotkeyLog)
            if (line.starts_with("[ManualZoomHotkey]"))
                lines.push_back(line);
        return lines;
    }();
    // One line for each mark: the chords that were refused must not be logged as drops either.
    ASSERT_EQ(hotkeyLines.size(), 3u);
    EXPECT_EQ(hotkeyLines[0], "[ManualZoomHotkey] dropped zoom keyframe at " + marks[0].time.formatted() + " (800.0, 600.0)");
}

// A recording through the engine with the real stream hands back the marks and writes
// the input into the clip's track files.
TEST(InputTrackers, ReachTheClipThroughTheEngine)
{
    ensureApplication();
    FakeInput input;
    ASSERT_TRUE(input.connected());
    input.moveTo(10, 10);
    input.clearActiveWindow();
    TempDir bundle;
    const ClipMediaPaths paths = clipPathsIn(bundle);
    // A borrowed pointer, since the engine gets the ownership. It is last used before the engine
    // is stopped.
    InputTrackers* trackers = nullptr;
    // Builds real trackers with the geometry the engine hands over, and keeps hold of them so the
    // test can wait on their counts.
    const InputTrackingFactory factory = [&](const TrackingGeometry& geometry) {
        auto made = std::make_unique<InputTrackers>(geometry);
        trackers = made.get();
        return made;
    };
    CaptureEngine engine(factory, screenStreamFactory());
    // A display recorded at its own size, so root positions and source pixels are the same numbers
    // and (960, 540) comes back unchanged.
    const CaptureSource display{"display-1", CaptureSource::Kind::display, "Display 1", "", {1920, 1080}, 1u,
                                std::nullopt, std::nullopt};
    const auto started = waitFor(engine.start(display, paths, {}));
    ASSERT_TRUE(started) << started.error().message();
    // Shows that the engine called the factory during the start, before the pointer is used below.
    ASSERT_TRUE(trackers);
    input.moveTo(960, 540);
    input.click(1);
    input.chord({"Super_L", "Shift_L", "z"});
    // Two events for the click, 2 * 3 for the chord, and two samples: the starting position and
    // the move.
    ASSERT_TRUE(waitUntilRecorded(*trackers, 2 + 6, 2));
    const auto result = waitFor(engine.stop());
    ASSERT_TRUE(result) << result.error().message();
    ASSERT_EQ(result->manualZoomEvents.size(), 1u);
    EXPECT_EQ(result->manualZoomEvents[0].cursorX, 960);
    EXPECT_EQ(result->manualZoomEvents[0].cursorY, 540);
    const EventTrack events = EventTrack::load(paths.eventsPath, kShortRecording);
    ASSERT_FALSE(events.events.empty());
    // The click came before the chord, so its press has to be the first event in the file.
    EXPECT_EQ(withoutTime(events.events[0]), withoutTime(InputEvent::LeftMouseDown{{}, 960, 540}));
    const CursorTrack cursor = CursorTrack::load(paths.cursorPath, kShortRecording);
    ASSERT_EQ(cursor.samples.size(), 2u);
    EXPECT_EQ(cursor.samples[0].time.seconds, 0);
    EXPECT_EQ(cursor.samples[1].x, 960);
}

namespace {
// Kept apart from the hotkey test's log, with the same order of use: clear, install the sink,
// record, remove the sink, read.
std::vector<std::string> g_fallbackLog;
void captureFallbackLog(std::string_view line) { g_fallbackLog.emplace_back(line); }
}   // namespace

// Without the tap: the pointer sampled at 120 Hz, and clicks, keys and zoom marks from the
// event monitor, with the same privacy rule for characters.
TEST(InputTrackers, FallBackToTheSamplerAndTheEventMonitor)
{
    FakeInput input;
    ASSERT_TRUE(input.connected());
    input.clearActiveWindow();
    input.moveTo(300, 250);
    g_fallbackLog.clear();
    // Installed before the start, because the line checked below is logged as the trackers choose
    // their way of recording.
    Log::setSink(captureFallbackLog);
    InputTrackers trackers(kWindowAtTwice, false);
    const nanoseconds origin = steadyNow();
    trackers.start(origin);
    EXPECT_FALSE(trackers.usesInputTap());
    input.click(1);
    input.type("pw");
    input.chord({"Control_L", "c"});
    input.chord({"Super_L", "Shift_L", "z"});
    // 2 events for the click, 4 for the two typed letters, 4 for Control-C and 6 for Super-Shift-Z
    // make 16. One sample is enough, as the sampler goes on by itself.
    ASSERT_TRUE(waitUntilRecorded(trackers, 16, 1));
    const InputTracking::Counts counts = trackers.stop();
    // Taken after the stop, so it covers the sampler's whole run and the limit of 1 + elapsed *
    // 120 samples holds: half a second allows at most 61.
    const double elapsed = duration<double>(steadyNow() - origin).count();
    Log::setSink(nullptr);
    TempDir dir;
    ASSERT_TRUE(trackers.writeTracks(dir / "cursor.json", dir / "events.json"));

    ASSERT_FALSE(g_fallbackLog.empty());
    EXPECT_EQ(g_fallbackLog.front(), "[CaptureEngine] Using CursorTracker + EventMonitor (no accessibility)");
    const CursorTrack cursor = CursorTrack::load(dir / "cursor.json", kShortRecording);
    // Sampled throughout, never more often than 120 times a second.
    EXPECT_LE(double(cursor.samples.size()), 1 + elapsed * 120);
    // The count returned by the stop must match the file, so no sample may be added after it or
    // lost in writing.
    EXPECT_EQ(cursor.samples.size(), counts.cursorSamples);
    ASSERT_FALSE(cursor.samples.empty());
    EXPECT_EQ(cursor.samples.front().x, 400);
    EXPECT_EQ(cursor.samples.front().y, 400);

    using E = InputEvent;
    // The typed letters p and w keep no characters while C with Control and Z with Super and Shift
    // do, just as with the tap. The zoom chord is recorded as ordinary key events besides dropping
    // its mark.
    const std::vector<InputEvent> expected = {
        E::LeftMouseDown{{}, 400, 400}, E::LeftMouseUp{{}, 400, 400},
        E::KeyDown{{}, 35, "", 0}, E::KeyUp{{}, 35}, E::KeyDown{{}, 13, "", 0}, E::KeyUp{{}, 13},
        E::KeyDown{{}, 59, "", 0}, E::KeyDown{{}, 8, "c", 1}, E::KeyUp{{}, 8}, E::KeyUp{{}, 59},
        E::KeyDown{{}, 55, "", 0}, E::KeyDown{{}, 56, "", 8}, E::KeyDown{{}, 6, "z", 12}, E::KeyUp{{}, 6},
        E::KeyUp{{}, 56}, E::KeyUp{{}, 55},
    };
    EXPECT_EQ(withoutTimes(EventTrack::load(dir / "events.json", kShortRecording).events), withoutTimes(expected));
    const auto marks = trackers.manualZoomEvents();
    // Exactly one mark, at the resting pointer's (400, 400), though four other keys were pressed
    // before the chord.
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].cursorX, 400);
    EXPECT_EQ(marks[0].cursorY, 400);
}
