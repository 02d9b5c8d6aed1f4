/*
 * Paints a square icon with QPainter at a requested edge length and saves it as PNG. Measures in
 * drawIcon are fractions of the edge, so one drawing serves the whole size table. Control runs
 * from renderAllSizes through render to renderImage and drawIcon, and the bitmap then goes to
 * writeVariant. A bitmap that could not be made travels as a null QImage, which writeVariant turns
 * into renderFailed. The first error ends the run.
 */
#include "Resources/AppIconGenerator.h"

#include "Platform/Image/Blur.h"
#include "Platform/Image/DisplayP3.h"

#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace fs = std::filesystem;

namespace AppIconGenerator {
namespace {

// The icon's own colours, designed in Display P3.
const QColor& tileTop()
{
    // Converted at the first call; later calls hand out a reference to the same colour.
    static const QColor color = fromDisplayP3(0.09, 0.071, 0.165);
    return color;
}
const QColor& tileBottom()
{
    static const QColor color = fromDisplayP3(0.039, 0.039, 0.039);
    return color;
}
QColor violet(double alpha)
{
    return fromDisplayP3(0.659, 0.333, 0.969, alpha);
}
const QColor& ringLight()
{
    static const QColor color = fromDisplayP3(0.753, 0.518, 0.988);
    return color;
}

QLinearGradient ringGradient(QPointF from, QPointF to)
{
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, ringLight());
    gradient.setColorAt(1, violet(1.0));
    return gradient;
}

// A soft glow of the shape in one colour, as a drop shadow with no offset: the shape's
// silhouette blurred with a deviation of half the blur length.
void drawGlow(QPainter& painter, QSize size, const QPainterPath& shape, const QColor& color, double blur)
{
    // As large as the whole canvas, so the blur can spread past the shape and the result is drawn
    // back at the origin without an offset.
    QImage silhouette(size, QImage::Format_ARGB32_Premultiplied);
    silhouette.fill(Qt::transparent);
    {
        // The inner block ends this painter before the silhouette is handed to the blur.
        QPainter mask(&silhouette);
        mask.setRenderHint(QPainter::Antialiasing);
        // The colour's alpha goes into the silhouette, so it sets the strength of the glow.
        mask.fillPath(shape, color);
    }
    painter.drawImage(0, 0, Blur::gaussian(Image(silhouette), blur / 2, Blur::Edges::transparent).qimage());
}

void drawIcon(QPainter& painter, double w)
{
    const QPointF centre(w / 2, w / 2);

    // Background tile: a rounded square with a dark diagonal gradient, a violet glow a
    // little above the centre and a faint sheen from the top-left corner.
    painter.save();
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, w, w), 0.2237 * w, 0.2237 * w);
    // The clip rounds off all three fills below; restore() drops it before the ring is drawn.
    painter.setClipPath(tile);
    QLinearGradient base(QPointF(0, 0), QPointF(w, w));
    base.setColorAt(0, tileTop());
    base.setColorAt(1, tileBottom());
    painter.fillRect(QRectF(0, 0, w, w), base);
    // y grows downwards, so subtracting moves the glow up: at w = 1000 its middle is at (500, 440)
    // and it fades out 620 pixels from there.
    QRadialGradient glow(centre - QPointF(0, 0.06 * w), 0.62 * w);
    glow.setColorAt(0, violet(0.22));
    glow.setColorAt(1, violet(0.0));
    painter.fillRect(QRectF(0, 0, w, w), glow);
    // The gradient ends at the centre and its last stop carries on beyond, so the lower right half
    // gets no sheen.
    QLinearGradient sheen(QPointF(0, 0), centre);
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.06f));
    sheen.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter.fillRect(QRectF(0, 0, w, w), sheen);
    painter.restore();

    const QSize pixels(static_cast<int>(w), static_cast<int>(w));

    // Ring: between the circle inscribed in a 0.6 w square and the one inset by 0.072 w.
    const QRectF ringSquare(centre.x() - 0.3 * w, centre.y() - 0.3 * w, 0.6 * w, 0.6 * w);
    // With w = 1000 the outer radius is 300 and the inner one 228. A point in the hole lies inside
    // both ellipses, an even count, so the odd-even rule leaves it unfilled.
    QPainterPath ring;
    ring.addEllipse(ringSquare);
    ring.addEllipse(ringSquare.adjusted(0.072 * w, 0.072 * w, -0.072 * w, -0.072 * w));
    ring.setFillRule(Qt::OddEvenFill);
    // The glow has to come before the fill, which would otherwise be tinted by it.
    drawGlow(painter, pixels, ring, violet(0.7), 0.05 * w);
    painter.fillPath(ring, ringGradient(ringSquare.topLeft(), ringSquare.bottomRight()));

    // Centre dot, its gradient running from top to bottom.
    const double dotRadius = 0.125 * w;
    QPainterPath dot;
    dot.addEllipse(centre, dotRadius, dotRadius);
    drawGlow(painter, pixels, dot, violet(0.6), 0.03 * w);
    // Both end points share the same x, which makes the gradient vertical.
    painter.fillPath(dot, ringGradient(centre - QPointF(dotRadius, dotRadius), centre + QPointF(-dotRadius, dotRadius)));
}

// The folder must exist already. A null image is caught first, so that a drawing failure is not
// reported as a failed write.
Result<fs::path, GenerationError> writeVariant(const QImage& image, const Variant& variant, const fs::path& folder)
{
    const fs::path file = folder / variant.filename;
    if (image.isNull())
        return fail(GenerationError{GenerationError::Code::renderFailed, std::string(variant.filename)});
    QImageWriter writer(QString::fromStdString(file.string()), "png");
    if (!writer.write(image))
        return fail(GenerationError{GenerationError::Code::writeFailed, std::string(variant.filename)});
    return file;
}

} // namespace

std::string GenerationError::message() const
{
    switch (code) {
    case Code::renderFailed: return "Failed to render icon variant: " + fileName;
    case Code::writeFailed: return "Failed to write icon PNG: " + fileName;
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::string message(const AllSizesError& error)
{
    if (const auto* generation = std::get_if<GenerationError>(&error))
        return generation->message();
    return std::get<std::error_code>(error).message();
}

QImage renderImage(int pixelSize)
{
    // A zero or negative edge gives the same null image as a failed allocation, so callers have
    // one case to check.
    if (pixelSize <= 0)
        return {};
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // A new QImage has undefined pixels, and the drawing leaves the corners outside the tile
    // untouched.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    drawIcon(painter, pixelSize);
    return image;
}

Result<fs::path, GenerationError> render(const Variant& variant, const fs::path& folder)
{
    // Drawn afresh at the variant's own pixel size, not scaled from another: 16 points at scale 2
    // and 32 points at scale 1 both draw 32 pixels.
    return writeVariant(renderImage(variant.pixelSize()), variant, folder);
}

Result<std::vector<fs::path>, AllSizesError> renderAllSizes(const fs::path& folder)
{
    std::error_code error;
    // With an error_code this reports failure without throwing, and a folder that already exists
    // is no error.
    fs::create_directories(folder, error);
    if (error)
        return fail(AllSizesError{error});
    std::vector<fs::path> files;
    for (const Variant& variant : variants) {
        Result<fs::path, GenerationError> file = render(variant, folder);
        if (!file)
            return fail(AllSizesError{file.error()});
        files.push_back(*file);
    }
    return files;
}

} // namespace AppIconGenerator
