/*
 * Lists the client windows of an X display with their title, class, type, process and geometry.
 * open() connects and resolves the atoms once; list() then picks window ids from the best source
 * available and passes each to describe(), which queries the server afresh. Everything runs over
 * the one connection held in Impl, and nothing is cached between calls except the atoms. Windows
 * can vanish between two requests, so a missing reply is treated as an ordinary case.
 */
#include "Platform/X11/ClientWindows.h"

#include "Platform/X11/XcbConnection.h"

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Indexes both kAtomNames and Impl::atoms, so the order here must match the order of the names. A
// name missing from the table would still compile and leave the last entry empty.
enum AtomIndex {
    netClientList,
    netClientListStacking,
    wmState,
    netWmName,
    utf8String,
    netWmWindowType,
    netWmPid,
    typeDesktop,
    typeDock,
    typeToolbar,
    typeMenu,
    typeDropdownMenu,
    typePopupMenu,
    typeTooltip,
    typeNotification,
    typeSplash,
    atomCount
};
constexpr std::array<std::string_view, atomCount> kAtomNames = {
    "_NET_CLIENT_LIST",
    "_NET_CLIENT_LIST_STACKING",
    "WM_STATE",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_SPLASH",
};

}   // namespace

// Owns the connection and the atoms. The helpers that read properties return an empty or default
// value when a reply is missing, so one vanished window doesn't fail the whole listing.
struct ClientWindows::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::array<xcb_atom_t, atomCount> atoms{};

    ~Impl()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    // The length is counted in 32-bit units, so 1 << 16 reads at most 256 KiB. A property that
    // doesn't exist still gives a reply, with type XCB_NONE and format 0, which is why callers
    // check those fields as well as the pointer.
    XcbReply<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t atom, xcb_atom_t type)
    {
        return XcbReply<xcb_get_property_reply_t>(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom, type, 0, 1 << 16), nullptr));
    }

    std::vector<xcb_window_t> windowList(AtomIndex atom)
    {
        std::vector<xcb_window_t> windows;
        auto reply = property(root, atoms[atom], XCB_ATOM_WINDOW);
        if (!reply || reply->format != 32)
            return windows;
        const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes and a window id takes four, so 12 bytes give 3 windows.
        windows.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
        return windows;
    }

    bool hasWmState(xcb_window_t window)
    {
        // WM_STATE is accepted with any type, since only its presence matters: the type is
        // XCB_NONE when the window lacks it.
        auto reply = property(window, atoms[wmState], XCB_ATOM_ANY);
        return reply && reply->type != XCB_NONE;
    }

    // The server returns children bottom to top, which gives the fallback in windowsWithWmState()
    // its order. A window that is gone has none.
    std::vector<xcb_window_t> children(xcb_window_t window)
    {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree)
            return {};
        const xcb_window_t* list = xcb_query_tree_children(tree.get());
        return std::vector<xcb_window_t>(list, list + xcb_query_tree_children_length(tree.get()));
    }

    // Without a client list: top-level windows with WM_STATE, looking one level into frames.
    std::vector<xcb_window_t> windowsWithWmState()
    {
        std::vector<xcb_window_t> clients;
        for (xcb_window_t top : children(root)) {
            // A window without a frame carries WM_STATE itself; its children are then not
            // searched, so it is listed once.
            if (hasWmState(top)) {
                clients.push_back(top);
                continue;
            }
            for (xcb_window_t inner : children(top)) {
                if (hasWmState(inner)) {
                    clients.push_back(inner);
                    // One client per frame is taken, the lowest child that has WM_STATE.
                    break;
                }
            }
        }
        return clients;
    }

    std::optional<std::string> title(xcb_window_t window)
    {
        const std::pair<xcb_atom_t, xcb_atom_t> names[] = {{atoms[netWmName], atoms[utf8String]},
                                                            {XCB_ATOM_WM_NAME, XCB_ATOM_ANY}};
        // The UTF-8 name is tried first, and WM_NAME, with any type, only if that gives no 8-bit
        // property.
        for (auto [atom, type] : names) {
            auto reply = property(window, atom, type);
            if (reply && reply->type != XCB_NONE && reply->format == 8)
                return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                   xcb_get_property_value_length(reply.get()));
        }
        return std::nullopt;
    }

    std::string applicationID(xcb_window_t window)
    {
        auto reply = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        if (!reply || reply->format != 8)
            return {};
        // Instance name, NUL, class name, NUL.
        const std::string_view both(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                    xcb_get_property_value_length(reply.get()));
        // For "xterm\0XTerm\0" the split is at 5, the rest is "XTerm\0", and cutting at its NUL
        // leaves "XTerm". Without a first NUL there is no class part and the result is empty; a
        // missing final NUL is accepted.
        const std::size_t split = both.find('\0');
        if (split == std::string_view::npos)
            return {};
        std::string_view klass = both.substr(split + 1);
        if (const std::size_t end = klass.find('\0'); end != std::string_view::npos)
            klass = klass.substr(0, end);
        return std::string(klass);
    }

    WindowType windowType(xcb_window_t window)
    {
        auto reply = property(window, atoms[netWmWindowType], XCB_ATOM_ATOM);
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return WindowType::normal;
        // The property may list several types in order of preference; only the first is looked at,
        // and one not matched below counts as normal.
        const xcb_atom_t type = *static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        if (type == atoms[typeDesktop])
            return WindowType::desktop;
        if (type == atoms[typeDock] || type == atoms[typeToolbar])
            return WindowType::panel;
        if (type == atoms[typeMenu] || type == atoms[typeDropdownMenu] || type == atoms[typePopupMenu])
            return WindowType::menu;
        if (type == atoms[typeSplash])
            return WindowType::splash;
        if (type == atoms[typeNotification])
            return WindowType::notification;
        if (type == atoms[typeTooltip])
            return WindowType::tooltip;
        return WindowType::normal;
    }

    std::optional<std::uint32_t> processID(xcb_window_t window)
    {
        auto reply = property(window, atoms[netWmPid], XCB_ATOM_CARDINAL);
        // The length check guards the four-byte read below: a property of another type comes back
        // with its real format but no data.
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    }

    std::optional<ClientWindow> describe(xcb_window_t window)
    {
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
        // Translating the window's own corner (0, 0) to the root gives its screen position however
        // deeply a frame nests it; the x and y in the geometry reply are relative to the parent.
        XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
        if (!geometry || !origin || !attributes)
            return std::nullopt;   // the window went away while we looked
        ClientWindow client;
        client.windowID = window;
        client.title = title(window);
        client.applicationID = applicationID(window);
        client.frame = PixelRect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
        client.type = windowType(window);
        client.processID = processID(window);
        // Viewable means that the window and all its ancestors are mapped, so a mapped window
        // inside an unmapped frame counts as false.
        client.mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        return client;
    }
};

