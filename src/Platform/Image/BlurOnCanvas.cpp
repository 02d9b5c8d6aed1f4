#include "Platform/Image/Blur.h"

#include "Platform/Image/Blend.h"
#include "Platform/Image/BlurPyramid.h"
#include "Platform/Image/BlurRows.h"
#include "Platform/Image/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace Blur {
namespace {

// Row k of the box of a transparent canvas holding a picture (its part on the canvas at
// part) halved exactly (box has even sides), as OpenCV's area halving makes it, read from the
// picture without laying it on a canvas first: box.width() / 2 pixels into out. rowOf(y, r)
// gives the picture's row y, r telling the first of the two rows read together from the
// second.
template <class RowOf>
void halvedBoxRow(RowOf rowOf, QPoint at, QRect part, QRect box, int k, std::uint8_t* out)
{
    const int width = box.width() / 2;
    // The picture's row on either canvas row, its pixels from box column from on; null
    // where the canvas row is transparent.
    const int from = part.left() - box.left();
    const int to = from + part.width();
    const std::uint32_t* rows[2];
    for (int r = 0; r < 2; ++r) {
        const int canvasY = box.top() + 2 * k + r;
        rows[r] = canvasY >= part.top() && canvasY <= part.bottom()
                      ? rowOf(canvasY - at.y(), r) + (part.left() - at.x())
                      : nullptr;
    }
    auto* pixels = reinterpret_cast<std::uint32_t*>(out);
    std::fill_n(pixels, width, 0u);
    if (rows[0] == nullptr && rows[1] == nullptr) {
        return;
    }
    thread_local std::vector<std::uint32_t> clear;
    if (rows[0] == nullptr || rows[1] == nullptr) {
        clear.assign(static_cast<std::size_t>(to - from), 0u);
    }
    const auto bytesOf = [&](int r, int column) {
        return reinterpret_cast<const std::uint8_t*>((rows[r] != nullptr ? rows[r] : clear.data()) + (column - from));
    };
    // Output pixels whose two columns both lie on the picture, read from it in place.
    const int whole = (from + 1) / 2;
    const int wholeEnd = to / 2;
    if (wholeEnd > whole) {
        const std::uint8_t* upper = bytesOf(0, 2 * whole);
        const std::uint8_t* lower = bytesOf(1, 2 * whole);
        std::uint8_t* target = out + 4 * whole;
        halvedRow(upper, lower, halvedBlocks(upper, lower, wholeEnd - whole, target), wholeEnd - whole, target);
    }
    // An odd edge gives a pixel half on the picture, half transparent.
    for (const int x : {from / 2, (to - 1) / 2}) {
        if (x >= whole && x < wholeEnd) {
            continue;
        }
        std::uint32_t pair[2][2];
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c) {
                const int column = 2 * x + c;
                pair[r][c] = rows[r] != nullptr && column >= from && column < to ? rows[r][column - from] : 0u;
            }
        }
        halvedRow(reinterpret_cast<const std::uint8_t*>(pair[0]), reinterpret_cast<const std::uint8_t*>(pair[1]), 0, 1,
                  out + 4 * x);
    }
}

// The whole box halved so; null where it cannot be had.
Image halvedBox(const Image& picture, QPoint at, QRect part, QRect box)
{
    Image half = Image::uninitialized(box.size() / 2);
    if (half.isNull()) {
        return half;
    }
    ImageThreads::forEachRowBand(half.height(), [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            halvedBoxRow([&](int y, int) { return picture.row(y); }, at, part, box, k,
                         reinterpret_cast<std::uint8_t*>(half.row(k)));
        }
    });
    return half;
}

// What a blur of sigma of a picture whose part on a transparent canvas is `part` reaches:
// the box of the blurred canvas that is not transparent, and the halvings the whole
// canvas's blur makes (the box lies on their grid, so its blur gives the canvas's bytes).
struct Reach {
    QRect box;
    int halvings = 0;

