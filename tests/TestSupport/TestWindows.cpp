/*
 * Puts windows with chosen properties on an X server over one xcb connection, and reads back
 * windows and colours for tests to compare. The constructor connects and finds the default screen;
 * a non-null screen is what marks the object as connected from then on. Windows made here are
 * remembered by id, and that list feeds both the published client list and the cleanup in the
 * destructor. Requests are only buffered by xcb, so the methods that change something end with a
 * round trip, after which other clients of the server can see the result.
 */
#include "TestSupport/TestWindows.h"

#include <gtest/gtest.h>
#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <cmath>

struct TestWindows::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    std::vector<std::uint32_t> windows;

    xcb_atom_t atom(const char* name)
    {
        // The 0 asks the server to create the atom when it does not exist yet. Each call waits for
        // a reply, and without one the result is XCB_NONE.
        auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }

    // A round trip: everything sent before has been processed by the server.
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }
};

TestWindows::TestWindows() : impl_(std::make_unique<Impl>())
{
    int screenNumber = 0;
    impl_->connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns a connection object even when it fails, so failure is asked for
    // separately and the destructor still has to disconnect. `screen` stays null on this path.
    if (xcb_connection_has_error(impl_->connection)) {
        ADD_FAILURE() << "no X server: run the tests through scripts/with-test-env";
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(impl_->connection));
    // Steps to the screen named by the display string: for ":0.1" the number is 1 and the iterator
    // advances once.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    impl_->screen = screens.data;
}

TestWindows::~TestWindows()
{
    if (!connected()) {
        xcb_disconnect(impl_->connection);
        return;
    }
    // The root window outlives this client, and a property on it would stay behind for the next
    // test, so it is deleted by hand.
    xcb_delete_property(impl_->connection, impl_->screen->root, impl_->atom("_NET_CLIENT_LIST"));
    for (std::uint32_t window : impl_->windows)
        xcb_destroy_window(impl_->connection, window);
    impl_->sync();
    xcb_disconnect(impl_->connection);
}

bool TestWindows::connected() const { return impl_->screen != nullptr; }

std::uint32_t TestWindows::create(const TestWindowSpec& spec)
{
    if (!connected())
        return 0;
    Impl& d = *impl_;
    const xcb_window_t window = xcb_generate_id(d.connection);
    // rgb() is 0xAARRGGBB; the mask drops the alpha, so opaque red 0xffff0000 becomes the pixel
    // value 0xff0000.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(spec.color.rgb() & 0xffffff)};
    xcb_create_window(d.connection, XCB_COPY_FROM_PARENT, window, d.screen->root, spec.x, spec.y, spec.width,
                      spec.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, d.screen->root_visual, XCB_CW_BACK_PIXEL, values);
    if (spec.title) {
        xcb_change_property(d.connection, XCB_PROP_MODE_REPLACE, window, d.atom("_NET_WM_NAME"), d.atom("UTF8_STRING"),
                            8, spec.title->size(), spec.title->data());
    }
    // WM_CLASS holds two strings, instance then class, each ended by a null byte. The nulls are
    // added as one-character strings because a "\0" literal would append nothing. Class "Foo"
    // gives 8 + 1 + 3 + 1 = 13 bytes.
    const std::string wmClass = "instance" + std::string(1, '\0') + spec.applicationClass + std::string(1, '\0');
    xcb_change_property(d.connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        wmClass.size(), wmClass.data());
    if (spec.windowType) {
        const xcb_atom_t type = d.atom(spec.windowType->c_str());
        xcb_change_property(d.connection, XCB_PROP_MODE_REPLACE, window, d.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                            32, 1, &type);
    }
    const xcb_atom_t wmState = d.atom("WM_STATE");
    // The two fields of WM_STATE: 1 is NormalState, and the second is the icon window, here none.
    const std::uint32_t normalState[] = {1, XCB_NONE};
    xcb_change_property(d.connection, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, normalState);
    xcb_map_window(d.connection, window);
    d.sync();
    d.windows.push_back(window);
    return window;
}

