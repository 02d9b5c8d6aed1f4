#include "Platform/X11/KeyboardMap.h"

#include "Platform/X11/XcbConnection.h"

#include <xcb/xcb.h>
// The header names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Physical keys by their XKB names (the same on evdev and xfree86 key code schemes).
struct NamedKey {
    std::string_view xkbName;
    int virtualKeyCode;
};
constexpr std::array kNamedKeys = std::to_array<NamedKey>({
    {"AC01", 0},  {"AC02", 1},  {"AC03", 2},  {"AC04", 3},  {"AC06", 4},  {"AC05", 5},  {"AB01", 6},
    {"AB02", 7},  {"AB03", 8},  {"AB04", 9},  {"LSGT", 10}, {"AB05", 11}, {"AD01", 12}, {"AD02", 13},
    {"AD03", 14}, {"AD04", 15}, {"AD06", 16}, {"AD05", 17}, {"AE01", 18}, {"AE02", 19}, {"AE03", 20},
    {"AE04", 21}, {"AE06", 22}, {"AE05", 23}, {"AE12", 24}, {"AE09", 25}, {"AE07", 26}, {"AE11", 27},
    {"AE08", 28}, {"AE10", 29}, {"AD12", 30}, {"AD09", 31}, {"AD07", 32}, {"AD11", 33}, {"AD08", 34},
    {"AD10", 35}, {"RTRN", 36}, {"AC09", 37}, {"AC07", 38}, {"AC11", 39}, {"AC08", 40}, {"AC10", 41},
    {"BKSL", 42}, {"AB08", 43}, {"AB10", 44}, {"AB06", 45}, {"AB07", 46}, {"AB09", 47}, {"TAB", 48},
    {"SPCE", 49}, {"TLDE", 50}, {"BKSP", 51}, {"ESC", 53},  {"RWIN", 54}, {"LWIN", 55}, {"LFSH", 56},
    {"CAPS", 57}, {"LALT", 58}, {"LCTL", 59}, {"RTSH", 60}, {"RALT", 61}, {"RCTL", 62}, {"KPDL", 65},
    {"KPMU", 67}, {"KPAD", 69}, {"NMLK", 71}, {"VOL+", 72}, {"VOL-", 73}, {"MUTE", 74}, {"KPDV", 75},
    {"KPEN", 76}, {"KPSU", 78}, {"KPEQ", 81}, {"KP0", 82},  {"KP1", 83},  {"KP2", 84},  {"KP3", 85},
    {"KP4", 86},  {"KP5", 87},  {"KP6", 88},  {"KP7", 89},  {"KP8", 91},  {"KP9", 92},  {"FK05", 96},
    {"FK06", 97}, {"FK07", 98}, {"FK03", 99}, {"FK08", 100}, {"FK09", 101}, {"FK11", 103}, {"FK13", 105},
    {"FK16", 106}, {"FK14", 107}, {"FK10", 109}, {"FK12", 111}, {"FK15", 113}, {"INS", 114}, {"HOME", 115},
    {"PGUP", 116}, {"DELE", 117}, {"FK04", 118}, {"END", 119}, {"FK02", 120}, {"PGDN", 121}, {"FK01", 122},
    {"LEFT", 123}, {"RGHT", 124}, {"DOWN", 125}, {"UP", 126},
});

// Core event state bits.
constexpr std::uint16_t kShiftMask = 1;
constexpr std::uint16_t kControlMask = 4;
constexpr std::uint16_t kMod1Mask = 8;
constexpr std::uint16_t kMod4Mask = 64;

}   // namespace

struct KeyboardMap::Impl {
    xcb_connection_t* connection = nullptr;
    std::int32_t device = -1;
    std::uint8_t xkbEventBase = 0;
    xcb_window_t probe = 0;            // never mapped: a grab on it is only ever refused
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* layout = nullptr;       // no modifier, the group in force

    ~Impl()
    {
        xkb_state_unref(layout);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        if (connection)
            xcb_disconnect(connection);
    }

    bool readKeymap()
    {
        xkb_keymap* fresh = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        xkb_state* state = fresh ? xkb_state_new(fresh) : nullptr;
        if (!state) {
            xkb_keymap_unref(fresh);
            return false;
        }
        xkb_state_unref(layout);
        xkb_keymap_unref(keymap);
        keymap = fresh;
        layout = state;
        return true;
    }

