/*
 * Sends synthetic input to the X server through FakeInput and checks what the event tap, the event
 * monitor and the desktop reader report about it. Tap and monitor events go through a callback
 * into a Collected, where the test thread waits for the last event it expects and then examines a
 * copy of the list. Since waits count everything gathered so far, tests empty the list between
 * steps. To show that a stopped source stays silent, a second one is started and its receipt of
 * later input marks the moment to check.
 */
#include "Platform/X11/DesktopState.h"
#include "Platform/X11/InputEventMonitor.h"
#include "Platform/X11/InputEventTap.h"
#include "Support/Log.h"

#include "TestSupport/FakeInput.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono;

namespace {

// Everything a tap hands over, for the test thread to wait on.
class Collected {
public:
    // Runs on the thread that delivers events, so the list is touched only under the mutex; the
    // wake-up makes waitFor count again.
    void add(const TapEvent& event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }

    // Waits until `count` events of `kind` arrived (a minute at most, which only a failing
    // test waits out); returns a copy of all.
    std::vector<TapEvent> waitFor(TapEvent::Kind kind, std::size_t count)
    {
        std::unique_lock lock(mutex_);
        // The wait gives up the mutex while it sleeps, so add() can get in, and recounts at each
        // wake-up. On a timeout the events so far are still returned, so callers must check the
        // size before indexing.
        changed_.wait_for(lock, minutes(1), [&] { return std::size_t(std::count_if(events_.begin(), events_.end(), [&](const TapEvent& e) { return e.kind == kind; })) >= count; });
        return events_;
    }

    // Leaves the list empty, so the next waitFor counts from zero and cannot be satisfied by
    // events of an earlier step.
    std::vector<TapEvent> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TapEvent> events_;
};

// Keeps the order of arrival, which lets tests match events to the input by index.
std::vector<TapEvent> ofKind(const std::vector<TapEvent>& events, TapEvent::Kind kind)
{
    std::vector<TapEvent> matching;
    std::copy_if(events.begin(), events.end(), std::back_inserter(matching), [&](const TapEvent& e) { return e.kind == kind; });
    return matching;
}

// Without a filter, characters are asked for on every key press. The callback holds a reference to
// `collected`, so that object must outlive the tap; callers declare it first, which destroys it
// last. A failed start is recorded and gives null, which callers must check.
std::unique_ptr<InputEventTap> startTap(Collected& collected, InputEventTap::CharacterFilter filter = {})
{
    auto tap = InputEventTap::start([&collected](const TapEvent& e) { collected.add(e); },
                                    filter ? filter : [](int, int) { return true; });
    EXPECT_TRUE(tap) << (tap ? "" : tap.error().message);
    return tap ? std::move(*tap) : nullptr;
}

// Has no lock of its own: the restart test clears it before installing the sink, and reads it only
// after stopping the tap and removing the sink.
std::vector<std::string> g_logLines;
void captureLog(std::string_view line) { g_logLines.emplace_back(line); }

}   // namespace

TEST(InputEventTap, SeesMotionButtonsAndScrollsWithRootPositions)
{
    FakeInput input;
    ASSERT_TRUE(input.connected());
    // Puts the pointer at a known place before the tap starts, so both moves below are real
    // changes and exactly two motions are expected.
    input.moveTo(5, 5);
    Collected collected;
    auto tap = startTap(collected);
    ASSERT_TRUE(tap);

    input.moveTo(300, 200);
    // The last pixel of a 1920 x 1080 screen, so the test needs a screen at least that large.
    input.moveTo(1919, 1079);
    const auto motions = ofKind(collected.waitFor(TapEvent::Kind::motion, 2), TapEvent::Kind::motion);
    ASSERT_EQ(motions.size(), 2u);
    EXPECT_EQ(motions[0].rootX, 300);
    EXPECT_EQ(motions[0].rootY, 200);
    EXPECT_EQ(motions[1].rootX, 1919);
    EXPECT_EQ(motions[1].rootY, 1079);
    EXPECT_LE(motions[0].time, motions[1].time);
    collected.take();

    input.moveTo(640, 360);
    // X reports scrolling as clicks of buttons 4 to 7, so those four stand for the wheel
    // directions.
    const int buttons[] = {1, 2, 3, 4, 5, 6, 7, 9};
    for (int button : buttons)
        input.click(button);
    // Each click ends with its release, so once all eight releases are in, the presses are too.
    const auto events = collected.waitFor(TapEvent::Kind::buttonRelease, std::size(buttons));
    const auto presses = ofKind(events, TapEvent::Kind::buttonPress);
    const auto releases = ofKind(events, TapEvent::Kind::buttonRelease);
    ASSERT_EQ(presses.size(), std::size(buttons));
    ASSERT_EQ(releases.size(), std::size(buttons));
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        SCOPED_TRACE(buttons[i]);
        EXPECT_EQ(presses[i].button, buttons[i]);
        EXPECT_EQ(releases[i].button, buttons[i]);
        EXPECT_EQ(presses[i].rootX, 640);
        EXPECT_EQ(presses[i].rootY, 360);
    }
}

