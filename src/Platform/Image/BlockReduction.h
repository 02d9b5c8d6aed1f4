#pragma once

#include "Platform/Image/BlendRows.h"
#include "Platform/Image/FrameRows.h"
#include "Platform/Image/Image.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/ScaleRows.h"

#include <QSize>

#include <cstdint>

// A picture reduced by a factor (a power of two, at most 16), or by its own factor across:
// each reduced pixel the average of a block of across x factor, edges repeating the last row
// and column. Rows of the
// full picture are summed as they are asked for, so a pass may make each on demand.
namespace BlockReduction {

using FrameRows::Pixel;

inline QSize reducedSize(QSize size, int across, int down)
{
    return {(size.width() + across - 1) / across, (size.height() + down - 1) / down};
}

inline QSize reducedSize(QSize size, int factor)
{
    return reducedSize(size, factor, factor);
}

// Sums of the pixels of rows that rowAt(y) gives.
template <class RowAt>
class PixelSums {
public:
    PixelSums(RowAt rowAt, int width, int factor)
        : rowAt_(rowAt)
        , width_(width)
        , factor_(factor)
        , rb_(FrameRows::scratch<std::uint32_t, 1>(static_cast<std::size_t>(width)))
        , ag_(FrameRows::scratch<std::uint32_t, 2>(static_cast<std::size_t>(width)))
    {
    }

    const Pixel* add(int y, bool first)
    {
        const Pixel* row = rowAt_(y);
        addAgain(row, first);
        return row;
    }
    void addAgain(const Pixel* row, bool first) { ScaleRows::accumulateRow(row, width_, first, rb_, ag_); }
    void collapse(Pixel* out) const
    {
        ScaleRows::collapse(rb_, ag_, width_, factor_, 2 * ScaleRows::shiftOf(factor_), out,
                            (width_ + factor_ - 1) / factor_);
    }

    // Reduced row j by four straight from its rows, without the running sums (rows past the
    // bottom repeat the last); false, with nothing done, for another factor.
    bool reduceByFour(int j, QSize size, Pixel* out)
    {
        if (factor_ != 4) {
            return false;
        }
        const Pixel* rows[4] = {};
        for (int r = 0; r < 4; ++r) {
            const int y = 4 * j + r;
            rows[r] = y < size.height() ? rowAt_(y) : rows[r - 1];
        }
        ScaleRows::reduceFour(rows[0], rows[1], rows[2], rows[3], width_, out, reducedSize(size, 4).width());
        return true;
    }

private:
    RowAt rowAt_;
    int width_;
    int factor_;
    std::uint32_t* rb_;
    std::uint32_t* ag_;
};

// Sums of the highlights (BlendRows::addHighlights) of rows: addRow(y, sums, first) makes
// row y, adds its highlights to sums (or sets them, when first) and returns it. Rows are
// summed factor at a time, columns across at a time.
template <class AddRow>
class HighlightSums {
public:
    HighlightSums(AddRow addRow, int width, int factor, int across)
        : addRow_(addRow)
        , width_(width)
        , factor_(factor)
        , across_(across)
        , sums_(FrameRows::scratch<std::uint16_t, 15>(4 * static_cast<std::size_t>(width)))
    {
    }

    const Pixel* add(int y, bool first) { return addRow_(y, sums_, first); }
    void addAgain(const Pixel* row, bool first) { BlendRows::addHighlights(row, width_, first, sums_); }
    void collapse(Pixel* out) const
    {
        ScaleRows::collapseBytes(sums_, width_, across_, ScaleRows::shiftOf(factor_) + ScaleRows::shiftOf(across_), out,
                                 (width_ + across_ - 1) / across_);
    }

private:
    AddRow addRow_;
    int width_;
    int factor_;
    int across_;
    std::uint16_t* sums_;
};

// Row j of the picture of size reduced by factor (down; across as sums collapse) into out, from the full rows that sums
// adds (past the bottom, the last row again).
template <class Sums>
void reduceRow(Sums& sums, int j, QSize size, int factor, Pixel* out)
{
    if constexpr (requires { sums.reduceByFour(j, size, out); }) {
        if (sums.reduceByFour(j, size, out)) {
            return;
        }
    }
    const Pixel* last = nullptr;
    for (int r = 0; r < factor; ++r) {
        const int y = j * factor + r;
        if (y < size.height()) {
            last = sums.add(y, r == 0);
        } else {
            sums.addAgain(last, r == 0);
        }
    }
    sums.collapse(out);
}

// The whole picture reduced by across x factor, in parallel bands of reduced rows:
// makeSums() gives a band its sums, which are asked for each full row once, in order within
// the band. Null when no bitmap could be made.
template <class MakeSums>
Image reduced(QSize size, int across, int factor, MakeSums makeSums)
{
    Image result = Image::uninitialized(reducedSize(size, across, factor));
    if (result.isNull()) {
        return result;
    }
    const FrameRows::Rows out = FrameRows::rowsOf(result);
    ImageThreads::forEachRowBand(result.height(), [&](int begin, int end) {
        auto sums = makeSums();
        for (int j = begin; j < end; ++j) {
            reduceRow(sums, j, size, factor, out[j]);
        }
    });
    return result;
}

} // namespace BlockReduction