    // The box halves exactly, so its first halving can be read from the picture itself.
    bool halvesExactly() const { return halvings > 0 && box.width() % 2 == 0 && box.height() % 2 == 0; }
};

Reach reachOnCanvas(QRect part, QSize canvas, double sigma)
{
    const int halvings = halvingsFor(canvas.width(), canvas.height(), sigma);
    const int blurReach = static_cast<int>(std::ceil(3 * std::ldexp(sigma, -halvings)));
    return {reachedRect(part, canvas, halvings, blurReach), halvings};
}

} // namespace

Placed gaussianOnCanvas(const Image& picture, QPoint at, QSize canvas, double sigma)
{
    const QRect part = QRect(at, picture.size()).intersected(QRect(QPoint(0, 0), canvas));
    if (picture.isNull() || part.isEmpty()) {
        return {};
    }
    if (!(sigma > 0)) {
        return {picture.view(part.translated(-at)), part.topLeft()};
    }
    const Reach reached = reachOnCanvas(part, canvas, sigma);
    const QRect& box = reached.box;
    Image result = Image::uninitialized(box.size());
    if (result.isNull()) {
        return {};
    }
    try {
        if (reached.halvesExactly()) {
            const Image half = halvedBox(picture, at, part, box);
            if (half.isNull()) {
                return {};
            }
            blurInto(half, result, sigma / 2, Edges::transparent, reached.halvings - 1);
        } else {
            Image spread = Image::transparent(box.size());
            if (spread.isNull()) {
                return {};
            }
            for (int y = part.top(); y <= part.bottom(); ++y) {
                std::copy_n(picture.row(y - at.y()) + (part.left() - at.x()), part.width(),
                            spread.row(y - box.top()) + (part.left() - box.left()));
            }
            blurInto(spread, result, sigma, Edges::transparent, reached.halvings);
        }
    } catch (const std::exception&) {
        return {};
    }
    return {std::move(result), box.topLeft()};
}

namespace {

// The rows of a blurred box put on the canvas: blended over it, but made straight into it
// where they cross inner, a part of the canvas where the blur is opaque for sure (at opacity
// 1 only), with the canvas's pixels beside inner kept aside and the row's blended over them.
// Up to kRowsAtOnce rows in a row may be in flight at once on a thread.
class OntoCanvas {
public:
    OntoCanvas(Image& canvas, QRect box, QRect inner, float opacity)
        : canvas_(canvas),
          box_(box),
          inner_(opacity == 1 ? inner.intersected(box) : QRect()),
          before_(inner_.left() - box.left()),
          after_(box.right() - inner_.right()),
          opacity_(opacity)
    {
        canvas_.detach();
    }

    // Where box row y is made: the canvas row itself where it crosses inner, else own.
    std::uint8_t* into(int y, std::uint8_t* own) const
    {
        const int canvasY = box_.top() + y;
        if (inner_.isEmpty() || canvasY < inner_.top() || canvasY > inner_.bottom()) {
            return own;
        }
        std::uint32_t* target = canvasRow(y);
        std::uint32_t* kept = beside(y);
        std::copy_n(target, before_, kept);
        std::copy_n(target + (box_.width() - after_), after_, kept + before_);
        return reinterpret_cast<std::uint8_t*>(target);
    }

    // Box row y, made at bytes, put on the canvas.
    void put(int y, const std::uint8_t* bytes) const
    {
        const auto* row = reinterpret_cast<const std::uint32_t*>(bytes);
        std::uint32_t* target = canvasRow(y);
        if (row != target) {
            Blend::sourceOverRow(target, row, box_.width(), opacity_);
            return;
        }
        std::uint32_t* kept = beside(y);
        const int right = box_.width() - after_;
        Blend::sourceOverRow(kept, row, before_);
        Blend::sourceOverRow(kept + before_, row + right, after_);
        std::copy_n(kept, before_, target);
        std::copy_n(kept + before_, after_, target + right);
    }

private:
    std::uint32_t* canvasRow(int y) const { return canvas_.row(box_.top() + y) + box_.left(); }