// A tap held up (here its handler, blocked on the first event) still places a later event
// when the server took it, not when the tap read it.
TEST(InputEventTap, PlacesEventsWhenTheServerTookThemHoweverLateTheyAreRead)
{
    FakeInput input;
    ASSERT_TRUE(input.connected());
    input.moveTo(5, 5);
    std::mutex mutex;
    std::condition_variable changed;
    bool firstArrived = false;
    bool released = false;
    Collected collected;
    auto tap = InputEventTap::start(
        [&](const TapEvent& e) {
            // Only the first event blocks; waiting gives up the mutex, so the test thread can set
            // `released`. Later events find firstArrived set and go straight on to be collected.
            std::unique_lock lock(mutex);
            if (!firstArrived) {
                firstArrived = true;
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
            }
            lock.unlock();
            collected.add(e);
        },
        [](int, int) { return true; });
    ASSERT_TRUE(tap) << tap.error().message;

    input.moveTo(100, 100);
    {
        std::unique_lock lock(mutex);
        // Going on only when the handler is known to be blocked makes sure that the second move
        // happens while the tap is held up.
        ASSERT_TRUE(changed.wait_for(lock, minutes(1), [&] { return firstArrived; }));
    }
    // The two clock readings enclose the moment at which the server takes the second move, and so
    // bound the time the event may carry.
    const nanoseconds beforeSecond = steady_clock::now().time_since_epoch();
    input.moveTo(200, 200);   // returns once the server has taken it
    const nanoseconds afterSecond = steady_clock::now().time_since_epoch();
    // The tap reads the second event no earlier than this, well after the server took it.
    while (steady_clock::now().time_since_epoch() < afterSecond + 100ms)
        std::this_thread::yield();
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so the handler cannot miss the change between testing its condition
        // and going to sleep.
        released = true;
    }
    changed.notify_all();
    const auto motions = ofKind(collected.waitFor(TapEvent::Kind::motion, 2), TapEvent::Kind::motion);
    ASSERT_EQ(motions.size(), 2u);
    EXPECT_EQ(motions[1].rootX, 200);
    // The server counts whole milliseconds, on a clock that may tick a millisecond late.
    EXPECT_GE(motions[1].time, beforeSecond - 3ms);
    // A time taken when the event was read would lie at least 100 ms past afterSecond and fail
    // here.
    EXPECT_LE(motions[1].time, afterSecond);
}

