#include "Platform/X11/ScreenGrabber.h"

#include "Platform/X11/ClientWindows.h"
#include "Platform/X11/OwnWindows.h"
#include "Platform/X11/XcbConnection.h"

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// Copies a 32-bit source rectangle onto `frame` at (x, y), clipped to the frame.
void blit(QImage& frame, const std::uint8_t* source, int width, int height, int x, int y)
{
    const int left = std::max(0, -x);
    const int top = std::max(0, -y);
    const int right = std::min(width, frame.width() - x);
    const int bottom = std::min(height, frame.height() - y);
    if (right <= left || bottom <= top)
        return;
    for (int row = top; row < bottom; ++row) {
        std::memcpy(frame.scanLine(y + row) + (x + left) * 4, source + (static_cast<std::size_t>(row) * width + left) * 4,
                    static_cast<std::size_t>(right - left) * 4);
    }
}

}   // namespace

struct ScreenGrabber::Impl {
    GrabTarget target;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::unique_ptr<ClientWindows> clients;   // application targets only
    std::set<std::uint32_t> redirected;
    // Display targets on a server with Composite: our own windows are kept out of the frames.
    std::unique_ptr<OwnWindowLookup> ownWindows;
    xcb_atom_t rootPixmapAtom = XCB_ATOM_NONE;

    // Frame memory handed out earlier and reused once every copy of that frame is gone
    // (the writer may hold a few): a fresh 8 MB frame each time costs the grab thread
    // thousands of page faults. A buffer lives as long as the last frame made over it.
    struct FrameBuffer {
        std::vector<uchar> bytes;
        std::atomic<bool> inUse{false};
    };
    std::vector<std::shared_ptr<FrameBuffer>> framePool;
    static constexpr std::size_t kFramePoolSize = 16;

    QImage newFrame()
    {
        std::shared_ptr<FrameBuffer> buffer;
        for (const auto& pooled : framePool) {
            if (!pooled->inUse) {
                buffer = pooled;
                break;
            }
        }
        if (!buffer) {
            buffer = std::make_shared<FrameBuffer>();
            buffer->bytes.resize(static_cast<std::size_t>(target.frameWidth) * target.frameHeight * 4);
            if (framePool.size() < kFramePoolSize)
                framePool.push_back(buffer);
        }
        buffer->inUse = true;
        auto* owner = new std::shared_ptr<FrameBuffer>(buffer);
        return QImage(
            buffer->bytes.data(), target.frameWidth, target.frameHeight, target.frameWidth * 4, QImage::Format_RGB32,
            [](void* info) {
                auto* released = static_cast<std::shared_ptr<FrameBuffer>*>(info);
                (*released)->inUse = false;
                delete released;
            },
            owner);
    }

    // Shared-memory segments the server writes grabs into. `scratch` takes window and
    // application grabs (any size; copied into a frame) and grows on demand. A display grab
    // of the whole frame goes into a segment of `lent` that no frame holds, and that segment
    // is handed out as the frame itself: no 8 MB copy per frame. It is used again once the
    // last copy of that frame is gone, and unmapped then if the grabber went first.
    struct Segment {
        xcb_shm_seg_t id = 0;
        std::uint8_t* address = nullptr;
        std::size_t size = 0;
        std::atomic<bool> inUse{false};
        ~Segment()
        {
            if (address)
                shmdt(address);
        }
    };
    std::shared_ptr<Segment> scratch;
    std::vector<std::shared_ptr<Segment>> lent;
    static constexpr std::size_t kLentSegments = 4;

    ~Impl()
    {
        if (connection) {
            if (scratch)
                xcb_shm_detach(connection, scratch->id);
            for (const auto& segment : lent)
                xcb_shm_detach(connection, segment->id);
            xcb_flush(connection);
            xcb_disconnect(connection);
        }
    }

