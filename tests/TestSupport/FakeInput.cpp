/*
 * Drives an X server over one xcb connection: pointer and key events go in through XTEST, window
 * properties are written directly. Events and property changes are followed by a round trip, which
 * works as a barrier because the server handles one client's requests in order. The constructor
 * has to find both a server and XTEST, as connected() reports, before input is sent, since it
 * fills in the screen and the key table last.
 */
#include "TestSupport/FakeInput.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <cstring>

struct FakeInput::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_key_symbols_t* symbols = nullptr;

    // The key table is null when the constructor gave up early, but the connection is not:
    // xcb_connect returns an object even on failure, and it must be disconnected to be freed.
    ~Impl()
    {
        if (symbols)
            xcb_key_symbols_free(symbols);
        xcb_disconnect(connection);
    }

    // The reply's content doesn't matter; its arrival proves that the server has handled all
    // earlier requests of this connection.
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    void fake(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0)
    {
        xcb_test_fake_input(connection, type, detail, XCB_CURRENT_TIME, screen->root, x, y, 0);
        sync();
    }

    // Takes the first key that carries the keysym and adds no modifier, so a shifted symbol needs
    // "Shift_L" in the chord. A name without a key fails the test but still returns 0.
    xcb_keycode_t keycode(const std::string& keysymName)
    {
        const xkb_keysym_t keysym = xkb_keysym_from_name(keysymName.c_str(), XKB_KEYSYM_NO_FLAGS);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        EXPECT_NE(code, 0) << "no key for " << keysymName;
        return code;
    }

    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }
};

FakeInput::FakeInput() : impl_(std::make_unique<Impl>())
{
    int screenNumber = 0;
    // The server refuses connections for a moment while it resets after its last client left.
    impl_->connection = xcb_connect(nullptr, &screenNumber);
    // Up to 40 retries 50 ms apart, so about 2 s of waiting before giving up. A failed connection
    // is released before the next try.
    for (int attempt = 0; attempt < 40 && xcb_connection_has_error(impl_->connection); ++attempt) {
        xcb_disconnect(impl_->connection);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        impl_->connection = xcb_connect(nullptr, &screenNumber);
    }
    if (xcb_connection_has_error(impl_->connection)) {
        ADD_FAILURE() << "no X server: run the tests through scripts/with-test-env";
        return;
    }
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(impl_->connection, &xcb_test_id);
    if (!xtest || !xtest->present) {
        ADD_FAILURE() << "the X server has no XTEST";
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(impl_->connection));
    // xcb_connect took the screen number from the display name: ":0.1" gives 1, so one step along
    // the list.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    impl_->screen = screens.data;
    impl_->symbols = xcb_key_symbols_alloc(impl_->connection);
}

FakeInput::~FakeInput() = default;

bool FakeInput::connected() const { return impl_->screen != nullptr; }

void FakeInput::moveTo(int x, int y)
{
    impl_->fake(XCB_MOTION_NOTIFY, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
}

void FakeInput::press(int button) { impl_->fake(XCB_BUTTON_PRESS, static_cast<std::uint8_t>(button)); }
void FakeInput::release(int button) { impl_->fake(XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button)); }

void FakeInput::click(int button)
{
    press(button);
    release(button);
}

void FakeInput::chord(const std::vector<std::string>& keysyms)
{
    std::vector<xcb_keycode_t> codes;
    for (const std::string& name : keysyms)
        codes.push_back(impl_->keycode(name));
    for (xcb_keycode_t code : codes)
        impl_->fake(XCB_KEY_PRESS, code);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        impl_->fake(XCB_KEY_RELEASE, *code);
}

void FakeInput::type(const std::string& text)
{
    // Works because the keysym name of a letter or digit is the character itself: "a1" becomes
    // chord({"a"}), then chord({"1"}).
    for (char c : text)
        chord({std::string(1, c)});
}

void FakeInput::tapKey(std::uint8_t x11KeyCode, const std::vector<std::string>& held)
{
    std::vector<xcb_keycode_t> codes;
    for (const std::string& name : held)
        codes.push_back(impl_->keycode(name));
    for (xcb_keycode_t code : codes)
        impl_->fake(XCB_KEY_PRESS, code);
    impl_->fake(XCB_KEY_PRESS, x11KeyCode);
    impl_->fake(XCB_KEY_RELEASE, x11KeyCode);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        impl_->fake(XCB_KEY_RELEASE, *code);
}

bool FakeInput::grabKeyboard()
{
    Impl& d = *impl_;
    // Mapped without a window manager's say (override-redirect), so it is viewable at once.
    const xcb_window_t window = xcb_generate_id(d.connection);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(d.connection, XCB_COPY_FROM_PARENT, window, d.screen->root, 0, 0, 8, 8, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, d.screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(d.connection, window);
    // The server refuses a grab on a window that isn't viewable, so this must follow the map
    // request; in-order handling makes a sync between them needless. No reply, or a status other
    // than success, such as when another client holds the keyboard, gives false.
    auto* reply = xcb_grab_keyboard_reply(
        d.connection,
        xcb_grab_keyboard(d.connection, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    const bool granted = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return granted;
}

void FakeInput::releaseKeyboard()
{
    xcb_ungrab_keyboard(impl_->connection, XCB_CURRENT_TIME);
    impl_->sync();
}

void FakeInput::activate(std::uint32_t window, std::uint32_t processID)
{
    Impl& d = *impl_;
    // The process ID goes first, so a client woken by the change of _NET_ACTIVE_WINDOW can already
    // read it from the window.
    xcb_change_property(d.connection, XCB_PROP_MODE_REPLACE, window, d.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &processID);
    xcb_change_property(d.connection, XCB_PROP_MODE_REPLACE, d.screen->root, d.atom("_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &window);
    d.sync();
}

void FakeInput::clearActiveWindow()
{
    xcb_delete_property(impl_->connection, impl_->screen->root, impl_->atom("_NET_ACTIVE_WINDOW"));
    impl_->sync();
}
