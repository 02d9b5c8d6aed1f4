#include "Platform/X11/ShareableContent.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <unistd.h>

namespace {

std::vector<DisplayInfo> fetchDisplays()
{
    std::vector<DisplayInfo> displays;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return displays;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;

    auto* version = xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr);
    const bool hasMonitors = version && (version->major_version > 1 || version->minor_version >= 5);
    std::free(version);
    if (hasMonitors) {
        auto* monitors = xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, screen->root, 1),
                                                      nullptr);
        if (monitors) {
            std::uint32_t number = 1;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                displays.push_back(DisplayInfo{number++, PixelRect{it.data->x, it.data->y, it.data->width, it.data->height}});
            }
            std::free(monitors);
        }
    }
    if (displays.empty())
        displays.push_back(DisplayInfo{1, PixelRect{0, 0, screen->width_in_pixels, screen->height_in_pixels}});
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
        if (window.applicationID.empty())
            continue;
        if (window.processID == ownProcess && content.ownApplicationID.empty())
            content.ownApplicationID = window.applicationID;
        const bool ordinary = window.windowLayer == 0;
        auto known = std::find_if(content.applications.begin(), content.applications.end(),
                                  [&](const ApplicationInfo& app) { return app.bundleIdentifier == window.applicationID; });
        if (known == content.applications.end()) {
            content.applications.push_back(ApplicationInfo{window.applicationID, window.applicationID,
                                                           ordinary ? ActivationPolicy::regular : ActivationPolicy::accessory});
        } else if (ordinary) {
            known->activationPolicy = ActivationPolicy::regular;
        }
    }
    return content;
}
