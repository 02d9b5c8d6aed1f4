#include "Platform/Vision/SaliencyDetector.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {
// The residual is computed on a small picture: its spectrum holds the shapes an eye
// picks out at a glance; finer detail only adds texture noise.
constexpr int kMapSide = 64;
// A pixel belongs to an object when its saliency is above this multiple of the mean.
constexpr double kObjectThreshold = 3.0;
constexpr int kClosingSide = 9;
}

Result<std::vector<SalientObject>, VisionError> SaliencyDetector::salientObjects(const QImage& image)
{
    if (image.isNull())
        return fail(VisionError{"No image"});
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8)
                            .scaled(kMapSide, kMapSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const cv::Mat pixels(gray.height(), gray.width(), CV_8UC1, const_cast<uchar*>(gray.constBits()),
                         std::size_t(gray.bytesPerLine()));
    std::vector<SalientObject> objects;
    try {
        cv::Mat intensity;
        pixels.convertTo(intensity, CV_32F, 1.0 / 255.0);
        cv::Scalar mean, deviation;
        cv::meanStdDev(intensity, mean, deviation);
        if (deviation[0] < 1.0 / 255.0)
            return objects;

        cv::Mat spectrum;
        cv::Mat planes[] = {intensity, cv::Mat::zeros(intensity.size(), CV_32F)};
        cv::merge(planes, 2, spectrum);
        cv::dft(spectrum, spectrum);
        cv::split(spectrum, planes);
        cv::Mat amplitude, phase;
        cv::cartToPolar(planes[0], planes[1], amplitude, phase);

        cv::Mat logAmplitude, averaged;
        cv::log(amplitude + 1e-9f, logAmplitude);
        cv::blur(logAmplitude, averaged, cv::Size(3, 3));
        cv::Mat residual;
        cv::exp(logAmplitude - averaged, residual);
        cv::polarToCart(residual, phase, planes[0], planes[1]);
        cv::merge(planes, 2, spectrum);
        cv::idft(spectrum, spectrum);
        cv::split(spectrum, planes);

        cv::Mat saliency;
        cv::magnitude(planes[0], planes[1], saliency);
        saliency = saliency.mul(saliency);
        cv::GaussianBlur(saliency, saliency, cv::Size(0, 0), 3.0);
        double peak = 0;
        cv::minMaxLoc(saliency, nullptr, &peak);
        if (peak <= 0)
            return objects;
        saliency /= peak;

        // The residual marks an object's edges more than its inside: closing the mask
        // joins the edges of one object into one region.
        cv::Mat mask = saliency > kObjectThreshold * cv::mean(saliency)[0];
        cv::morphologyEx(mask, mask, cv::MORPH_CLOSE,
                         cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(kClosingSide, kClosingSide)));
        cv::Mat labels, stats, centroids;
        const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
        for (int label = 1; label < count; ++label) {
            const double confidence = cv::mean(saliency, labels == label)[0];
            objects.push_back({QRectF(double(stats.at<int>(label, cv::CC_STAT_LEFT)) / kMapSide,
                                      double(stats.at<int>(label, cv::CC_STAT_TOP)) / kMapSide,
                                      double(stats.at<int>(label, cv::CC_STAT_WIDTH)) / kMapSide,
                                      double(stats.at<int>(label, cv::CC_STAT_HEIGHT)) / kMapSide),
                               confidence});
        }
    } catch (const cv::Exception& e) {
        return fail(VisionError{std::string("Saliency detection failed: ") + e.what()});
    }
    return objects;
}
