#pragma once

#include "Document/Codec/Json.h"
#include "Math/ProjectTime.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

class JsonPull;

// The cases of InputEvent, each with its values; spelled InputEvent::LeftMouseDown & co.
// (they live outside the struct so that they are complete where the variant needs them).
namespace InputEvents {

struct LeftMouseDown {
    static constexpr std::string_view name = "leftMouseDown";
    ProjectTime time;
    double x = 0;
    double y = 0;
    template <class Self, class F>
    static void fields(Self& e, F&& f) { f("time", e.time); f("x", e.x); f("y", e.y); }
    bool operator==(const LeftMouseDown&) const = default;
};
struct LeftMouseUp {
    static constexpr std::string_view name = "leftMouseUp";
    ProjectTime time;
    double x = 0;
    double y = 0;
    template <class Self, class F>
    static void fields(Self& e, F&& f) { f("time", e.time); f("x", e.x); f("y", e.y); }
    bool operator==(const LeftMouseUp&) const = default;
};
struct RightMouseDown {
    static constexpr std::string_view name = "rightMouseDown";
    ProjectTime time;
    double x = 0;
    double y = 0;
    template <class Self, class F>
    static void fields(Self& e, F&& f) { f("time", e.time); f("x", e.x); f("y", e.y); }
    bool operator==(const RightMouseDown&) const = default;
};
struct RightMouseUp {
    static constexpr std::string_view name = "rightMouseUp";
    ProjectTime time;
    double x = 0;
    double y = 0;
    template <class Self, class F>
    static void fields(Self& e, F&& f) { f("time", e.time); f("x", e.x); f("y", e.y); }
    bool operator==(const RightMouseUp&) const = default;
};
// There is no event for the release of an "other" button.
struct OtherMouseDown {
    static constexpr std::string_view name = "otherMouseDown";
    ProjectTime time;
    double x = 0;
    double y = 0;
    std::int64_t buttonNumber = 2;  // 2 is the middle button, higher numbers extra buttons
    template <class Self, class F>
    static void fields(Self& e, F&& f)
    {
        f("time", e.time); f("x", e.x); f("y", e.y); f("buttonNumber", e.buttonNumber);
    }
    bool operator==(const OtherMouseDown&) const = default;
};
// dx, dy: the amounts the tracker reported, in its own unit.
struct Scroll {
    static constexpr std::string_view name = "scroll";
    ProjectTime time;
    double x = 0;
    double y = 0;
    double dx = 0;
    double dy = 0;
    template <class Self, class F>
    static void fields(Self& e, F&& f)
    {
        f("time", e.time); f("x", e.x); f("y", e.y); f("dx", e.dx); f("dy", e.dy);
    }
    bool operator==(const Scroll&) const = default;
};
// characters: the key's text with the modifiers ignored, possibly empty.
// modifiers: a set of Modifier bits held at the key press.
struct KeyDown {
    static constexpr std::string_view name = "keyDown";
    ProjectTime time;
    std::int64_t keyCode = 0;
    std::string characters;
    std::int64_t modifiers = 0;
    template <class Self, class F>
    static void fields(Self& e, F&& f)
    {
        f("time", e.time); f("keyCode", e.keyCode); f("characters", e.characters); f("modifiers", e.modifiers);
    }
    bool operator==(const KeyDown&) const = default;
};
struct KeyUp {
    static constexpr std::string_view name = "keyUp";
    ProjectTime time;
    std::int64_t keyCode = 0;
    template <class Self, class F>
    static void fields(Self& e, F&& f) { f("time", e.time); f("keyCode", e.keyCode); }
    bool operator==(const KeyUp&) const = default;
};

} // namespace InputEvents

// One input event of a recording. Positions are source pixels with a top-left origin,
// times seconds since the trackers started (as in CursorSample). In the file each event
// is an object whose only key is the case name, holding the case's values by label.
struct InputEvent {
    using LeftMouseDown = InputEvents::LeftMouseDown;
    using LeftMouseUp = InputEvents::LeftMouseUp;
    using RightMouseDown = InputEvents::RightMouseDown;
    using RightMouseUp = InputEvents::RightMouseUp;
    using OtherMouseDown = InputEvents::OtherMouseDown;
    using Scroll = InputEvents::Scroll;
    using KeyDown = InputEvents::KeyDown;
    using KeyUp = InputEvents::KeyUp;

    // Bits of KeyDown::modifiers; no other bit is ever set.
    enum Modifier : std::int64_t { control = 1, option = 2, shift = 4, command = 8 };

    using Case = std::variant<LeftMouseDown, LeftMouseUp, RightMouseDown, RightMouseUp, OtherMouseDown, Scroll, KeyDown,
                              KeyUp>;
    Case value;

    InputEvent() = default;
    template <class C>
        requires std::constructible_from<Case, C>
    InputEvent(C event) : value(std::move(event))
    {
    }

    ProjectTime time() const;
    // The three mouse-down cases; releases, scrolls and keys are not clicks.
    bool isClick() const;
    // The case name as the file writes it ("leftMouseDown", …).
    std::string_view caseName() const;

    bool operator==(const InputEvent&) const = default;
};

std::size_t hashValue(const InputEvent& event);
Json toJson(const InputEvent& event);
DecodeResult fromJson(const Json& json, InputEvent& event);
// The same straight from the text, for an event of the usual shape (see JsonPull.h).
bool pullValue(JsonPull& pull, InputEvent& event);