void TestWindows::destroy(std::uint32_t window)
{
    xcb_destroy_window(impl_->connection, window);
    // Forgetting the id keeps the destructor from destroying the window twice and keeps it out of
    // later client lists. A list already on the root changes only with the next publishClientList.
    std::erase(impl_->windows, window);
    impl_->sync();
}

void TestWindows::paintOverOnScreenOnly(std::uint32_t window, QColor colour)
{
    Impl& d = *impl_;
    // Redirected, the window draws into its own off-screen storage, which the server copies to the
    // screen, so painting on the root below does not reach the window's stored pixels.
    xcb_composite_redirect_window(d.connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    auto* geometry = xcb_get_geometry_reply(d.connection, xcb_get_geometry(d.connection, window), nullptr);
    ASSERT_NE(geometry, nullptr);
    const xcb_gcontext_t gc = xcb_generate_id(d.connection);
    // The values must follow the order of the mask bits, foreground before subwindow mode.
    // Including inferiors lets drawing on the root cover its child windows instead of being
    // clipped by them.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(colour.rgb() & 0xffffff), XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
    xcb_create_gc(d.connection, gc, d.screen->root, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE, values);
    // Geometry is relative to the parent; these windows are children of the root, so it can serve
    // directly as root coordinates.
    const xcb_rectangle_t area{geometry->x, geometry->y, geometry->width, geometry->height};
    std::free(geometry);
    xcb_poly_fill_rectangle(d.connection, d.screen->root, gc, 1, &area);
    xcb_free_gc(d.connection, gc);
    d.sync();
}

void TestWindows::publishClientList(const std::vector<std::uint32_t>& others)
{
    Impl& d = *impl_;
    std::vector<std::uint32_t> list = others;
    list.insert(list.end(), d.windows.begin(), d.windows.end());
    xcb_change_property(d.connection, XCB_PROP_MODE_REPLACE, d.screen->root, d.atom("_NET_CLIENT_LIST"),
                        XCB_ATOM_WINDOW, 32, list.size(), list.data());
    d.sync();
}

std::vector<TestWindows::ProcessWindow> TestWindows::windowsOfProcess(std::uint32_t processID)
{
    std::vector<ProcessWindow> found;
    if (!connected())
        return found;
    Impl& d = *impl_;
    // Looks at direct children of the root only, whichever client made them, not just those from
    // create().
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(d.connection, xcb_query_tree(d.connection, d.screen->root), nullptr);
    if (tree == nullptr)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const xcb_atom_t pidAtom = d.atom("_NET_WM_PID");
    for (int index = 0; index < xcb_query_tree_children_length(tree); ++index) {
        const xcb_window_t window = children[index];
        auto* pid = xcb_get_property_reply(
            d.connection, xcb_get_property(d.connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        // The length is in bytes, so 4 means exactly one 32-bit value; a window without the
        // property yields a length of 0 and is skipped.
        const bool ours = pid != nullptr && xcb_get_property_value_length(pid) == 4
                          && *static_cast<std::uint32_t*>(xcb_get_property_value(pid)) == processID;
        std::free(pid);
        if (!ours)
            continue;
        auto* attributes = xcb_get_window_attributes_reply(d.connection, xcb_get_window_attributes(d.connection, window),
                                                           nullptr);
        // A window can vanish between the tree query and this request; the reply is then null and
        // the window is left out.
        const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        auto* geometry = xcb_get_geometry_reply(d.connection, xcb_get_geometry(d.connection, window), nullptr);
        if (viewable && geometry != nullptr)
            found.push_back({window, geometry->x, geometry->y, geometry->width, geometry->height});
        std::free(geometry);
    }
    // `children` points into this reply, so it can be freed only after the loop.
    std::free(tree);
    return found;
}

QColor pixelColor(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

bool nearColor(const QColor& a, const QColor& b, int tolerance)
{
    // Each channel is judged by itself and alpha is ignored: with a tolerance of 8, reds of 200
    // and 208 match, 200 and 209 do not.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}