TEST(InputEventTap, MapsServerStampsOntoTheSteadyClock)
{
    const nanoseconds now = 5'000'000'123'456ns;   // 5,000,000.123456 ms since boot
    // Server stamps are 32-bit millisecond counts, so they start again from 0 after 4,294,967,295,
    // roughly every 49.7 days.
    const std::uint32_t nowStamp = 5'000'000;
    // An accepted stamp gives whole milliseconds, so "read at once" drops the .123456. In the wrap
    // case the clock stands at 4,294,967,296.01 ms, whose low 32 bits are 0; unsigned subtraction
    // of the stamp 4,294,967,290 gives an age of 6 ms, hence 4,294,967,290 ms. A stamp 3 ms ahead,
    // or one almost 5,000,000 ms behind, is not believed and gives the current time instead.
    const struct {
        const char* name;
        nanoseconds now;
        std::uint32_t stamp;
        nanoseconds expected;
    } cases[] = {
        {"read at once", now, nowStamp, 5'000'000ms},
        {"read a quarter second late", now, nowStamp - 250, 4'999'750ms},
        {"a stamp from before the clock wrapped", 4'294'967'296'010'000ns, 4'294'967'290u, 4'294'967'290ms},
        {"a stamp later than now", now, nowStamp + 3, now},
        {"another clock", now, 123, now},
    };
    for (const auto& c : cases)
        EXPECT_EQ(steadyTimeOfServerEvent(c.stamp, c.now), c.expected) << c.name;
}

// Physical keys in the stored numbering, with the modifiers held when each was pressed.
TEST(InputEventTap, MapsKeysAndModifiers)
{
    // Modifiers add up as bits: Control 1, Alt 2, Shift 4, Super 8, so Super-Shift gives 12 and
    // Control-Alt gives 3. The characters are those of the key without modifiers: Control-C gives
    // "c" and Shift-A gives "a". Arrows and F1 give an empty string.
    struct KeyCase { const char* name; std::vector<std::string> chord; int keyCode; int modifiers; std::string characters; };
    const KeyCase cases[] = {
        {"A alone", {"a"}, 0, 0, "a"},
        {"Z alone", {"z"}, 6, 0, "z"},
        {"Control-C", {"Control_L", "c"}, 8, 1, "c"},
        {"Alt-Tab", {"Alt_L", "Tab"}, 48, 2, "\t"},
        {"Shift-A types no capital", {"Shift_L", "a"}, 0, 4, "a"},
        {"Super-Shift-Z", {"Super_L", "Shift_L", "z"}, 6, 12, "z"},
        {"Control-Alt-BackSpace", {"Control_L", "Alt_L", "BackSpace"}, 51, 3, "\b"},
        {"Return", {"Return"}, 36, 0, "\r"},
        {"space", {"space"}, 49, 0, " "},
        {"Escape", {"Escape"}, 53, 0, "\x1b"},
        {"Left arrow", {"Left"}, 123, 0, ""},
        {"Up arrow", {"Up"}, 126, 0, ""},
        {"digit 1", {"1"}, 18, 0, "1"},
        {"F1", {"F1"}, 122, 0, ""},
    };
    FakeInput input;
    ASSERT_TRUE(input.connected());
    Collected collected;
    auto tap = startTap(collected);
    ASSERT_TRUE(tap);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        input.chord(c.chord);
        // Waiting for as many releases as there are keys also means that no modifier is still held
        // when the next case begins.
        const auto events = collected.waitFor(TapEvent::Kind::keyRelease, c.chord.size());
        collected.take();
        const auto presses = ofKind(events, TapEvent::Kind::keyPress);
        ASSERT_EQ(presses.size(), c.chord.size());
        // The last press is the key under test; the ones before it are the modifiers of the chord.
        EXPECT_EQ(presses.back().keyCode, c.keyCode);
        EXPECT_EQ(presses.back().modifiers, c.modifiers);
        EXPECT_EQ(presses.back().characters, c.characters);
        const auto releases = ofKind(events, TapEvent::Kind::keyRelease);
        ASSERT_FALSE(releases.empty());
        // A chord lets go of its last key first, so the first release belongs to the key under
        // test, not to a modifier.
        EXPECT_EQ(releases.front().keyCode, c.keyCode);
    }
}

// Key presses the filter refuses carry no characters; the filter sees code and modifiers.
TEST(InputEventTap, ReadsCharactersOnlyWhereTheFilterAsks)
{
    FakeInput input;
    ASSERT_TRUE(input.connected());
    Collected collected;
    std::mutex askedMutex;
    std::vector<std::pair<int, int>> asked;
    auto tap = startTap(collected, [&](int keyCode, int modifiers) {
        // The filter is called while the tap delivers events, so the list it shares with the test
        // thread needs a lock.
        std::lock_guard lock(askedMutex);
        asked.emplace_back(keyCode, modifiers);
        // Nonzero only while Control is held, so of the four presses only "v" is granted its
        // characters.
        return modifiers & 1;
    });
    ASSERT_TRUE(tap);
    input.type("pw");
    input.chord({"Control_L", "v"});
    const auto presses = ofKind(collected.waitFor(TapEvent::Kind::keyRelease, 4), TapEvent::Kind::keyPress);
    ASSERT_EQ(presses.size(), 4u);   // p, w, Control, v
    EXPECT_EQ(presses[0].characters, "");
    EXPECT_EQ(presses[1].characters, "");
    EXPECT_EQ(presses[3].characters, "v");
    std::lock_guard lock(askedMutex);
    // The filter is asked once for each press, in order, and not for releases. Control itself (59)
    // comes with modifiers 0, because it was not yet held when pressed; "v" (9) then comes with 1.
    const std::vector<std::pair<int, int>> expected = {{35, 0}, {13, 0}, {59, 0}, {9, 1}};
    EXPECT_EQ(asked, expected);
}

