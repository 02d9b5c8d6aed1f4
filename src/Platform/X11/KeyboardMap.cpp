#include "Platform/X11/KeyboardMap.h"

#include "Platform/X11/XcbConnection.h"

#include <xcb/xcb.h>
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
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* unmodified = nullptr;   // no modifier, first layout: stays that way

    ~Impl()
    {
        xkb_state_unref(unmodified);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
    }
};

KeyboardMap::KeyboardMap() : impl_(std::make_unique<Impl>()) {}
KeyboardMap::~KeyboardMap() = default;

Result<std::unique_ptr<KeyboardMap>, X11Error> KeyboardMap::open()
{
    auto display = connectToDisplay();
    if (!display)
        return fail(display.error());
    xcb_connection_t* connection = display->connection;
    struct Disconnect {
        xcb_connection_t* c;
        ~Disconnect() { xcb_disconnect(c); }
    } disconnect{connection};
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return fail(X11Error{"the X server has no XKEYBOARD extension"});

    std::unique_ptr<KeyboardMap> map(new KeyboardMap());
    Impl& d = *map->impl_;
    d.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (!d.context || device < 0)
        return fail(X11Error{"no core keyboard"});
    d.keymap = xkb_x11_keymap_new_from_device(d.context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!d.keymap)
        return fail(X11Error{"cannot read the keyboard map"});
    d.unmodified = xkb_state_new(d.keymap);
    if (!d.unmodified)
        return fail(X11Error{"cannot read the keyboard map"});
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

std::string KeyboardMap::characters(std::uint32_t x11KeyCode) const
{
    std::array<char, 64> buffer{};
    const int length = xkb_state_key_get_utf8(impl_->unmodified, x11KeyCode, buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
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