    Result<std::shared_ptr<Segment>, X11Error> newSegment(std::size_t bytes)
    {
        const int shmID = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shmID < 0)
            return fail(X11Error{"cannot create a shared-memory segment"});
        void* address = shmat(shmID, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(shmID, IPC_RMID, nullptr);
            return fail(X11Error{"cannot map a shared-memory segment"});
        }
        const xcb_shm_seg_t id = xcb_generate_id(connection);
        XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, xcb_shm_attach_checked(connection, id, shmID, 0)));
        // Marked for removal now: it disappears with the last detach, even after a crash.
        shmctl(shmID, IPC_RMID, nullptr);
        if (error) {
            shmdt(address);
            return fail(X11Error{"the X server cannot attach shared memory"});
        }
        // Every page touched now: a first touch costs a page fault, and thousands of them on a
        // grab or a conversion make that frame late.
        std::memset(address, 0, bytes);
        auto segment = std::make_shared<Segment>();
        segment->id = id;
        segment->address = static_cast<std::uint8_t*>(address);
        segment->size = bytes;
        return segment;
    }

    Result<void, X11Error> ensureScratch(std::size_t bytes)
    {
        if (scratch && bytes <= scratch->size)
            return {};
        if (scratch) {
            xcb_shm_detach(connection, scratch->id);
            scratch.reset();
        }
        auto segment = newSegment(bytes);
        if (!segment)
            return fail(segment.error());
        scratch = std::move(*segment);
        return {};
    }

    // A display-sized segment no frame holds, or none when every one is lent out.
    std::shared_ptr<Segment> freeLentSegment(std::size_t bytes)
    {
        for (const auto& segment : lent) {
            if (!segment->inUse)
                return segment;
        }
        if (lent.size() >= kLentSegments)
            return nullptr;
        auto segment = newSegment(bytes);
        if (!segment)
            return nullptr;
        lent.push_back(*segment);
        return lent.back();
    }

    // The drawable's rectangle into `segment`, 4 bytes per pixel, rows packed.
    Result<void, X11Error> grabInto(const Segment& segment, xcb_drawable_t drawable, int x, int y, int width, int height)
    {
        xcb_generic_error_t* rawError = nullptr;
        XcbReply<xcb_shm_get_image_reply_t> image(xcb_shm_get_image_reply(
            connection,
            xcb_shm_get_image(connection, drawable, x, y, width, height, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment.id, 0),
            &rawError));
        XcbReply<xcb_generic_error_t> error(rawError);
        if (!image || error)
            return fail(X11Error{"the X server refused the grab"});
        return {};
    }

    Result<void, X11Error> grabIntoScratch(xcb_drawable_t drawable, int x, int y, int width, int height)
    {
        if (auto ready = ensureScratch(static_cast<std::size_t>(width) * height * 4); !ready)
            return ready;
        return grabInto(*scratch, drawable, x, y, width, height);
    }

    // A window's own pixels, through its composite pixmap; the size it had at this grab.
    Result<QSize, X11Error> grabWindow(xcb_window_t window)
    {
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
        if (!geometry)
            return fail(X11Error{"the window was closed"});
        if (redirected.insert(window).second)
            xcb_composite_redirect_window(connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        const xcb_pixmap_t pixmap = xcb_generate_id(connection);
        XcbReply<xcb_generic_error_t> error(
            xcb_request_check(connection, xcb_composite_name_window_pixmap_checked(connection, window, pixmap)));
        if (error)
            return fail(X11Error{"the window is not shown"});
        const int border = geometry->border_width;
        auto grabbed = grabIntoScratch(pixmap, border, border, geometry->width, geometry->height);
        xcb_free_pixmap(connection, pixmap);
        if (!grabbed)
            return fail(grabbed.error());
        return QSize(geometry->width, geometry->height);
    }

    // The segment the first display grabs go into, made and written once by the server before
    // the first frame is due: the server's first write into fresh shared memory faults in
    // every page of it, long enough to miss several frames. A failure shows at the first grab.
    void prepareDisplayGrab()
    {
        const PixelRect& area = target.displayFrame;
        if (target.kind != GrabTarget::Kind::display || area.width != target.frameWidth
            || area.height != target.frameHeight)
            return;
        if (auto segment = freeLentSegment(static_cast<std::size_t>(area.width) * area.height * 4))
            (void)grabInto(*segment, root, area.x, area.y, area.width, area.height);
    }


    struct ShownWindow {
        xcb_window_t id = 0;
        PixelRect frame;   // outer edge, border included: where its composite pixmap lies
        bool own = false;
    };

    // The root's shown children, bottom to top.
    std::vector<ShownWindow> shownTopLevels()
    {
        std::vector<ShownWindow> shown;
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
        if (!tree)
            return shown;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        std::vector<xcb_get_geometry_cookie_t> geometries;
        for (int i = 0; i < count; ++i) {
            attributes.push_back(xcb_get_window_attributes(connection, children[i]));
            geometries.push_back(xcb_get_geometry(connection, children[i]));
        }
        for (int i = 0; i < count; ++i) {
            XcbReply<xcb_get_window_attributes_reply_t> attribute(
                xcb_get_window_attributes_reply(connection, attributes[static_cast<std::size_t>(i)], nullptr));
            XcbReply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(connection, geometries[static_cast<std::size_t>(i)], nullptr));
            if (!attribute || !geometry || attribute->map_state != XCB_MAP_STATE_VIEWABLE
                || attribute->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
                continue;
            const int border = geometry->border_width;
            shown.push_back({children[i], PixelRect{geometry->x, geometry->y, geometry->width + 2 * border,
                                                     geometry->height + 2 * border}, false});
        }
        ownWindows->keepOnly(std::vector<std::uint32_t>(children, children + count));
        for (ShownWindow& window : shown)
            window.own = ownWindows->isOwn(window.id);
        return shown;
    }

    static PixelRect intersection(const PixelRect& a, const PixelRect& b)
    {
        const int left = std::max(a.x, b.x);
        const int top = std::max(a.y, b.y);
        const int right = std::min(a.x + a.width, b.x + b.width);
        const int bottom = std::min(a.y + a.height, b.y + b.height);
        if (right <= left || bottom <= top)
            return {};
        return {left, top, right - left, bottom - top};
    }

    // `part` of a drawable whose (0, 0) lies at `origin` on the root, onto the frame.
    bool paint(QImage& frame, xcb_drawable_t drawable, int originX, int originY, const PixelRect& part)
    {
        if (!grabIntoScratch(drawable, part.x - originX, part.y - originY, part.width, part.height))
            return false;
        blit(frame, scratch->address, part.width, part.height, part.x - target.displayFrame.x,
             part.y - target.displayFrame.y);
        return true;
    }

    // Where our own windows stand, the frame gets what lies beneath them: the desktop's
    // picture (black without one) and every other window's own pixels, bottom to top.
    // `shownBefore` is the listing taken before the screen was read: one of ours that went
    // (the panel hidden as a recording stops) or moved while it was read is still in the
    // pixels, and its place there is painted out too.
    void paintOutOwnWindows(QImage& frame, const std::vector<ShownWindow>& shownBefore)
    {
        if (!ownWindows)
            return;
        const std::vector<ShownWindow> shown = shownTopLevels();
        std::vector<PixelRect> ownAreas;
        for (const std::vector<ShownWindow>* listing : {&shownBefore, &shown}) {
            for (const ShownWindow& window : *listing) {
                if (window.own && std::find(ownAreas.begin(), ownAreas.end(), window.frame) == ownAreas.end())
                    ownAreas.push_back(window.frame);
            }
        }
        // Every other window keeps its pixels off screen from the start, so that what our
        // windows cover later is there to be copied.
        for (const ShownWindow& window : shown) {
            if (!window.own && redirected.insert(window.id).second)
                xcb_composite_redirect_window(connection, window.id, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        }
        for (const PixelRect& ours : ownAreas) {
            const PixelRect covered = intersection(ours, target.displayFrame);
            if (covered.width <= 0)
                continue;
            const int x = covered.x - target.displayFrame.x;
            const int y = covered.y - target.displayFrame.y;
            for (int row = y; row < y + covered.height; ++row)
                std::memset(frame.scanLine(row) + x * 4, 0, static_cast<std::size_t>(covered.width) * 4);
            if (const xcb_pixmap_t desktop = desktopPicture())
                (void)paint(frame, desktop, 0, 0, covered);
            for (const ShownWindow& window : shown) {
                const PixelRect part = intersection(window.frame, covered);
                if (window.own || part.width <= 0)
                    continue;
                const xcb_pixmap_t pixmap = xcb_generate_id(connection);
                XcbReply<xcb_generic_error_t> error(
                    xcb_request_check(connection, xcb_composite_name_window_pixmap_checked(connection, window.id, pixmap)));
                if (error)
                    continue;   // gone or hidden meanwhile
                (void)paint(frame, pixmap, window.frame.x, window.frame.y, part);
                xcb_free_pixmap(connection, pixmap);
            }
        }
    }

    // The desktop picture a desktop program has set on the root, if any.
    xcb_pixmap_t desktopPicture()
    {
        if (rootPixmapAtom == XCB_ATOM_NONE)
            return XCB_NONE;
        XcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, rootPixmapAtom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
        if (!property || xcb_get_property_value_length(property.get()) != 4)
            return XCB_NONE;
        return *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(property.get()));
    }

    Result<QImage, X11Error> grabDisplay()
    {
        const std::vector<ShownWindow> shownBefore = ownWindows ? shownTopLevels() : std::vector<ShownWindow>{};
        auto frame = grabWholeDisplay();
        if (frame)
            paintOutOwnWindows(*frame, shownBefore);
        return frame;
    }

    Result<QImage, X11Error> grabWholeDisplay()
    {
        const PixelRect& area = target.displayFrame;
        if (area.width == target.frameWidth && area.height == target.frameHeight) {
            if (auto segment = freeLentSegment(static_cast<std::size_t>(area.width) * area.height * 4)) {
                segment->inUse = true;
                if (auto grabbed = grabInto(*segment, root, area.x, area.y, area.width, area.height); !grabbed) {
                    segment->inUse = false;
                    return fail(grabbed.error());
                }
                return lentFrame(std::move(segment));
            }
        }
        if (auto grabbed = grabIntoScratch(root, area.x, area.y, area.width, area.height); !grabbed)
            return fail(grabbed.error());
        QImage frame = newFrame();
        if (area.width < frame.width() || area.height < frame.height())
            frame.fill(Qt::black);   // otherwise every pixel is overwritten: one pass over 8 MB saved
        blit(frame, scratch->address, area.width, area.height, 0, 0);
        return frame;
    }

    QImage lentFrame(std::shared_ptr<Segment> segment)
    {
        std::uint8_t* pixels = segment->address;
        auto* owner = new std::shared_ptr<Segment>(std::move(segment));
        return QImage(
            pixels, target.frameWidth, target.frameHeight, target.frameWidth * 4, QImage::Format_RGB32,
            [](void* info) {
                auto* released = static_cast<std::shared_ptr<Segment>*>(info);
                (*released)->inUse = false;
                delete released;
            },
            owner);
    }

    bool scratchIsBlack(QSize size) const
    {
        const auto* pixel = reinterpret_cast<const std::uint32_t*>(scratch->address);
        const std::size_t count = static_cast<std::size_t>(size.width()) * size.height();
        return std::all_of(pixel, pixel + count, [](std::uint32_t p) { return (p & 0xffffff) == 0; });
    }

    // The window's inside as the screen shows it, into the scratch segment; whatever lies
    // outside the screen stays black.
    Result<void, X11Error> grabWindowAsShown(QSize size)
    {
        XcbReply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, target.windowID, root, 0, 0), nullptr));
        XcbReply<xcb_get_geometry_reply_t> screen(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, root), nullptr));
        if (!place || !screen)
            return fail(X11Error{"the window was closed"});
        const PixelRect window{place->dst_x, place->dst_y, size.width(), size.height()};
        const PixelRect shown = intersection(window, PixelRect{0, 0, screen->width, screen->height});
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.width()) * size.height() * 4, 0);
        if (shown.width > 0) {
            if (auto grabbed = grabIntoScratch(root, shown.x, shown.y, shown.width, shown.height); !grabbed)
                return grabbed;
            for (int row = 0; row < shown.height; ++row)
                std::memcpy(pixels.data() + ((static_cast<std::size_t>(shown.y - window.y + row) * size.width()) + shown.x - window.x) * 4,
                            scratch->address + static_cast<std::size_t>(row) * shown.width * 4,
                            static_cast<std::size_t>(shown.width) * 4);
        }
        std::memcpy(scratch->address, pixels.data(), pixels.size());
        return {};
    }

    Result<QImage, X11Error> grabSingleWindow()
    {
        auto size = grabWindow(target.windowID);
        if (!size)
            return fail(size.error());
        if (target.screenWhenBlack && scratchIsBlack(*size)) {
            if (auto shown = grabWindowAsShown(*size); !shown)
                return fail(shown.error());
        }
        QImage frame = newFrame();
        frame.fill(Qt::black);
        blit(frame, scratch->address, size->width(), size->height(), 0, 0);
        return frame;
    }

    Result<QImage, X11Error> grabApplication()
    {
        auto windows = clients->list();
        if (!windows)
            return fail(windows.error());
        QImage frame = newFrame();
        frame.fill(Qt::black);
        for (const ClientWindow& window : *windows) {
            if (window.applicationID != target.applicationID || !window.mapped)
                continue;
            // A window that closes or hides between listing and grabbing is simply left out.
            if (auto size = grabWindow(window.windowID)) {
                blit(frame, scratch->address, size->width(), size->height(), window.frame.x - target.displayFrame.x,
                     window.frame.y - target.displayFrame.y);
            }
        }
        return frame;
    }
};