// A context killed by the server is made again, logged, and events keep arriving.
TEST(InputEventTap, RestartsAFailedContextAndLogsIt)
{
    FakeInput input;
    ASSERT_TRUE(input.connected());
    g_logLines.clear();
    Log::setSink(captureLog);
    Collected collected;
    auto tap = startTap(collected);
    ASSERT_TRUE(tap);
    const std::uint32_t firstContext = tap->recordContext();
    ASSERT_NE(firstContext, 0u);

    xcb_connection_t* killer = xcb_connect(nullptr, nullptr);
    // Killing by resource id closes the client that owns the resource, here the connection on
    // which the tap made its context.
    xcb_kill_client(killer, firstContext);
    // xcb only queues the kill request; waiting for the reply to a later request sends it and
    // shows that the server has dealt with it before the disconnect. The reply is allocated with
    // malloc, so it is freed here.
    std::free(xcb_get_input_focus_reply(killer, xcb_get_input_focus(killer), nullptr));
    xcb_disconnect(killer);

    // Until the new context's data starts flowing.
    const auto deadline = steady_clock::now() + minutes(1);
    // Both conditions are needed: a flowing state alone could still describe the first context,
    // and a raised restart count alone does not say that data arrives yet. A move sent too early
    // could be lost.
    while ((tap->restartCount() == 0 || !tap->isFlowing()) && steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(tap->restartCount(), 1u);
    EXPECT_NE(tap->recordContext(), 0u);
    ASSERT_TRUE(tap->isFlowing());

    collected.take();
    input.moveTo(77, 88);
    const auto motions = ofKind(collected.waitFor(TapEvent::Kind::motion, 1), TapEvent::Kind::motion);
    ASSERT_EQ(motions.size(), 1u);
    EXPECT_EQ(motions[0].rootX, 77);
    tap->stop();
    // Without this, captureLog would go on gathering lines from later tests.
    Log::setSink(nullptr);
    ASSERT_FALSE(g_logLines.empty());
    // The reason in the parentheses is left open; the opening words and the restart number must
    // stand in the same, first line.
    EXPECT_NE(g_logLines.front().find("[InputEventTap] RECORD context failed ("), std::string::npos) << g_logLines.front();
    EXPECT_NE(g_logLines.front().find("restarting (restart 1)"), std::string::npos) << g_logLines.front();
}

TEST(InputEventTap, DeliversNothingAfterStop)
{
    FakeInput input;
    ASSERT_TRUE(input.connected());
    Collected collected;
    auto tap = startTap(collected);
    ASSERT_TRUE(tap);
    input.moveTo(10, 10);
    // Lets this motion come in before the stop, so that take() below removes it and it is not
    // mistaken for a late event.
    collected.waitFor(TapEvent::Kind::motion, 1);
    tap->stop();
    // Stopping a second time must be harmless.
    tap->stop();
    collected.take();
    // A second tap sees the later input arrive; by then the stopped one would have too.
    Collected witnessed;
    auto witness = startTap(witnessed);
    ASSERT_TRUE(witness);
    input.moveTo(20, 20);
    // The click follows the move, so when the witness has its release, the motion has had its
    // chance to reach the stopped tap as well.
    input.click(1);
    ASSERT_EQ(ofKind(witnessed.waitFor(TapEvent::Kind::buttonRelease, 1), TapEvent::Kind::buttonRelease).size(), 1u);
    witness->stop();
    EXPECT_TRUE(collected.take().empty());
}

// Without a tap: buttons and keys from raw events, with the pointer's position and the
// modifiers held before each.
TEST(InputEventMonitor, SeesButtonsAndKeysWithPointerPositionAndModifiers)
{
    FakeInput input;
    ASSERT_TRUE(input.connected());
    // The pointer is placed before the monitor starts and not moved afterwards, so the position in
    // the button events cannot have been learnt from a motion event.
    input.moveTo(321, 123);
    Collected collected;
    auto monitor = InputEventMonitor::start([&collected](const TapEvent& e) { collected.add(e); },
                                            [](int, int modifiers) { return modifiers != 0; });
    ASSERT_TRUE(monitor) << monitor.error().message;

    for (int button : {1, 3, 5})
        input.click(button);
    const auto buttons = collected.waitFor(TapEvent::Kind::buttonRelease, 3);
    const auto presses = ofKind(buttons, TapEvent::Kind::buttonPress);
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_EQ(presses[0].button, 1);
    EXPECT_EQ(presses[1].button, 3);
    EXPECT_EQ(presses[2].button, 5);
    EXPECT_EQ(presses[2].rootX, 321);
    EXPECT_EQ(presses[2].rootY, 123);
    EXPECT_TRUE(ofKind(buttons, TapEvent::Kind::motion).empty());
    collected.take();

    input.chord({"Control_L", "c"});
    input.type("a");
    // The three releases are those of Control, "c" and "a", so all three presses are in by then.
    const auto keys = ofKind(collected.waitFor(TapEvent::Kind::keyRelease, 3), TapEvent::Kind::keyPress);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].modifiers, 0);   // held before the event, as the tap reports it
    EXPECT_EQ(keys[1].keyCode, 8);
    EXPECT_EQ(keys[1].modifiers, 1);
    // The filter wants some modifier held: "c" comes with Control and keeps its character, while
    // the plain "a" below comes with 0 and has none.
    EXPECT_EQ(keys[1].characters, "c");
    EXPECT_EQ(keys[2].keyCode, 0);
    EXPECT_EQ(keys[2].modifiers, 0);
    EXPECT_EQ(keys[2].characters, "");
    monitor->get()->stop();
    collected.take();
    // A second monitor sees the later click arrive; by then the stopped one would have too.
    Collected witnessed;
    auto witness = InputEventMonitor::start([&witnessed](const TapEvent& e) { witnessed.add(e); },
                                            [](int, int) { return false; });
    ASSERT_TRUE(witness) << witness.error().message;
    input.click(1);
    ASSERT_EQ(ofKind(witnessed.waitFor(TapEvent::Kind::buttonRelease, 1), TapEvent::Kind::buttonRelease).size(), 1u);
    witness->get()->stop();
    EXPECT_TRUE(collected.take().empty());
}

