#include "Platform/X11/WindowUnmapWait.h"

#include "Platform/X11/XcbConnection.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <optional>

namespace {

// The top-level ancestor of `window` (the window manager's frame, or the window itself
// when nothing reparented it); none when the window is gone.
std::optional<xcb_window_t> topLevelOf(xcb_connection_t* c, xcb_window_t window, xcb_window_t root)
{
    xcb_window_t current = window;
    for (;;) {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == root || tree->parent == XCB_NONE)
            return current;
        current = tree->parent;
    }
}

bool isViewable(xcb_connection_t* c, xcb_window_t window)
{
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

}   // namespace

bool waitUntilWindowUnmapped(std::uint32_t window, std::chrono::milliseconds limit)
{
    auto display = connectToDisplay();
    if (!display)
        return false;
    xcb_connection_t* c = display->connection;
    struct Disconnect {
        xcb_connection_t* c;
        ~Disconnect() { xcb_disconnect(c); }
    } disconnect{c};

    // Selected before the first look, so no unmap between the look and the wait is missed.
    const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    const std::optional<xcb_window_t> frame = topLevelOf(c, window, display->root);
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &structure);
    if (frame && *frame != window)
        xcb_change_window_attributes(c, *frame, XCB_CW_EVENT_MASK, &structure);

    const auto offScreen = [&] { return !isViewable(c, window) && !(frame && isViewable(c, *frame)); };
    const auto end = std::chrono::steady_clock::now() + limit;
    pollfd socket{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!offScreen()) {
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(c))
            return false;
        // Any notice on either window is a reason to look again.
        ::poll(&socket, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    }
    return true;
}
