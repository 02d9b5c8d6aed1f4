#pragma once

#include "Platform/Image/Image.h"

#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>

// Shrinking of the recording onto its frame: each output pixel the average of the source
// pixels it covers, weighted by the part of each it covers (area resampling), in fixed
// point within half a level of the exact average. Premultiplied pixels average channel by
// channel.
namespace AreaShrink {

// The image at size, which is no larger than the image on either side (else null).
Image shrunk(const Image& image, QSize size);

// An opaque picture made two rows at a time as it is read, never stored whole (a decoded
// frame converted where the shrink reads it): made(j, pixels) writes rows j and j + 1 (j
// even) of a picture of `size` (even height), size.width() pixels each, the second right
// after the first. It may be called on several threads at once.
struct RowPairs {
    QSize size;
    std::function<void(int j, std::uint32_t* pixels)> made;
};

// The same a row at a time, for a caller that uses each row as it is made rather than
// storing the whole shrunk picture. Rows may be made on several threads at once.
class Rows {
public:
    // What is shrunk: the image, or the image halved first (Blur::halved), whose rows are
    // then made as the shrink reads them, a few at a time, instead of a stored half picture.
    enum class From { image, halvedImage };

    // Invalid where shrunk() gives null (of the halved image, from halvedImage).
    Rows(const Image& image, QSize size, From from = From::image);
    // The same of the part `crop` of the pictures' rows, made as the shrink reads them: each
    // pair once on a thread that makes rows in order (twice at a band's edge). The pairs
    // must outlive this.
    Rows(const RowPairs& pairs, QRect crop, QSize size, From from = From::image);
    ~Rows();

    bool isValid() const { return plan_ != nullptr; }
    QSize size() const { return size_; }
    // Row y of shrunk(image, size) (or of shrunk(Blur::halved(image), size)): size().width()
    // pixels into out.
    void row(int y, std::uint32_t* out) const;

private:
    struct Plan;
    // The weights and tables of a shrink from one size to another, kept for the next shrink
    // between the same sizes: a recording is shrunk to one place frame after frame.
    static std::shared_ptr<const Plan> planOf(QSize from, QSize to);
    // The source rows of output row y mixed down into mixed, 4 × the source's width channels.
    void mixRow(int y, std::int16_t* mixed) const;
    // Row j of what is shrunk.
    const std::uint8_t* sourceRow(int j) const;
    // Row r of the image or of the pairs' crop, before any halving.
    const std::uint8_t* pictureRow(int r) const;

    Image image_;
    const RowPairs* pairs_ = nullptr;
    QPoint origin_;   // the crop's top-left in the pairs' picture
    QSize source_;  // the size of what is shrunk
    bool halving_ = false;
    QSize size_;
    std::shared_ptr<const Plan> plan_;
    std::uint64_t token_ = 0;  // tells this shrink's rows kept by a thread from another's
};

} // namespace AreaShrink
