#pragma once

#include "Platform/X11/X11Error.h"
#include "Support/Result.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

// Shared by the .cpp files of this folder; no XCB header is pulled in here.
struct xcb_connection_t;

// An XCB reply, freed with the C allocator as XCB asks.
template <class T>
struct XcbReplyFree {
    void operator()(T* reply) const { std::free(reply); }
};
template <class T>
using XcbReply = std::unique_ptr<T, XcbReplyFree<T>>;

// A connection to $DISPLAY and its default screen's root window.
struct XcbConnection {
    xcb_connection_t* connection = nullptr;
    std::uint32_t root = 0;
    int width = 0;
    int height = 0;
};

// Fails when there is no X server; the caller disconnects a connection it got.
Result<XcbConnection, X11Error> connectToDisplay();
