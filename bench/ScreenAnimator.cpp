// Keeps the whole screen changing for the recording benchmark: a full-screen window
// repainted 60 times a second with moving coloured bars and scattered blocks.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

// Connects to the X server, maps one window the size of the screen, then queues bars and blocks
// for each frame, flushes them and sleeps to the next tick until the time given in seconds (15 by
// default) has run out.
int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 15.0;
    int screenNumber = 0;
    // Null takes the display from DISPLAY. A failed connect still returns a non-null object, so
    // only the error check tells.
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;

    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t attributes[] = {screen->black_pixel};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, attributes);
    xcb_map_window(connection, window);
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, window, 0, nullptr);
    std::printf("animating\n");
    std::fflush(stdout);

    std::uint32_t seed = 12345;
    // The unsigned arithmetic wraps at 32 bits, and the fixed seed gives the same block positions
    // on every run.
    auto random = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const auto start = std::chrono::steady_clock::now();
    auto tick = start;
    for (int frame = 0; std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds); ++frame) {
        const int bars = 32;
        for (int bar = 0; bar < bars; ++bar) {
            const std::uint32_t color = ((frame * 3 + bar * 40) % 256) << 16 | ((bar * 17) % 256) << 8 | ((frame * 5) % 256);
            xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &color);
            // The left edge wraps round: at width 1920, bar 31 of frame 10 starts at (1860 + 80) %
            // 1920 = 20.
            const xcb_rectangle_t rect{static_cast<int16_t>(((bar * width / bars) + frame * 8) % width), 0,
                                       static_cast<uint16_t>(width / bars), static_cast<uint16_t>(height)};
            xcb_poly_fill_rectangle(connection, window, gc, 1, &rect);
        }
        std::vector<xcb_rectangle_t> blocks(400);
        for (xcb_rectangle_t& block : blocks)
            block = {static_cast<int16_t>(random() % width), static_cast<int16_t>(random() % height), 24, 24};
        const std::uint32_t white = 0xffffff;
        xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &white);
        xcb_poly_fill_rectangle(connection, window, gc, blocks.size(), blocks.data());
        // Requests wait in the client's buffer, so without the flush a frame could reach the
        // server late, bunched with others.
        xcb_flush(connection);
        // Stepping from the previous tick, not from now, keeps drawing time from adding up; after
        // a late frame the sleep returns at once until the schedule is caught up.
        tick += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(tick);
    }
    // Closing the connection also makes the server free the window and graphics context.
    xcb_disconnect(connection);
    return 0;
}
