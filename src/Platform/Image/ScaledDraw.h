#pragma once

#include "Platform/Image/Image.h"

#include <QTransform>

#include <cstdint>
#include <optional>
#include <vector>

// Transform::drawTransformed for a uniform scale and a move, worked out here instead of by
// QPainter but with its bytes: the rectangle's antialiased edges, its bilinear sampling in
// 16.16 fixed point started afresh at each run of pixels it hands over, and its
// source-over onto transparent pixels. QPainter spends most of a zoom's frame on it.
namespace ScaledDraw {

// Done only for a uniform scale that keeps top's rectangle within the canvas, and for one
// below 1/2 only where the processor has AVX-512; anything else is left to the painter.
class Drawing {
public:
    // Top drawn through transform onto a canvas of that size; nothing when not done here.
    static std::optional<Drawing> plan(QSize canvas, const Image& top, const QTransform& transform);

    // Row y of the drawing, source-over onto transparent pixels, into row, which holds the
    // canvas's columns from `left` on; the pixels it does not draw are left as they are.
    void drawRow(int y, std::uint32_t* row, int left) const;

    struct Span {
        int x, length, y, coverage;
    };
    // Pixels sampled together, from the position of the first.
    struct Run {
        int x, y, length;
    };
    // The inverse mapping the sampler steps through.
    struct Sampling {
        double m11, m12, m21, m22, dx, dy;
    };

private:
    Drawing(const Image& top, const Sampling& sampling, int step, std::vector<Span> spans, std::vector<Run> runs);

    Image top_;
    Sampling sampling_;
    int step_;  // 16.16 columns of top from one canvas pixel to the next
    std::vector<Span> spans_;
    std::vector<Run> runs_;
    int firstRow_ = 0;
    std::vector<int> rowSpans_;  // first span of each row from firstRow_, and one past the last
    std::vector<int> rowRuns_;   // the same for runs
};

// Draws top through transform onto canvas as Transform::drawTransformed does, provided the
// canvas is transparent wherever top lands; false, with nothing drawn, when not done here.
bool drawOntoClear(Image& canvas, const Image& top, const QTransform& transform);

} // namespace ScaledDraw
