#pragma once

#include "Platform/X11/X11Error.h"
#include "Support/Result.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>

// What one grabber records.
struct GrabTarget {
    enum class Kind { display, window, application };
    Kind kind = Kind::display;
    PixelRect displayFrame;         // display and application: the area grabbed / composed onto
    std::uint32_t windowID = 0;     // window
    std::string applicationID;      // application: the WM_CLASS class of its windows
    int frameWidth = 0;             // the size of every frame grab() returns
    int frameHeight = 0;
    // window: a grab whose own pixels are all black (a client whose drawing the server
    // does not keep, until it draws again) takes the window's place on the screen instead.
    bool screenWhenBlack = false;
};

// Grabs frames of a display (MIT-SHM; where our own windows stand, what lies beneath them,
// rebuilt from the other windows' XComposite pixmaps), a single window (through XComposite,
// so a covered window still shows its own pixels) or an application (its windows composed
// bottom to top onto a black display-sized frame). The pointer is never in the pixels.
// One grabber belongs to one thread.
class ScreenGrabber {
public:
    static Result<std::unique_ptr<ScreenGrabber>, X11Error> open(const GrabTarget& target);
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    // A frame of the target's frame size in QImage::Format_RGB32 (BGRA in memory); a display
    // frame is usually the shared memory the server wrote, lent until its last copy goes
    // (never written again before that). Fails when the window is gone or the connection is lost.
    Result<QImage, X11Error> grab();

private:
    ScreenGrabber();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
