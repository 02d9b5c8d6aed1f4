#pragma once

#include "Compositor/Compositor.h"
#include "Document/Clip.h"
#include "Document/Recording/CursorTrack.h"
#include "Document/TimeMap.h"

#include <cstdlib>

// How many pixels of the clip's frame at this timeline time its texts and pictures change:
// the frame the compositor composes over a mid-grey recording, against the same frame
// without them.
inline int overlayPixelsAt(const Clip& clip, double timelineSeconds)
{
    const QSize size(320, 180);
    const Image source = Image::filled(size, PremultipliedColor::fromStraight(0.5, 0.5, 0.5, 1));
    const ProjectTime time{recordingSeconds(clip, timelineSeconds - clip.timelineStart.seconds)};
    Clip bare = clip;
    bare.textOverlays.clear();
    bare.imageOverlays.clear();
    const Image with = Compositor(QSizeF(size)).composeFrame(source, clip, time, CursorTrack{});
    const Image without = Compositor(QSizeF(size)).composeFrame(source, bare, time, CursorTrack{});
    int changed = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            const int difference = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            changed += difference > 24 ? 1 : 0;
        }
    }
    return changed;
}