ScreenGrabber::ScreenGrabber() : impl_(std::make_unique<Impl>()) {}

ScreenGrabber::~ScreenGrabber()
{
    Impl& d = *impl_;
    if (d.connection && !xcb_connection_has_error(d.connection)) {
        for (std::uint32_t window : d.redirected)
            xcb_composite_unredirect_window(d.connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(d.connection);
    }
}

Result<std::unique_ptr<ScreenGrabber>, X11Error> ScreenGrabber::open(const GrabTarget& target)
{
    if (target.frameWidth <= 0 || target.frameHeight <= 0)
        return fail(X11Error{"empty frame size"});
    auto display = connectToDisplay();
    if (!display)
        return fail(display.error());
    std::unique_ptr<ScreenGrabber> grabber(new ScreenGrabber());
    Impl& d = *grabber->impl_;
    d.target = target;
    d.connection = display->connection;
    d.root = display->root;

    XcbReply<xcb_shm_query_version_reply_t> shm(xcb_shm_query_version_reply(d.connection, xcb_shm_query_version(d.connection), nullptr));
    if (!shm)
        return fail(X11Error{"the X server has no MIT-SHM"});
    // A request of an extension the server lacks closes the connection: ask only when it is there.
    const xcb_query_extension_reply_t* compositeExtension = xcb_get_extension_data(d.connection, &xcb_composite_id);
    XcbReply<xcb_composite_query_version_reply_t> composite(
        compositeExtension && compositeExtension->present
            ? xcb_composite_query_version_reply(d.connection, xcb_composite_query_version(d.connection, 0, 4), nullptr)
            : nullptr);
    if (!composite && target.kind != GrabTarget::Kind::display)
        return fail(X11Error{"the X server has no Composite extension"});
    if (composite && target.kind == GrabTarget::Kind::display) {
        d.ownWindows = std::make_unique<OwnWindowLookup>(d.connection, d.root);
        const char* name = "_XROOTPMAP_ID";
        XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            d.connection, xcb_intern_atom(d.connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        if (atom)
            d.rootPixmapAtom = atom->atom;
    }
    if (target.kind == GrabTarget::Kind::application) {
        auto clients = ClientWindows::open();
        if (!clients)
            return fail(clients.error());
        d.clients = std::move(*clients);
    }
    d.prepareDisplayGrab();
    return grabber;
}

Result<QImage, X11Error> ScreenGrabber::grab()
{
    Impl& d = *impl_;
    if (xcb_connection_has_error(d.connection))
        return fail(X11Error{"the connection to the X server was lost"});
    switch (d.target.kind) {
    case GrabTarget::Kind::display:
        return d.grabDisplay();
    case GrabTarget::Kind::window:
        return d.grabSingleWindow();
    case GrabTarget::Kind::application:
        return d.grabApplication();
    }
    return fail(X11Error{"unknown target"});
}
