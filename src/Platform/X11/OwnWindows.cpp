#include "Platform/X11/OwnWindows.h"

#include "Platform/X11/XcbConnection.h"

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

// A frame of a reparenting window manager holds the client one or two levels down.
constexpr int kClientDepth = 2;

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}   // namespace

bool ownWindowsCanBeKeptOutOfDisplays()
{
    auto display = connectToDisplay();
    if (!display)
        return false;
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(display->connection, &xcb_composite_id);
    const bool present = composite && composite->present;
    xcb_disconnect(display->connection);
    return present;
}

OwnWindowLookup::OwnWindowLookup(xcb_connection_t* connection, std::uint32_t root)
    : connection_(connection), root_(root), pidAtom_(internAtom(connection, "_NET_WM_PID"))
{
}

std::optional<bool> OwnWindowLookup::carriesOwnProcess(std::uint32_t window, int depth)
{
    XcbReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (pid && xcb_get_property_value_length(pid.get()) == 4)
        return *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())) == static_cast<std::uint32_t>(::getpid());
    if (depth == 0)
        return std::nullopt;
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::optional<bool> found;
    for (int i = 0; i < count; ++i) {
        const std::optional<bool> child = carriesOwnProcess(children[i], depth - 1);
        if (child && *child)
            return true;
        if (child)
            found = false;
    }
    return found;
}

bool OwnWindowLookup::isOwn(std::uint32_t topLevel)
{
    if (topLevel == XCB_NONE || topLevel == root_ || pidAtom_ == XCB_ATOM_NONE)
        return false;
    const auto found = known_.find(topLevel);
    if (found != known_.end())
        return found->second;
    // A window manager's frame can be shown a moment before its client is inside it, or
    // before the client names its process: only a named process is an answer to keep, so
    // a window that names none is asked again at the next look.
    const std::optional<bool> own = carriesOwnProcess(topLevel, kClientDepth);
    if (own)
        known_[topLevel] = *own;
    return own.value_or(false);
}

std::uint32_t OwnWindowLookup::topLevelOf(std::uint32_t window)
{
    std::uint32_t current = window;
    for (;;) {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, current), nullptr));
        if (!tree)
            return XCB_NONE;
        if (tree->parent == root_ || tree->parent == XCB_NONE)
            return current;
        current = tree->parent;
    }
}

void OwnWindowLookup::keepOnly(const std::vector<std::uint32_t>& present)
{
    std::erase_if(known_, [&present](const auto& entry) {
        return std::find(present.begin(), present.end(), entry.first) == present.end();
    });
}

struct OwnWindowProbe::Impl {
    xcb_connection_t* connection = nullptr;
    std::uint32_t root = 0;
    std::unique_ptr<OwnWindowLookup> lookup;

    ~Impl()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    std::uint32_t topLevelUnderPointer()
    {
        XcbReply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
        return pointer ? pointer->child : XCB_NONE;
    }
};

OwnWindowProbe::OwnWindowProbe() : impl_(std::make_unique<Impl>()) {}

OwnWindowProbe::~OwnWindowProbe() = default;

Result<std::unique_ptr<OwnWindowProbe>, X11Error> OwnWindowProbe::open()
{
    auto display = connectToDisplay();
    if (!display)
        return fail(display.error());
    std::unique_ptr<OwnWindowProbe> probe(new OwnWindowProbe());
    probe->impl_->connection = display->connection;
    probe->impl_->root = display->root;
    probe->impl_->lookup = std::make_unique<OwnWindowLookup>(display->connection, display->root);
    return probe;
}

bool OwnWindowProbe::pointerIsOnOwnWindow()
{
    return impl_->lookup->isOwn(impl_->topLevelUnderPointer());
}

bool OwnWindowProbe::focusIsInOwnWindow()
{
    Impl& d = *impl_;
    XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(d.connection, xcb_get_input_focus(d.connection), nullptr));
    if (!focus || focus->focus == XCB_NONE)
        return false;
    // Keys go to the window under the pointer while the focus follows it.
    if (focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == d.root)
        return pointerIsOnOwnWindow();
    return d.lookup->isOwn(d.lookup->topLevelOf(focus->focus));
}
