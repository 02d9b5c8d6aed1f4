/*
 * Answers two questions about an X display, where the pointer is and which window is active, with
 * fresh requests on each call. open() connects and resolves two atoms, which activeWindow() then
 * uses through cardinal() to read the root's active window and that window's process id. Impl owns
 * the connection and closes it when the object goes.
 */
#include "Platform/X11/DesktopState.h"

#include "Platform/X11/XcbConnection.h"

#include <xcb/xcb.h>

#include <cstring>

struct DesktopState::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t netActiveWindow = XCB_NONE;
    xcb_atom_t netWmPid = XCB_NONE;

    ~Impl()
    {
        // Null when connectToDisplay() failed, as open() builds the object first.
        if (connection)
            xcb_disconnect(connection);
    }

    xcb_atom_t atom(const char* name)
    {
        XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr));
        // XCB_NONE is not a valid property, so cardinal() then gets an error instead of a reply
        // and returns nothing.
        return reply ? reply->atom : XCB_NONE;
    }

    // Reads a single 32-bit value; the length of 1 in the request means four bytes. For a longer
    // list only the first item is returned.
    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
        return value;
    }
};

DesktopState::DesktopState() : impl_(std::make_unique<Impl>()) {}
DesktopState::~DesktopState() = default;

Result<std::unique_ptr<DesktopState>, X11Error> DesktopState::open()
{
    std::unique_ptr<DesktopState> state(new DesktopState());
    Impl& d = *state->impl_;
    auto display = connectToDisplay();
    if (!display)
        return fail(display.error());
    d.connection = display->connection;
    d.root = display->root;
    d.netActiveWindow = d.atom("_NET_ACTIVE_WINDOW");
    d.netWmPid = d.atom("_NET_WM_PID");
    return state;
}

Result<PointerPosition, X11Error> DesktopState::pointer()
{
    Impl& d = *impl_;
    XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(d.connection, xcb_query_pointer(d.connection, d.root), nullptr));
    if (!reply)
        return fail(X11Error{"the connection to the X server was lost"});
    return PointerPosition{reply->root_x, reply->root_y};
}

std::optional<ActiveWindow> DesktopState::activeWindow()
{
    Impl& d = *impl_;
    const auto window = d.cardinal(d.root, d.netActiveWindow, XCB_ATOM_WINDOW);
    // A window id of 0 means that no window is active.
    if (!window || *window == XCB_NONE)
        return std::nullopt;
    // The process id is optional on its own, so a window without one is still reported.
    return ActiveWindow{*window, d.cardinal(*window, d.netWmPid, XCB_ATOM_CARDINAL)};
}