ClientWindows::ClientWindows() : impl_(std::make_unique<Impl>()) {}
ClientWindows::~ClientWindows() = default;

Result<std::unique_ptr<ClientWindows>, X11Error> ClientWindows::open()
{
    auto display = connectToDisplay();
    if (!display)
        return fail(display.error());
    std::unique_ptr<ClientWindows> windows(new ClientWindows());
    Impl& d = *windows->impl_;
    // Handed to Impl before anything else can fail, so each later return disconnects through its
    // destructor.
    d.connection = display->connection;
    d.root = display->root;
    std::array<xcb_intern_atom_cookie_t, atomCount> cookies;
    // All requests go out before the first reply is read, so the 16 atoms cost about one round
    // trip rather than 16. The 0 asks the server to create atoms that don't exist yet.
    for (int i = 0; i < atomCount; ++i)
        cookies[i] = xcb_intern_atom(d.connection, 0, kAtomNames[i].size(), kAtomNames[i].data());
    for (int i = 0; i < atomCount; ++i) {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(d.connection, cookies[i], nullptr));
        if (!reply)
            return fail(X11Error{"the X server did not answer"});
        d.atoms[i] = reply->atom;
    }
    return windows;
}

Result<std::vector<ClientWindow>, X11Error> ClientWindows::list()
{
    Impl& d = *impl_;
    if (xcb_connection_has_error(d.connection))
        return fail(X11Error{"the connection to the X server was lost"});
    // Stacking order is preferred. A list that is absent and one that is empty look the same here,
    // and both move on to the next source.
    std::vector<xcb_window_t> ids = d.windowList(netClientListStacking);
    if (ids.empty())
        ids = d.windowList(netClientList);
    if (ids.empty())
        ids = d.windowsWithWmState();
    std::vector<ClientWindow> clients;
    for (xcb_window_t id : ids) {
        // A window that closed since the ids were read is skipped, so the result can be shorter
        // than ids.
        if (auto client = d.describe(id))
            clients.push_back(std::move(*client));
    }
    return clients;
}
