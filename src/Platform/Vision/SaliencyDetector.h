#pragma once

#include "Platform/Vision/VisionError.h"
#include "Support/Result.h"

#include <QImage>
#include <QRectF>

#include <vector>

struct SalientObject {
    QRectF boundingBox;        // fractions of the image, origin at the top left
    double confidence = 0;     // 0 to 1: the object's mean saliency over the map's peak
};

// Spectral-residual saliency: what stands out from the image's own average spectrum.
// Stateless; safe to call from several threads.
class SaliencyDetector {
public:
    // The salient regions of the image, in no particular order; an empty list for an
    // image without structure (a flat colour). Fails only on a null image.
    static Result<std::vector<SalientObject>, VisionError> salientObjects(const QImage& image);
};
