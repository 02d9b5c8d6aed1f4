#pragma once

#include "Platform/Vision/VisionError.h"
#include "Support/Result.h"

#include <QImage>
#include <QRectF>

#include <filesystem>
#include <memory>
#include <vector>

// Frontal faces with a Haar cascade. Not thread-safe: one detector per thread.
class FaceDetector {
public:
    // The frontal-face cascade that Debian's opencv-data installs.
    static std::filesystem::path defaultCascade();
    static Result<std::unique_ptr<FaceDetector>, VisionError> create(
        const std::filesystem::path& cascade = defaultCascade());
    ~FaceDetector();
    FaceDetector(const FaceDetector&) = delete;
    FaceDetector& operator=(const FaceDetector&) = delete;

    // The faces' bounding boxes as fractions of the image, origin at the top left;
    // an empty list when there is none. Fails only on a null image.
    Result<std::vector<QRectF>, VisionError> detectFaces(const QImage& image);

private:
    FaceDetector();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