    std::uint32_t* beside(int y) const
    {
        thread_local std::vector<std::uint32_t> kept;
        const auto each = static_cast<std::size_t>(before_ + after_);
        kept.resize(kRowsAtOnce * each);
        return kept.data() + static_cast<std::size_t>(y % kRowsAtOnce) * each;
    }

    Image& canvas_;
    QRect box_;
    QRect inner_;
    int before_;
    int after_;
    float opacity_;
};

// The part of opaque whose blur by sigma is opaque for sure, where the picture covers it as
// far about as the blur reaches (opaque says so inside the picture's place): none within
// reach of the picture's edges on the canvas, where the blur fades.
QRect opaqueBlur(QRect opaque, QRect place, const Image& canvas, double sigma)
{
    const int r = reach(sigma);
    return opaque.intersected(place.intersected(canvas.rect()).adjusted(r, r, -r, -r));
}

// gaussianOntoCanvas without halving: the box of a transparent canvas holding the picture
// (its part on the canvas at part), blurred as separableInto blurs it whole, but a band of
// rows at a time, each blurred row blended as it is made (written inside opaque, see
// OntoCanvas). partRow(y, left, count, pixels) writes count pixels of the picture's row y
// from its column left on.
template <class PartRow>
void directOntoCanvas(Image& canvas, QPoint at, QRect part, QRect box, double sigma, float opacity, QRect opaque,
                      PartRow partRow)
{
    const std::vector<std::uint16_t> weights = fixedGaussianWeights(sigma);
    const int width = box.width();
    const int from = part.left() - box.left();
    const int to = from + part.width();
    const OntoCanvas onto(canvas, box, opaque, opacity);
    ImageThreads::forEachRowBand(box.height(), [&](int begin, int end) {
        thread_local std::vector<std::uint32_t> blurred;
        blurred.resize(static_cast<std::size_t>(kRowsAtOnce) * static_cast<std::size_t>(width));
        std::uint8_t* own[kRowsAtOnce];
        for (int j = 0; j < kRowsAtOnce; ++j) {
            own[j] = reinterpret_cast<std::uint8_t*>(blurred.data() + static_cast<std::size_t>(j) * width);
        }
        // The box's rows above and below the picture are transparent, as the blur takes
        // rows past a picture's edges to be: only the picture's rows are made.
        const int above = part.top() - box.top();
        BlurredRows rows(width, part.height(), 4, weights, Edges::transparent, begin - above,
                         [&](int k, std::uint8_t* bytes) {
                             auto* pixels = reinterpret_cast<std::uint32_t*>(bytes);
                             std::fill_n(pixels, from, 0u);
                             partRow(part.top() + k - at.y(), part.left() - at.x(), part.width(), pixels + from);
                             std::fill(pixels + to, pixels + width, 0u);
                         });
        for (int y = begin; y < end; y += kRowsAtOnce) {
            const int count = std::min(kRowsAtOnce, end - y);
            std::uint8_t* outs[kRowsAtOnce];
            for (int j = 0; j < count; ++j) {
                outs[j] = onto.into(y + j, own[j]);
            }
            rows.rows(y - above, count, 0, 4 * width, outs);
            for (int j = 0; j < count; ++j) {
                onto.put(y + j, outs[j]);
            }
        }
    });
}

// gaussianOntoCanvas of a picture of pictureSize whose rows rowOf(y, r) gives (as for
// halvedBoxRow), or partRow writes (as for directOntoCanvas). Without halving, or with one
// halving of a box that halves exactly, the blur is made a band of rows at a time, each row
// blended as it is made (written inside opaque, see OntoCanvas); false, with nothing drawn,
// for any other blur.
template <class RowOf, class PartRow>
bool streamedOntoCanvas(Image& canvas, QSize pictureSize, RowOf rowOf, PartRow partRow, QPoint at, double sigma,
                        float opacity, QRect opaque)
{
    const QRect part = QRect(at, pictureSize).intersected(canvas.rect());
    if (!(sigma > 0) || part.isEmpty()) {
        return false;
    }
    const Reach reached = reachOnCanvas(part, canvas.size(), sigma);
    const QRect& box = reached.box;
    if (reached.halvings == 0) {
        try {
            directOntoCanvas(canvas, at, part, box, sigma, opacity, opaqueBlur(opaque, part, canvas, sigma),
                             partRow);
        } catch (const std::exception&) {
        }
        return true;
    }
    if (reached.halvings != 1 || !reached.halvesExactly()) {
        return false;
    }
    const QSize half = box.size() / 2;
    const OntoCanvas onto(canvas, box, opaqueBlur(opaque, part, canvas, sigma), opacity);
    try {
        halvedBlurDoubledInto(
            4, half, QRect(QPoint(0, 0), half), fixedGaussianWeights(sigma / 2), Edges::transparent, 0, box.height(),
            true, [&](int k, std::uint8_t* bytes) { halvedBoxRow(rowOf, at, part, box, k, bytes); },
            [&](int y, std::uint8_t* own) { return onto.into(y, own); },
            [&](int y, const std::uint8_t* row) { onto.put(y, row); });
    } catch (const std::exception&) {
    }
    return true;
}

} // namespace