TEST(DesktopState, ReadsThePointerAndTheActiveWindowWithItsProcess)
{
    FakeInput input;
    ASSERT_TRUE(input.connected());
    auto desktop = DesktopState::open();
    ASSERT_TRUE(desktop) << desktop.error().message;
    input.moveTo(123, 456);
    const auto pointer = (*desktop)->pointer();
    ASSERT_TRUE(pointer);
    EXPECT_EQ(*pointer, (PointerPosition{123, 456}));

    input.clearActiveWindow();
    EXPECT_FALSE((*desktop)->activeWindow());
    // The window belongs to this connection and the server destroys it when the connection closes,
    // so `owner` stays open until the checks are done.
    xcb_connection_t* owner = xcb_connect(nullptr, nullptr);
    const xcb_window_t window = xcb_generate_id(owner);
    xcb_create_window(owner, XCB_COPY_FROM_PARENT, window, xcb_setup_roots_iterator(xcb_get_setup(owner)).data->root, 0, 0,
                      10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // The id is made up on the client side, and the window exists only once the server has handled
    // the request. This round trip makes sure of that before `input`, a separate object, refers to
    // the window.
    std::free(xcb_get_input_focus_reply(owner, xcb_get_input_focus(owner), nullptr));
    // 4242 is an arbitrary process number; it only has to come back unchanged with the window.
    input.activate(window, 4242);
    const auto active = (*desktop)->activeWindow();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->windowID, window);
    EXPECT_EQ(active->processID, 4242u);
    // Done before the disconnect, so the desktop is not left naming a window that is about to be
    // destroyed.
    input.clearActiveWindow();
    xcb_disconnect(owner);
}
