#pragma once

#include "Document/Transition.h"
#include "Platform/Image/Image.h"

#include <QSize>

// One frame of a transition between the last frame of the outgoing clip and a frame of
// the incoming one. Stateless; safe on any rendering thread.
namespace TransitionFrames {

// The mixed frame of the canvas size at progress (limited to 0...1). Both frames are
// taken from their top-left corner at the canvas size.
Image composeTransitionFrame(const Image& previous, const Image& current, TransitionKind kind, double progress,
                             QSize canvas);

// White inside a soft-edged disc of radius at the canvas centre, black outside.
Image makeIrisMask(QSize canvas, double radius);

} // namespace TransitionFrames
