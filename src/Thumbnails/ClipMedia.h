#pragma once

#include <QImage>

#include <optional>
#include <vector>

// The pictures a clip bar shows of its media: filmstrip frames in order and the waveform.
// The pictures of a whole source movie; a bar draws its clip's range of them.
struct ClipMedia {
    std::vector<QImage> thumbnails;   // evenly across the source
    std::optional<QImage> waveform;   // the whole source, left to right
    double sourceDuration = 0;        // seconds; 0: unknown, the bar shows the pictures whole
};