void gaussianOntoCanvas(Image& canvas, const Image& picture, QPoint at, double sigma, float opacity)
{
    if (canvas.isNull() || picture.isNull() || !canvas.rect().intersects(QRect(at, picture.size()))) {
        return;
    }
    const auto rowOf = [&](int y, int) { return picture.row(y); };
    const auto partRow = [&](int y, int left, int count, std::uint32_t* pixels) {
        std::copy_n(picture.row(y) + left, count, pixels);
    };
    if (!streamedOntoCanvas(canvas, picture.size(), rowOf, partRow, at, sigma, opacity, QRect())) {
        const Placed placed = gaussianOnCanvas(picture, at, canvas.size(), sigma);
        Blend::sourceOver(canvas, placed.image, placed.at, opacity);
    }
}

void gaussianOntoCanvas(Image& canvas, QSize pictureSize, const PictureRow& pictureRow, QPoint at, double sigma,
                        float opacity, QRect opaque)
{
    if (canvas.isNull() || !canvas.rect().intersects(QRect(at, pictureSize))) {
        return;
    }
    // Each halved row reads two picture rows at once, so each has a row of its own.
    const auto rowOf = [&](int y, int r) {
        thread_local std::vector<std::uint32_t> rows[2];
        std::vector<std::uint32_t>& row = rows[r];
        row.resize(static_cast<std::size_t>(pictureSize.width()));
        pictureRow(y, row.data());
        return static_cast<const std::uint32_t*>(row.data());
    };
    // A whole row is made where it is wanted; a part of one beside it first.
    const auto partRow = [&](int y, int left, int count, std::uint32_t* pixels) {
        if (left == 0 && count == pictureSize.width()) {
            pictureRow(y, pixels);
        } else {
            std::copy_n(rowOf(y, 0) + left, count, pixels);
        }
    };
    if (streamedOntoCanvas(canvas, pictureSize, rowOf, partRow, at, sigma, opacity, opaque)) {
        return;
    }
    Image picture = Image::uninitialized(pictureSize);
    if (picture.isNull()) {
        return;
    }
    ImageThreads::forEachRowBand(pictureSize.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            pictureRow(y, picture.row(y));
        }
    });
    gaussianOntoCanvas(canvas, picture, at, sigma, opacity);
}

