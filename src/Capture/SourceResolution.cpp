#include "Capture/SourceResolution.h"

#include <algorithm>

namespace {

Rect rectOf(const PixelRect& r) { return Rect(r.x, r.y, r.width, r.height); }

const DisplayInfo* displayContaining(const ShareableContent& content, const PixelRect& frame)
{
    for (const DisplayInfo& display : content.displays) {
        const PixelRect& d = display.frame;
        if (frame.x >= d.x && frame.x < d.x + d.width && frame.y >= d.y && frame.y < d.y + d.height)
            return &display;
    }
    return content.displays.empty() ? nullptr : &content.displays.front();
}

}   // namespace

std::optional<ResolvedSource> resolveSource(const ShareableContent& content, const CaptureSource& source)
{
    switch (source.kind) {
    case CaptureSource::Kind::display: {
        auto display = std::find_if(content.displays.begin(), content.displays.end(),
                                    [&](const DisplayInfo& d) { return source.displayID == d.displayID; });
        if (display == content.displays.end())
            return std::nullopt;
        const PixelRect& f = display->frame;
        return ResolvedSource{{GrabTarget::Kind::display, f, 0, {}, f.width, f.height}, rectOf(f),
                              Size{double(f.width), double(f.height)}};
    }
    case CaptureSource::Kind::window: {
        auto window = std::find_if(content.windows.begin(), content.windows.end(),
                                   [&](const ClientWindow& w) { return source.windowID == w.windowID; });
        if (window == content.windows.end())
            return std::nullopt;
        // The display's own scale, never a fixed factor: 1 on X11.
        const DisplayInfo* display = displayContaining(content, window->frame);
        const double scale = display ? display->scaleFactor : 1.0;
        const int width = static_cast<int>(window->frame.width * scale);
        const int height = static_cast<int>(window->frame.height * scale);
        return ResolvedSource{{GrabTarget::Kind::window, display ? display->frame : PixelRect{}, window->windowID, {}, width, height},
                              rectOf(window->frame), Size{double(width), double(height)}};
    }
    case CaptureSource::Kind::app: {
        if (!source.appBundleID || source.appBundleID->empty())
            return std::nullopt;
        const bool known = std::any_of(content.applications.begin(), content.applications.end(),
                                       [&](const ApplicationInfo& a) { return a.windowClass == *source.appBundleID; });
        if (!known || content.displays.empty())
            return std::nullopt;
        const PixelRect& f = content.displays.front().frame;
        return ResolvedSource{{GrabTarget::Kind::application, f, 0, *source.appBundleID, f.width, f.height}, rectOf(f),
                              Size{double(f.width), double(f.height)}};
    }
    }
    return std::nullopt;
}

