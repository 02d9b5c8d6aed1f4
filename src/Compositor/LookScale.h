#pragma once

#include "Document/Clip.h"

#include <QSizeF>

// A look is made at the recording's own size: every size it states is in pixels of a
// canvas the size of the recording. Any other canvas draws it scaled by how much the
// recording is enlarged or reduced to fit that canvas whole, so a frame keeps its
// proportions whatever size it is composed at (the preview's, an export preset's).

// Canvas pixels per pixel of the look for a recording of `recording` pixels drawn on
// `canvas`; 1 when either size is empty.
double lookScaleFor(QSizeF canvas, QSizeF recording);

// The clip with the sizes the compositor takes as canvas pixels multiplied by factor:
// the frame's corner radius, border and shadow, the camera's border and shadow, the
// blurred background's radius, the cursor's size, its click rings and spotlight, and
// the depth of field's blur. The layers that draw at sizes of their own (chrome, texts,
// captions, annotations, badges, grain, the animated and pan blurs) follow the
// compositor's look scale instead.
Clip scaledLook(Clip clip, double factor);
