#pragma once

#include "Platform/Vision/Tensor.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

// A map of probabilities (one channel, each 0...1) stretched bilinearly over size, pixel
// centres aligned, as grey levels of one byte (QImage::Format_Grayscale8): 255 where the
// probability is 1. Null for an empty size, or a map that is empty, has more than one
// channel or lacks values.
QImage probabilityMask(const Tensor& probability, QSize size);
// Only the area of that mask (inside size), with the same values there: a picture shown
// in part need not have the rest stretched. Null also for an area outside size or empty.
QImage probabilityMask(const Tensor& probability, QSize size, QRect area);
// An area's mask stretched to out: each of its pixels samples the map where its centre falls
// on the area, which meets size and may reach past its edges (the edge values held there). A whole-pixel area at its own size gives the mask above, byte for
// byte.
QImage probabilityMask(const Tensor& probability, QSize size, QRectF area, QSize out);