namespace {

// The box a blur of rect reaches, when blursFromHalf.
std::optional<QRect> boxFromHalf(QSize canvasSize, QRect rect, double sigma)
{
    const QRect part = rect.intersected(QRect(QPoint(0, 0), canvasSize));
    const bool even = rect.x() % 2 == 0 && rect.y() % 2 == 0 && rect.width() % 2 == 0 && rect.height() % 2 == 0;
    if (!(sigma > 0) || part.isEmpty() || !even) {
        return std::nullopt;
    }
    const Reach reached = reachOnCanvas(part, canvasSize, sigma);
    if (reached.halvings != 1 || !reached.halvesExactly()) {
        return std::nullopt;
    }
    return reached.box;
}

} // namespace

bool blursFromHalf(QSize canvasSize, QRect rect, double sigma)
{
    return boxFromHalf(canvasSize, rect, sigma).has_value();
}

bool gaussianOntoCanvasFromHalf(Image& canvas, QSize pictureSize, const PictureRow& halfRow, QPoint at, double sigma,
                                float opacity, QRect opaque)
{
    const QRect rect(at, pictureSize);
    const std::optional<QRect> reached = canvas.isNull() ? std::nullopt : boxFromHalf(canvas.size(), rect, sigma);
    if (!reached) {
        return false;
    }
    // All on the grid of the halving: the box, the picture and its part on the canvas.
    const QRect box = halvedRect(*reached);
    const QRect picture = halvedRect(rect);
    const QRect part = halvedRect(rect.intersected(canvas.rect()));
    const int from = part.left() - box.left();
    const int to = from + part.width();
    const bool wholeRows = part.left() == picture.left() && part.width() == picture.width();
    const OntoCanvas onto(canvas, QRect(2 * box.topLeft(), 2 * box.size()), opaqueBlur(opaque, rect, canvas, sigma),
                          opacity);
    try {
        halvedBlurDoubledInto(
            4, box.size(), QRect(QPoint(0, 0), box.size()), fixedGaussianWeights(sigma / 2), Edges::transparent, 0,
            2 * box.height(), true,
            [&](int k, std::uint8_t* bytes) {
                auto* pixels = reinterpret_cast<std::uint32_t*>(bytes);
                const int y = box.top() + k;
                if (y < part.top() || y > part.bottom()) {
                    std::fill_n(pixels, box.width(), 0u);
                    return;
                }
                std::fill_n(pixels, from, 0u);
                if (wholeRows) {
                    halfRow(y - picture.top(), pixels + from);
                } else {
                    thread_local std::vector<std::uint32_t> row;
                    row.resize(static_cast<std::size_t>(picture.width()));
                    halfRow(y - picture.top(), row.data());
                    std::copy_n(row.data() + (part.left() - picture.left()), part.width(), pixels + from);
                }
                std::fill(pixels + to, pixels + box.width(), 0u);
            },
            [&](int y, std::uint8_t* own) { return onto.into(y, own); },
            [&](int y, const std::uint8_t* row) { onto.put(y, row); });
    } catch (const std::exception&) {
    }
    return true;
}

namespace {

// From this deviation on, a picture given at half size is blurred at a quarter of its size:
// the deviation left there, a pixel and a half or more, is smooth enough for an enlargement
// by four to keep, and the blur's rows cost about an eighth of those at half size.
constexpr double kQuarterFromSigma = 6.0;

// The deviation blurred at a quarter of the size for sigma at full size: the halving to a
// quarter and the enlargement by four spread the picture by some 3 px² of variance more
// than one halving and a doubling do, so the blur is that much less.
double quarterSigma(double sigma)
{
    return std::sqrt(sigma * sigma - 3) / 4;
}

// A blur from a quarter of the size: its weights and the box of the canvas it reaches, at a
// quarter of the canvas's size.
struct QuarterBlur {
    std::vector<std::uint16_t> weights;
    QRect box;
};

std::optional<QuarterBlur> quarterBlurOf(QSize canvasSize, QRect rect, double sigma)
{
    if (!(sigma >= kQuarterFromSigma) || canvasSize.width() % 4 != 0 || canvasSize.height() % 4 != 0 ||
        !boxFromHalf(canvasSize, rect, sigma)) {
        return std::nullopt;
    }
    QuarterBlur blur{fixedGaussianWeights(quarterSigma(sigma)), {}};
    // Each output pixel reads the quarter pixels either side of it, each blurred from those
    // as far as the weights reach, each made of 4 x 4 pixels: no farther than reach(sigma),
    // which the caller's opaque part was measured by.
    const int weightsReach = static_cast<int>(blur.weights.size() / 2);
    if (4 * (weightsReach - zeroTaps(blur.weights)) + 4 > reach(sigma)) {
        return std::nullopt;
    }
    const QSize halfCanvas = canvasSize / 2;
    const QRect halfPart = halvedRect(rect.intersected(QRect(QPoint(0, 0), canvasSize)));
    blur.box = halvedRect(reachedRect(halfPart, halfCanvas, 1, weightsReach));
    return blur;
}

} // namespace

