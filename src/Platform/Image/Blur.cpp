#include "Platform/Image/Blur.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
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
    Image result = Image::uninitialized(image.size());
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

Image directional(const Image& image, double radius, double angle)
{
    if (image.isNull() || !(radius >= 0.5)) {
        return image;
    }
    Image result = Image::uninitialized(image.size());
    if (result.isNull()) {
        return image;
    }
    try {
        // A one-pixel-wide line of taps, each spread over its four nearest kernel cells.
        const int half = static_cast<int>(std::ceil(radius)) + 1;
        cv::Mat kernel = cv::Mat::zeros(2 * half + 1, 2 * half + 1, CV_32F);
        const int taps = 2 * static_cast<int>(std::ceil(radius)) + 1;
        const double dx = std::cos(angle);
        const double dy = std::sin(angle);
        for (int i = 0; i < taps; ++i) {
            const double t = -radius + 2 * radius * i / (taps - 1);
            const double x = half + t * dx;
            const double y = half + t * dy;
            const int x0 = static_cast<int>(std::floor(x));
            const int y0 = static_cast<int>(std::floor(y));
            const double fx = x - x0;
            const double fy = y - y0;
            kernel.at<float>(y0, x0) += static_cast<float>((1 - fx) * (1 - fy));
            kernel.at<float>(y0, x0 + 1) += static_cast<float>(fx * (1 - fy));
            kernel.at<float>(y0 + 1, x0) += static_cast<float>((1 - fx) * fy);
            kernel.at<float>(y0 + 1, x0 + 1) += static_cast<float>(fx * fy);
        }
        kernel /= cv::sum(kernel)[0];
        cv::Mat out = view(result);
        cv::filter2D(view(image), out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    } catch (const std::exception&) {
        return image;
    }
    return result;
}

Image zoom(const Image& image, QPointF centre, double amount)
{
    if (image.isNull() || !(amount > 0)) {
        return image;
    }
    Image result = Image::uninitialized(image.size());
    if (result.isNull()) {
        return image;
    }
    try {
        const double farthest = std::hypot(std::max(centre.x(), image.width() - centre.x()),
                                           std::max(centre.y(), image.height() - centre.y()));
        const double reach = std::min(amount / 100, 1.0);
        // About one sample per pixel of the longest smear, within a fixed budget.
        const int samples = std::clamp(static_cast<int>(std::ceil(farthest * reach)), 2, 24);
        const cv::Mat source = view(image);
        cv::Mat sum = cv::Mat::zeros(source.size(), CV_32FC4);
        cv::Mat warped;
        for (int i = 0; i < samples; ++i) {
            const double s = 1 - reach * i / (samples - 1);
            const cv::Matx23d toSource(s, 0, centre.x() * (1 - s), 0, s, centre.y() * (1 - s));
            cv::warpAffine(source, warped, toSource, source.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                           cv::BORDER_REPLICATE);
            cv::accumulate(warped, sum);
        }
        cv::Mat out = view(result);
        sum.convertTo(out, CV_8UC4, 1.0 / samples);
    } catch (const std::exception&) {
        return image;
    }
    return result;
}

} // namespace Blur
