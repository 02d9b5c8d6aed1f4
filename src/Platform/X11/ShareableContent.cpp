/*
 * Takes one snapshot of what can be recorded. The windows come from a ClientWindows listing, the
 * monitors from a RandR query on a separate connection, and the applications are derived from the
 * windows by grouping them on their class. Trouble with the windows fails the whole call; trouble
 * with the displays does not, so the display list can be a fallback entry or empty.
 */
#include "Platform/X11/ShareableContent.h"

#include "Platform/X11/XcbConnection.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <unistd.h>

namespace {

std::vector<DisplayInfo> fetchDisplays()
{
    std::vector<DisplayInfo> displays;
    auto display = connectToDisplay();
    // Without a connection there is no root size to fall back on either, so the list stays empty.
    if (!display)
        return displays;
    xcb_connection_t* connection = display->connection;
    XcbReply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr));
    // GetMonitors exists from RandR 1.5 on; an older server gets the root-window entry below.
    if (version && (version->major_version > 1 || version->minor_version >= 5)) {
        XcbReply<xcb_randr_get_monitors_reply_t> monitors(
            xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, display->root, 1), nullptr));
        if (monitors) {
            std::uint32_t number = 1;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                displays.push_back(DisplayInfo{number++, PixelRect{it.data->x, it.data->y, it.data->width, it.data->height}});
            }
        }
    }
    if (displays.empty())
        displays.push_back(DisplayInfo{1, PixelRect{0, 0, display->width, display->height}});
    xcb_disconnect(connection);
    return displays;
}

}   // namespace

Result<ShareableContent, X11Error> fetchShareableContent()
{
    auto clients = ClientWindows::open();
    if (!clients)
        return fail(clients.error());
    auto windows = (*clients)->list();
    if (!windows)
        return fail(windows.error());

    ShareableContent content;
    content.displays = fetchDisplays();
    content.windows = std::move(*windows);
    const auto ownProcess = static_cast<std::uint32_t>(getpid());
    for (const ClientWindow& window : content.windows) {
        // A window without a class stays in the window list but belongs to no application.
        if (window.applicationID.empty())
            continue;
        if (window.processID == ownProcess && content.ownApplicationID.empty())
            content.ownApplicationID = window.applicationID;
        const bool ordinary = window.type == WindowType::normal;
        auto known = std::find_if(content.applications.begin(), content.applications.end(),
                                  [&](const ApplicationInfo& app) { return app.windowClass == window.applicationID; });
        if (known == content.applications.end()) {
            content.applications.push_back(ApplicationInfo{window.applicationID, window.applicationID,
                                                           ordinary ? ApplicationKind::windowed : ApplicationKind::panelsOnly});
        } else if (ordinary) {
            // The kind only ever rises: a panel followed by an ordinary window gives `windowed`,
            // and a later panel does not take that back.
            known->kind = ApplicationKind::windowed;
        }
    }
    return content;
}
