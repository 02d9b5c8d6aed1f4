#include "Thumbnails/BundlePreview.h"

#include "Document/BundleFiles.h"
#include "Document/BundleThumbnails.h"
#include "Document/Project.h"
#include "Support/RegularFile.h"
#include "Thumbnails/SourceMediaStore.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

constexpr int kJpegQuality = 85;
constexpr double kGradientAngleDegrees = -65;
constexpr int kNamePixelSize = 28;

QImage drawCard(const std::string& name)
{
    // Fonts need the GUI application's font database; without one there is no card.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    QImage card(kPreviewCardWidth, kPreviewCardHeight, QImage::Format_RGB32);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // -65 degrees counter-clockwise from the horizontal, with y growing downward: the
    // gradient runs from the upper left to the lower right, just covering the card.
    const double angle = -kGradientAngleDegrees * std::numbers::pi / 180;
    const QPointF direction(std::cos(angle), std::sin(angle));
    const QPointF centre(kPreviewCardWidth / 2.0, kPreviewCardHeight / 2.0);
    const double halfLength = std::abs(centre.x() * direction.x()) + std::abs(centre.y() * direction.y());
    QLinearGradient gradient(centre - direction * halfLength, centre + direction * halfLength);
    gradient.setColorAt(0, QColor::fromRgbF(0.45f, 0.2f, 0.78f));
    gradient.setColorAt(1, QColor::fromRgbF(0.1f, 0.05f, 0.2f));
    painter.fillRect(card.rect(), gradient);

    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setPixelSize(kNamePixelSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QString text = QString::fromStdString(name);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.height();
    const QRectF box((kPreviewCardWidth - width) / 2, (kPreviewCardHeight - height) / 2, width, height);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    return card;
}

} // namespace

QImage renderPreviewImage(const Project& project, const std::filesystem::path& thumbnailDirectory)
{
    if (!project.timeline.clips.empty()) {
        const Clip& firstClip = project.timeline.clips.front();
        // The timeline keeps the filmstrip of the clip's movie; a bundle of an earlier
        // version may still hold a folder of frames of the clip's own.
        const std::filesystem::path bundle = thumbnailDirectory.parent_path();
        if (const auto movie = SourceMediaStore::stampOf(bundle, firstClip.sourceVideoPath))
            if (std::optional<QImage> frame = SourceMediaStore::readFirstFrame(bundle, *movie))
                return *frame;
        if (const auto frame = firstAvailableThumbnail(filmstripFolder(thumbnailDirectory, firstClip.id))) {
            // Read through the non-blocking reader: a FIFO named like a frame must not hang a save.
            if (const auto bytes = readRegularFile(*frame, kMaxProjectFileBytes)) {
                const QImage picture = QImage::fromData(reinterpret_cast<const uchar*>(bytes->data()),
                                                        static_cast<int>(bytes->size()));
                if (!picture.isNull())
                    return picture;
            }
        }
    }
    return drawCard(project.name);
}

QByteArray encodePreviewJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "JPG", kJpegQuality))
        return {};
    return bytes;
}

QByteArray drawBundlePreview(const Project& project, const std::filesystem::path& thumbnailDirectory)
{
    return encodePreviewJpeg(renderPreviewImage(project, thumbnailDirectory));
}
