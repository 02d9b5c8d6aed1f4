#include "Platform/Image/Blur.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace Blur {
namespace {

// Above this deviation a half-size copy is blurred instead; the difference is invisible
// and the cost falls by about eight times per halving.
constexpr double kMaxDirectSigma = 6.0;

cv::Mat view(const Image& image)
{
    const QImage& q = image.qimage();
    return {q.height(), q.width(), CV_8UC4, const_cast<uchar*>(q.constBits()), static_cast<std::size_t>(q.bytesPerLine())};
}

} // namespace

Image gaussian(const Image& image, double sigma, Edges edges)
{
    if (image.isNull() || !(sigma > 0)) {
        return image;
    }
    const int border = edges == Edges::clamp ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT;
    Image result = Image::transparent(image.size());
    if (result.isNull()) {
        return image;
    }
    try {
        cv::Mat working = view(image);
        double remaining = sigma;
        while (remaining > kMaxDirectSigma && working.cols >= 8 && working.rows >= 8) {
            cv::Mat half;
            cv::resize(working, half, cv::Size((working.cols + 1) / 2, (working.rows + 1) / 2), 0, 0, cv::INTER_AREA);
            working = half;
            remaining /= 2;
        }
        const int kernel = 2 * static_cast<int>(std::ceil(3 * remaining)) + 1;
        cv::Mat out = view(result);
        if (working.size() == out.size()) {
            cv::GaussianBlur(working, out, cv::Size(kernel, kernel), remaining, remaining, border);
        } else {
            cv::Mat blurred;
            cv::GaussianBlur(working, blurred, cv::Size(kernel, kernel), remaining, remaining, border);
            cv::resize(blurred, out, out.size(), 0, 0, cv::INTER_LINEAR);
        }
    } catch (const std::exception&) {
        return image;
    }
    return result;
}

} // namespace Blur
