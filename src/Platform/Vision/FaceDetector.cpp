/*
 * Finds faces with an OpenCV cascade and returns them as fractions of the image. create loads the
 * cascade, so a detector it hands out is ready for detectFaces, which greys, shrinks and equalizes
 * the picture before searching it. Exceptions from OpenCV become a VisionError in both.
 */
#include "Platform/Vision/FaceDetector.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>

namespace {
// Faces in a recording fill a good part of the frame; detecting on at most this width
// keeps a frame well under 100 ms and loses no face the cascade would find larger.
constexpr int kDetectionWidth = 640;
}

struct FaceDetector::Impl {
    cv::CascadeClassifier classifier;
};

FaceDetector::FaceDetector() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete: unique_ptr cannot delete an incomplete type.
FaceDetector::~FaceDetector() = default;

std::filesystem::path FaceDetector::defaultCascade()
{
    return "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";
}

Result<std::unique_ptr<FaceDetector>, VisionError> FaceDetector::create(const std::filesystem::path& cascade)
{
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<FaceDetector> detector(new FaceDetector());
    bool loaded = false;
    try {
        loaded = detector->impl_->classifier.load(cascade.string());
    } catch (const cv::Exception& e) {
        return fail(VisionError{"Could not load the face cascade " + cascade.string() + ": " + e.what()});
    }
    if (!loaded)
        return fail(VisionError{"Could not load the face cascade " + cascade.string()});
    return detector;
}

Result<std::vector<QRectF>, VisionError> FaceDetector::detectFaces(const QImage& image)
{
    if (image.isNull())
        return fail(VisionError{"No image"});
    QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    if (gray.width() > kDetectionWidth)
        gray = gray.scaledToWidth(kDetectionWidth, Qt::SmoothTransformation);
    // Wraps gray's pixels without copying, so gray must outlive it. QImage pads rows to four bytes
    // (638 pixels take 640), hence the explicit row step.
    const cv::Mat pixels(gray.height(), gray.width(), CV_8UC1, const_cast<uchar*>(gray.constBits()),
                         std::size_t(gray.bytesPerLine()));
    cv::Mat equalized;
    std::vector<cv::Rect> found;
    try {
        cv::equalizeHist(pixels, equalized);
        // The smallest face is 24 pixels in the shrunken image: 72 in an original 1920 wide.
        impl_->classifier.detectMultiScale(equalized, found, 1.1, 5, 0, cv::Size(24, 24));
    } catch (const cv::Exception& e) {
        return fail(VisionError{std::string("Face detection failed: ") + e.what()});
    }
    std::vector<QRectF> faces;
    faces.reserve(found.size());
    // Dividing by the shrunken size cancels the scaling: x = 160 of 640 gives 0.25.
    for (const cv::Rect& r : found)
        faces.emplace_back(double(r.x) / gray.width(), double(r.y) / gray.height(), double(r.width) / gray.width(),
                           double(r.height) / gray.height());
    return faces;
}
