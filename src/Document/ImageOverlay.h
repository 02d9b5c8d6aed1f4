#pragma once

#include "Document/Codec/Json.h"
#include "Document/ShadowStyle.h"
#include "Document/Uuid.h"
#include "Math/NormalizedGeometry.h"
#include "Math/ProjectTime.h"

#include <cstddef>

// A still picture laid over a clip's canvas while its timeRange holds the clip's source
// time. A clip draws its overlays in list order, so a later one covers an earlier one.
struct ImageOverlay {
    Uuid id;
    TimeRange timeRange;
    NormalizedPoint position; // centre of the image on the canvas
    double scale = 0;         // drawn width / canvas width; the height keeps the image's aspect
    double rotation = 0;      // degrees, counter-clockwise as seen in the output
    double opacity = 0;       // factor on the image's own alpha
    // The bookmark of the picked image file: opaque bytes, written back unchanged;
    // resolved to the file only when drawn.
    Bytes imageBookmark;
    double cornerRadius = 0; // pixels of the image at its natural size
    ShadowStyle shadow;      // carried and written back; image overlays draw no shadow

    friend bool operator==(const ImageOverlay&, const ImageOverlay&) = default;
};

// The overlay the editor adds for a picked image, shown over `shownAt` (see
// overlayPlacement): centred, a quarter of the canvas wide, opaque, square corners, no
// shadow.
inline constexpr double kNewImageOverlaySeconds = 4;
ImageOverlay newImageOverlay(TimeRange shownAt, Bytes imageBookmark);

std::size_t hashValue(const ImageOverlay& overlay);
Json toJson(const ImageOverlay& overlay);
DecodeResult fromJson(const Json& json, ImageOverlay& overlay);