    // Brings the keymap and the group up to the server's: the state's reply comes after
    // every notice the server sent before it, so a change made before the key is seen.
    void follow()
    {
        XcbReply<xcb_xkb_get_state_reply_t> state(
            xcb_xkb_get_state_reply(connection, xcb_xkb_get_state(connection, static_cast<xcb_xkb_device_spec_t>(device)), nullptr));
        bool newKeymap = false;
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
            if ((event->response_type & 0x7f) != xkbEventBase)
                continue;
            const std::uint8_t kind = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t*>(event.get())->xkbType;
            newKeymap |= kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY;
        }
        if (newKeymap)
            readKeymap();
        if (state)
            xkb_state_update_mask(layout, 0, 0, 0, 0, 0, state->group);
    }
};

KeyboardMap::KeyboardMap() : impl_(std::make_unique<Impl>()) {}
KeyboardMap::~KeyboardMap() = default;

Result<std::unique_ptr<KeyboardMap>, X11Error> KeyboardMap::open()
{
    auto display = connectToDisplay();
    if (!display)
        return fail(display.error());
    std::unique_ptr<KeyboardMap> map(new KeyboardMap());
    Impl& d = *map->impl_;
    d.connection = display->connection;
    if (!xkb_x11_setup_xkb_extension(d.connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &d.xkbEventBase, nullptr))
        return fail(X11Error{"the X server has no XKEYBOARD extension"});
    d.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    d.device = xkb_x11_get_core_keyboard_device_id(d.connection);
    if (!d.context || d.device < 0)
        return fail(X11Error{"no core keyboard"});
    // Selected before the keymap is read, so no change after the read goes unseen.
    const std::uint16_t notices = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    xcb_xkb_select_events(d.connection, static_cast<xcb_xkb_device_spec_t>(d.device), notices, 0, notices,
                          XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP,
                          XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP,
                          nullptr);
    if (!d.readKeymap())
        return fail(X11Error{"cannot read the keyboard map"});
    d.probe = xcb_generate_id(d.connection);
    xcb_create_window(d.connection, 0, d.probe, display->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    d.follow();
    return map;
}

int KeyboardMap::virtualKeyCode(std::uint32_t x11KeyCode) const
{
    const char* name = xkb_keymap_key_get_name(impl_->keymap, x11KeyCode);
    if (!name)
        return -1;
    const auto key = std::find_if(kNamedKeys.begin(), kNamedKeys.end(),
                                  [&](const NamedKey& k) { return k.xkbName == name; });
    return key == kNamedKeys.end() ? -1 : key->virtualKeyCode;
}

std::string KeyboardMap::characters(std::uint32_t x11KeyCode)
{
    impl_->follow();
    std::array<char, 64> buffer{};
    const int length = xkb_state_key_get_utf8(impl_->layout, x11KeyCode, buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

bool KeyboardMap::isHeldByAnotherClient()
{
    // The server answers "already grabbed" before it looks at the window; a free keyboard
    // is refused for the unmapped window and so never taken.
    XcbReply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        impl_->connection,
        xcb_grab_keyboard(impl_->connection, 0, impl_->probe, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (!reply)
        return true;   // no answer: assume the worst
    if (reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(impl_->connection, XCB_CURRENT_TIME);
        xcb_flush(impl_->connection);
    }
    return reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED || reply->status == XCB_GRAB_STATUS_FROZEN;
}

int KeyboardMap::modifierSet(std::uint16_t x11State)
{
    int set = 0;
    if (x11State & kControlMask)
        set |= 1;
    if (x11State & kMod1Mask)
        set |= 2;
    if (x11State & kShiftMask)
        set |= 4;
    if (x11State & kMod4Mask)
        set |= 8;
    return set;
}

std::string typedCharacters(KeyboardMap& keyboard, std::uint32_t x11KeyCode, int virtualKeyCode, int modifiers,
                            const std::function<bool(int keyCode, int modifiers)>& wantsCharacters)
{
    if (!wantsCharacters || !wantsCharacters(virtualKeyCode, modifiers) || keyboard.isHeldByAnotherClient())
        return {};
    return keyboard.characters(x11KeyCode);
}
