/*
 * Opens the default X display and reports the root window and pixel size of the screen its name
 * selects.
 */
#include "Platform/X11/XcbConnection.h"

#include <xcb/xcb.h>

Result<XcbConnection, X11Error> connectToDisplay()
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even on failure, and that object must be disconnected too.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return fail(X11Error{"cannot connect to the X server"});
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    return XcbConnection{connection, screens.data->root, screens.data->width_in_pixels, screens.data->height_in_pixels};
}