bool gaussianOntoCanvasFromQuarter(Image& canvas, QSize pictureSize, const PictureRow& halfRow, QPoint at,
                                   double sigma, float opacity, QRect opaque)
{
    const QRect rect(at, pictureSize);
    const std::optional<QuarterBlur> plan = canvas.isNull() ? std::nullopt : quarterBlurOf(canvas.size(), rect, sigma);
    if (!plan) {
        return false;
    }
    const QRect& box = plan->box;
    // The half picture on a transparent half canvas, halved once more as a box of it.
    const QRect halfPicture = halvedRect(rect);
    const QRect halfPart = halvedRect(rect.intersected(canvas.rect()));
    const QRect halfBox(2 * box.topLeft(), 2 * box.size());
    const QRect wholeBox(4 * box.topLeft(), 4 * box.size());
    // Each quarter row reads two half rows at once, so each has a row of its own.
    const auto rowOf = [&](int y, int r) {
        thread_local std::vector<std::uint32_t> rows[2];
        std::vector<std::uint32_t>& row = rows[r];
        row.resize(static_cast<std::size_t>(halfPicture.width()));
        halfRow(y, row.data());
        return static_cast<const std::uint32_t*>(row.data());
    };
    const OntoCanvas onto(canvas, wholeBox, opaqueBlur(opaque, rect, canvas, sigma), opacity);
    const auto width = static_cast<std::size_t>(4 * box.width());
    try {
        ImageThreads::forEachRowBand(wholeBox.height(), [&](int bandBegin, int bandEnd) {
            thread_local std::vector<std::uint8_t> blurred;
            thread_local std::vector<std::uint8_t> enlarged;
            blurred.resize(kRowsAtOnce * width);
            enlarged.resize(16 * static_cast<std::size_t>(box.width()));
            std::uint8_t* block[kRowsAtOnce];
            for (int j = 0; j < kRowsAtOnce; ++j) {
                block[j] = blurred.data() + static_cast<std::size_t>(j) * width;
            }
            const int firstSmall = std::clamp(bandBegin / 4 - 1, 0, box.height() - 1);
            int held = -kRowsAtOnce;
            BlurredRows rows(box.width(), box.height(), 4, plan->weights, Edges::transparent, firstSmall,
                             [&](int k, std::uint8_t* bytes) {
                                 halvedBoxRow(rowOf, halfPicture.topLeft(), halfPart, halfBox, k, bytes);
                             });
            quadrupledRows(
                box.width(), box.height(), bandBegin, bandEnd,
                [&](int y) {
                    if (y < held || y >= held + kRowsAtOnce) {
                        held = held < 0 ? firstSmall : y;
                        rows.rows(held, std::min(kRowsAtOnce, box.height() - held), 0, static_cast<int>(width), block);
                    }
                    return block[y - held];
                },
                [&](int y) { return onto.into(y, enlarged.data()); },
                [&](int y, const std::uint8_t* row) { onto.put(y, row); });
        });
    } catch (const std::exception&) {
    }
    return true;
}

} // namespace Blur
