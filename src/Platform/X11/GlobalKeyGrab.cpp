/*
 * Registers a system-wide shortcut, a letter plus modifiers, by grabbing the key on the X root
 * window over Qt's own connection. Presses then arrive in Qt's event stream, where Impl picks them
 * out as a native event filter and runs the callback. X matches modifiers exactly, so the key is
 * grabbed once for each state of Caps Lock and Num Lock, and the filter ignores those two bits.
 * The grabs last as long as the returned object, which doesn't own the connection.
 */
#include "Platform/X11/GlobalKeyGrab.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace {

// The modifier bit whose keys include Num Lock (Mod2 on every common keymap, read anyway).
std::uint16_t numLockMask(xcb_connection_t* connection, xcb_key_symbols_t* symbols)
{
    constexpr xcb_keysym_t numLock = 0xff7f;
    xcb_keycode_t* numLockCodes = xcb_key_symbols_get_keycode(symbols, numLock);
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(numLockCodes, &std::free);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr), &std::free);
    if (!codes || !mapping)
        return XCB_MOD_MASK_2;
    // The reply is a table of 8 rows with perModifier keycodes each, and the row number is the
    // modifier's bit. With 4 per row, Num Lock found in keys[16] to keys[19] is row 4, so 1 << 4 =
    // 16, which is Mod2.
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t key = keys[modifier * perModifier + k];
            // Zero fills unused slots in the table and also ends the code list, so such slots are
            // skipped.
            for (const xcb_keycode_t* code = codes.get(); key != 0 && *code != XCB_NO_SYMBOL; ++code) {
                if (*code == key)
                    return static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
    return XCB_MOD_MASK_2;
}

// Alt is taken as Mod1 and super as Mod4 by convention, without a lookup in the keymap. Control
// with alt gives 4 | 8 = 12.
std::uint16_t coreModifiers(int modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & GlobalKeyGrab::control)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & GlobalKeyGrab::alt)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & GlobalKeyGrab::shift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & GlobalKeyGrab::super)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace

struct GlobalKeyGrab::Impl final : QAbstractNativeEventFilter {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_keycode_t keycode = 0;
    std::uint16_t modifiers = 0;
    std::uint16_t ignored = 0;   // Caps Lock and Num Lock
    std::vector<std::uint16_t> grabbed;
    std::function<void()> pressed;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks events sent by another client; masking it off leaves the event
        // type.
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        const auto* press = static_cast<const xcb_key_press_event_t*>(message);
        // With control and alt (12) wanted and Num Lock (16) on, the state is 28; clearing the
        // ignored bits 2 | 16 leaves 12, a match. An extra shift would remain and fail the test.
        if (press->event != root || press->detail != keycode || (press->state & ~ignored) != modifiers)
            return false;
        pressed();
        // Returning true keeps Qt from handling the press as ordinary input.
        return true;
    }

    // Undoes only the grabs that succeeded, so it also serves a half-finished grab(), and a second
    // call finds an empty list. The flush is needed because xcb buffers the ungrab requests.
    void release()
    {
        for (const std::uint16_t variant : grabbed)
            xcb_ungrab_key(connection, keycode, root, variant);
        grabbed.clear();
        xcb_flush(connection);
    }
};

GlobalKeyGrab::GlobalKeyGrab() : impl_(std::make_unique<Impl>()) {}

GlobalKeyGrab::~GlobalKeyGrab()
{
    // The filter goes first, so no press can reach an Impl that is being destroyed.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(impl_.get());
    impl_->release();
}

Result<std::unique_ptr<GlobalKeyGrab>, X11Error> GlobalKeyGrab::grab(char letter, int modifiers, std::function<void()> pressed)
{
    // The interface is null when Qt runs on a platform other than X11, which ends in the error
    // below.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return fail(X11Error{"no X11 connection"});
    // Limited to lowercase letters because their keysyms equal their ASCII codes, which the cast
    // below relies on.
    if (letter < 'a' || letter > 'z')
        return fail(X11Error{std::string("no key for '") + letter + "'"});

    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(connection),
                                                                                &xcb_key_symbols_free);
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
        xcb_key_symbols_get_keycode(symbols.get(), static_cast<xcb_keysym_t>(letter)), &std::free);
    if (!codes || *codes == XCB_NO_SYMBOL)
        return fail(X11Error{std::string("the keyboard has no '") + letter + "' key"});

    std::unique_ptr<GlobalKeyGrab> grab(new GlobalKeyGrab());
    Impl& impl = *grab->impl_;
    impl.connection = connection;
    impl.root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    impl.keycode = *codes;
    impl.modifiers = coreModifiers(modifiers);
    const std::uint16_t numLock = numLockMask(connection, symbols.get());
    impl.ignored = static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock);
    impl.pressed = std::move(pressed);

    // For modifiers 12 and Num Lock on 16 the masks become 12, 14, 28 and 30.
    const std::array<std::uint16_t, 4> variants{0, XCB_MOD_MASK_LOCK, numLock,
                                                 static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock)};
    for (const std::uint16_t variant : variants) {
        const std::uint16_t mask = impl.modifiers | variant;
        // The 0 for owner_events makes presses arrive with root as the event window, as the filter
        // expects. The checked form lets a refusal be read right here instead of turning up later
        // in Qt's event queue.
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 0, impl.root, mask, impl.keycode,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(connection, cookie), &std::free);
            error) {
            // BadAccess: another client grabbed the same keys first.
            impl.release();
            return fail(X11Error{"the X server refused the key grab (error " + std::to_string(error->error_code) + ")"});
        }
        // Recorded only after success, so release() never ungrabs a refused mask.
        impl.grabbed.push_back(mask);
    }
    // Installed once all four grabs hold. Impl lives on the heap, so its address stays valid when
    // the owning pointer is returned.
    QCoreApplication::instance()->installNativeEventFilter(&impl);
    return grab;
}
