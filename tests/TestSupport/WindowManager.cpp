/*
 * Runs openbox as a child process on the test display and decides whether it can be relied on. The
 * constructor checks that no manager has announced itself on the root window, spawns openbox,
 * waits for its announcement and then for a probe window to enter and leave the client list, with
 * one 20 s deadline across these waits. A failed start is recorded as a test failure and leaves
 * running false. The destructor goes by the process id instead, ends the child and then clears the
 * root's properties so that the next constructor finds the display unmanaged.
 */
#include "TestSupport/WindowManager.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

struct WindowManager::Impl {
    pid_t process = 0;
    // May be false while process is a live child, as when the probe fails, so the destructor must
    // not rely on it to decide what to stop.
    bool running = false;
};

namespace {

// The atom is created when the server has none of that name, so it can be compared with events
// even before openbox has used it; XCB_NONE comes back when the request fails.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// Reads a single 32-bit unit, since the answer lies in the reply's type: the server gives type
// none for a property that is not there. A failed request also counts as absent.
bool hasProperty(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t property)
{
    auto* reply = xcb_get_property_reply(connection, xcb_get_property(connection, 0, root, property, XCB_ATOM_ANY, 0, 1),
                                         nullptr);
    const bool present = reply && reply->type != XCB_NONE;
    std::free(reply);
    return present;
}

bool clientListHas(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t list, xcb_window_t window)
{
    auto* reply = xcb_get_property_reply(connection, xcb_get_property(connection, 0, root, list, XCB_ATOM_WINDOW, 0, 4096),
                                         nullptr);
    bool found = false;
    // A missing property has format 0 and so counts as an empty list.
    if (reply && reply->format == 32) {
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        // The length is in bytes and a window id takes 4, so 12 bytes are 3 windows.
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int index = 0; index < count && !found; ++index)
            found = windows[index] == window;
    }
    std::free(reply);
    return found;
}

// Waits on the root's property changes until the client list holds the window, or no longer
// does. While it is not yet listed it is mapped again now and then: openbox drops a map
// request that comes in while it is still starting, after it has announced itself.
bool waitForClientList(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t list, xcb_window_t window, bool listed,
                       std::chrono::steady_clock::time_point deadline)
{
    pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
    auto nextMap = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    // The list is read anew on every pass, so events serve just to wake the loop, and one that is
    // drained before the poll costs at most its 100 ms.
    while (clientListHas(connection, root, list, window) != listed) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        if (listed && now >= nextMap) {
            // Mapping a window that is already mapped does nothing, so it is unmapped first to
            // send openbox a fresh request.
            xcb_unmap_window(connection, window);
            xcb_map_window(connection, window);
            xcb_flush(connection);
            nextMap = now + std::chrono::milliseconds(500);
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            std::free(event);
        ::poll(&descriptor, 1, 100);
    }
    return true;
}

bool probeIsManaged(xcb_connection_t* connection, xcb_window_t root, std::chrono::steady_clock::time_point deadline)
{
    const xcb_atom_t list = internAtom(connection, "_NET_CLIENT_LIST");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(connection, probe);
    xcb_flush(connection);
    // The result is kept rather than returned at once, so that the probe is destroyed even when
    // openbox never listed it.
    const bool managed = waitForClientList(connection, root, list, probe, true, deadline);
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    return waitForClientList(connection, root, list, probe, false, deadline) && managed;
}

} // namespace

WindowManager::WindowManager() : impl_(std::make_unique<Impl>())
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        ADD_FAILURE() << "no X server: run the tests through scripts/with-test-env";
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    // Watch the root's properties before starting, so the announcement cannot be missed.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    if (hasProperty(connection, root, check)) {
        ADD_FAILURE() << "a window manager already runs on this display";
        xcb_disconnect(connection);
        return;
    }

    char program[] = "openbox";
    char noSession[] = "--sm-disable";
    char* arguments[] = {program, noSession, nullptr};
    if (posix_spawnp(&impl_->process, program, nullptr, nullptr, arguments, environ) != 0) {
        // The id is unspecified after a failed spawn; zero keeps the destructor from signalling
        // some other process.
        impl_->process = 0;
        ADD_FAILURE() << "openbox could not be started (scripts/install-deps installs it)";
        xcb_disconnect(connection);
        return;
    }
    // Waits on the X connection for the property change; the deadline only ends a failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!impl_->running && std::chrono::steady_clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The mask drops the bit that marks events sent by another client.
            const bool announced = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                                   && reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == check;
            std::free(event);
            // The same event also reports a deletion, so the property is read again.
            if (announced && hasProperty(connection, root, check))
                impl_->running = true;
        }
        if (!impl_->running)
            ::poll(&descriptor, 1, 200);
    }
    // openbox announces itself before it has finished starting, and a window mapped in that
    // gap is never managed; a probe window it lists and forgets again shows it is running.
    if (impl_->running && !probeIsManaged(connection, root, deadline)) {
        impl_->running = false;
        ADD_FAILURE() << "openbox did not manage a new window";
    }
    xcb_disconnect(connection);
    if (!impl_->running)
        ADD_FAILURE() << "openbox did not take over the display";
}

WindowManager::~WindowManager()
{
    if (impl_->process <= 0)
        return;
    ::kill(impl_->process, SIGTERM);
    // Waiting for the exit reaps the child and makes sure it writes no more properties while they
    // are being deleted.
    int status = 0;
    ::waitpid(impl_->process, &status, 0);
    // openbox leaves its root-window properties behind; without them the display looks
    // unmanaged again to the tests that come next.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* listed = xcb_list_properties_reply(connection, xcb_list_properties(connection, root), nullptr);
    if (listed) {
        const xcb_atom_t* atoms = xcb_list_properties_atoms(listed);
        for (int index = 0; index < xcb_list_properties_atoms_length(listed); ++index) {
            auto* name = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atoms[index]), nullptr);
            if (!name)
                continue;
            // The name comes without a terminating zero, so its length is passed; rfind at
            // position 0 then tests for a prefix.
            const std::string text(xcb_get_atom_name_name(name), static_cast<std::size_t>(xcb_get_atom_name_name_length(name)));
            if (text.rfind("_NET_", 0) == 0 || text.rfind("_OB_", 0) == 0)
                xcb_delete_property(connection, root, atoms[index]);
            std::free(name);
        }
        std::free(listed);
    }
    // A request with a reply makes the server handle the deletions before the connection closes;
    // without it they could still sit unsent in the buffer.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

bool WindowManager::isRunning() const { return impl_->running; }
