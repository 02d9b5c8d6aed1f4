#pragma once

#include <QSizeF>

struct Clip;

// A clip's look states its sizes in two kinds of pixels. The frame around the recording
// (corners, border, shadow, chrome, the camera's border, the blurs and grain) is made at the
// recording's own size: a canvas of another size draws it scaled by how much the recording
// is enlarged or reduced to fit that canvas whole, so the frame keeps its proportions. What
// the user sets on the finished picture (texts, captions, keystroke badges, annotations, the
// cursor, its rings and spotlight) is in pixels of the project's canvas: any other canvas (the
// preview's, an export preset's) draws it scaled as that canvas is, never by the recording's
// pixels, so a caption reads alike over a small window and over a whole display.
struct LookScales {
    double recording = 1;   // canvas pixels per pixel of the recording's own size
    double canvas = 1;      // canvas pixels per pixel of the project's canvas

    // Both the same, as on a canvas whose project canvas is the recording's size.
    static LookScales uniform(double factor) { return {factor, factor}; }
    friend bool operator==(const LookScales&, const LookScales&) = default;
};

// Canvas pixels per pixel of `content` drawn whole on `canvas`; 1 when either size is empty.
double lookScaleFor(QSizeF canvas, QSizeF content);

// Both scales for a canvas of `canvas` pixels composing a project whose canvas is
// `projectCanvas` from a recording of `recording` pixels. A project canvas that is empty
// counts as the recording's size (a clip shown alone).
LookScales lookScalesFor(QSizeF canvas, QSizeF projectCanvas, QSizeF recording);

// The clip with the sizes the compositor takes as canvas pixels multiplied by their scale:
// by the recording's, the frame's corner radius, border and shadow, the camera's border and
// shadow, the blurred background's radius and the depth of field's blur; by the canvas's,
// the cursor's size, its click rings and spotlight. The layers that draw at sizes of their
// own (chrome, texts, captions, annotations, badges, grain, the animated and pan blurs)
// follow the compositor's scales instead.
Clip scaledLook(Clip clip, LookScales scales);
