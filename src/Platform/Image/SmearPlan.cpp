#include "Platform/Image/SmearPlan.h"

#include <algorithm>
#include <cmath>

namespace SmearPlan {
namespace {

// No sample scale goes below this: a reach of the whole distance would fold the picture
// into its centre.
constexpr double kLowestScale = 1.0 / 64;
// Steps between the samples of the longest smear, in pixels, at most; each sample is
// interpolated, so the smear stays smooth.
constexpr double kLongestStep = 1.5;

// A line of taps, each spread bilinearly over its four nearest pixels, gathered into the
// few pixel offsets the line crosses, with weights in 256ths.
std::vector<Tap> lineOf(double radius, double angle)
{
    struct Cell {
        int dx;
        int dy;
        double weight;
    };
    const int taps = 2 * static_cast<int>(std::ceil(radius)) + 1;
    const double dx = std::cos(angle);
    const double dy = std::sin(angle);
    std::vector<Cell> cells;
    for (int i = 0; i < taps; ++i) {
        const double t = -radius + 2 * radius * i / (taps - 1);
        const double x = t * dx;
        const double y = t * dy;
        const int x0 = static_cast<int>(std::floor(x));
        const int y0 = static_cast<int>(std::floor(y));
        const double fx = x - x0;
        const double fy = y - y0;
        cells.push_back({x0, y0, (1 - fx) * (1 - fy)});
        cells.push_back({x0 + 1, y0, fx * (1 - fy)});
        cells.push_back({x0, y0 + 1, (1 - fx) * fy});
        cells.push_back({x0 + 1, y0 + 1, fx * fy});
    }
    std::sort(cells.begin(), cells.end(),
              [](const Cell& a, const Cell& b) { return a.dy != b.dy ? a.dy < b.dy : a.dx < b.dx; });
    // Each pixel offset once, rounded to 256ths with the error carried along, so the
    // weights sum to exactly 256.
    std::vector<Tap> line;
    double carried = 0;
    int total = 0;
    for (std::size_t i = 0; i < cells.size();) {
        double weight = 0;
        std::size_t j = i;
        for (; j < cells.size() && cells[j].dx == cells[i].dx && cells[j].dy == cells[i].dy; ++j) {
            weight += cells[j].weight;
        }
        const double v = weight * 256 / taps + carried;
        const auto rounded = static_cast<int>(std::lround(v));
        carried = v - rounded;
        if (rounded > 0) {
            line.push_back({cells[i].dx, cells[i].dy, static_cast<std::uint16_t>(rounded)});
            total += rounded;
        }
        i = j;
    }
    if (total != 256) {
        auto largest = std::max_element(line.begin(), line.end(),
                                        [](const Tap& a, const Tap& b) { return a.weight < b.weight; });
        largest->weight = static_cast<std::uint16_t>(largest->weight + 256 - total);
    }
    return line;
}

} // namespace

std::vector<double> zoomFactors(QSize size, QPointF centre, double amount, double lineRadius, double lineAngle)
{
    if (!(amount > 0) || !std::isfinite(centre.x()) || !std::isfinite(centre.y())) {
        return {};
    }
    const double lowest = std::max(1 - amount / 100, kLowestScale);
    // The number of steps the longest smear needs, at a corner of the picture.
    double steps = 0;
    if (lineRadius >= kLongestStep && std::isfinite(lineRadius) && std::isfinite(lineAngle)) {
        // A line that follows averages the samples along it anyway: there the steps may be
        // as long as the line reaches, across it no longer than without the line.
        const double reach = std::min(lineRadius, std::hypot(size.width(), size.height()));
        const double along[2] = {std::cos(lineAngle), std::sin(lineAngle)};
        for (const double x : {0.0, static_cast<double>(size.width())}) {
            for (const double y : {0.0, static_cast<double>(size.height())}) {
                const double dx = (x - centre.x()) * (1 - lowest);
                const double dy = (y - centre.y()) * (1 - lowest);
                steps = std::max({steps, std::abs(dx * along[0] + dy * along[1]) / reach,
                                  std::abs(dy * along[0] - dx * along[1]) / kLongestStep});
            }
        }
    } else {
        const double farthest = std::hypot(std::max(centre.x(), size.width() - centre.x()),
                                           std::max(centre.y(), size.height() - centre.y()));
        steps = farthest * (1 - lowest) / kLongestStep;
    }
    const int passes = std::clamp(static_cast<int>(std::ceil(std::log2(steps + 1))), 1, kMostPasses);
    const double step = std::pow(lowest, 1.0 / ((1 << passes) - 1));
    std::vector<double> factors;
    for (int pass = 0; pass < passes; ++pass) {
        factors.push_back(std::pow(step, 1 << (passes - 1 - pass)));
    }
    return factors;
}

std::vector<Tap> lineTaps(QSize size, double radius, double angle)
{
    if (!(radius >= 0.5) || !std::isfinite(radius) || !std::isfinite(angle)) {
        return {};
    }
    // Past the picture's diagonal a longer line reads only more of the repeated edges.
    return lineOf(std::min(radius, std::hypot(size.width(), size.height())), angle);
}

} // namespace SmearPlan
