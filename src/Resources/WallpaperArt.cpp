#include "Resources/WallpaperArt.h"

#include "Platform/Image/DisplayP3.h"
#include "UI/Design/BrandPalette.h"

#include <QImageWriter>
#include <QPainter>
#include <QRadialGradient>
#include <QtConcurrent>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace WallpaperArt {
namespace {

using namespace BrandPalette;

constexpr std::array kAurora{
    Glow{0.22, 0.72, 0.55, 0.16, -18, &primary, 0.55},
    Glow{0.55, 0.48, 0.5, 0.12, -24, &accent, 0.35},
    Glow{0.82, 0.3, 0.38, 0.14, -20, &trackVideo, 0.4},
    Glow{0.5, 1.05, 0.7, 0.3, 0, &primaryHigh, 0.35},
};
constexpr std::array kNebula{
    Glow{0.3, 0.35, 0.32, 0.26, 20, &primary, 0.5},
    Glow{0.68, 0.62, 0.36, 0.24, -15, &accent, 0.38},
    Glow{0.85, 0.2, 0.22, 0.18, 0, &trackMusic, 0.4},
    Glow{0.12, 0.85, 0.25, 0.2, 0, &trackVideo, 0.3},
    Glow{0.5, 0.5, 0.12, 0.1, 0, &primaryHigh, 0.3},
};
constexpr std::array kDusk{
    Glow{0.5, 1.1, 0.9, 0.42, 0, &accent, 0.5},
    Glow{0.62, 0.86, 0.16, 0.16, 0, &warning, 0.55},
    Glow{0.3, 0.95, 0.45, 0.2, 0, &destructive, 0.35},
    Glow{0.8, 0.15, 0.5, 0.25, 10, &primary, 0.3},
};
constexpr std::array kLagoon{
    Glow{0.2, 0.8, 0.45, 0.3, 15, &trackAudio, 0.4},
    Glow{0.75, 0.25, 0.45, 0.28, -10, &trackVideo, 0.5},
    Glow{0.5, 0.55, 0.3, 0.12, -8, &primary, 0.25},
};
constexpr std::array kEmber{
    Glow{0.15, 1.0, 0.5, 0.35, 0, &destructive, 0.55},
    Glow{0.55, 0.95, 0.45, 0.25, 0, &trackOverlay, 0.45},
    Glow{0.9, 0.8, 0.3, 0.3, 0, &warning, 0.3},
    Glow{0.4, 0.15, 0.5, 0.2, 0, &primaryHigh, 0.25},
};
constexpr std::array kPrism{
    Glow{0.5, 0.5, 0.75, 0.07, -28, &primary, 0.55},
    Glow{0.42, 0.62, 0.7, 0.05, -28, &accent, 0.4},
    Glow{0.6, 0.36, 0.6, 0.04, -28, &trackVideo, 0.35},
    Glow{0.15, 0.15, 0.3, 0.25, 0, &primaryHigh, 0.2},
};

const std::array<Design, 6> kDesigns{{
    {"Aurora.jpg", &background, &surface, kAurora},
    {"Dusk.jpg", &background, &surfaceHigh, kDusk},
    {"Ember.jpg", &background, &surface, kEmber},
    {"Lagoon.jpg", &surface, &background, kLagoon},
    {"Nebula.jpg", &background, &background, kNebula},
    {"Prism.jpg", &surface, &background, kPrism},
}};

QColor colorOf(const P3Color& color, double alpha = 1.0)
{
    return fromDisplayP3(color.red, color.green, color.blue, alpha);
}

void drawGlow(QPainter& painter, QSizeF size, const Glow& glow)
{
    painter.save();
    painter.translate(glow.x * size.width(), glow.y * size.height());
    painter.rotate(glow.angle);
    painter.scale(glow.rx * size.width(), glow.ry * size.width());
    // A Gaussian-like falloff, e^(-3 r^2), in a few stops.
    QRadialGradient falloff(QPointF(0, 0), 1);
    for (const double r : {0.0, 0.25, 0.5, 0.75, 1.0})
        falloff.setColorAt(r, colorOf(*glow.color, glow.alpha * (std::exp(-3 * r * r) - std::exp(-3.0) * r)));
    painter.fillRect(QRectF(-1, -1, 2, 2), falloff);
    painter.restore();
}

// Enlarges the 16-bit picture bilinearly to `size` and takes it to 8 bits with a random
// offset under one step, so that the slow dark gradients turn into fine noise instead of
// visible bands.
QImage enlargedAndDithered(const QImage& deep, QSize size, std::uint32_t seed)
{
    QImage out(size, QImage::Format_RGB32);
    if (out.isNull())
        return {};
    struct Tap {
        int first, second;
        float weight;  // of the second
    };
    const auto taps = [](int outLength, int inLength) {
        std::vector<Tap> result(static_cast<std::size_t>(outLength));
        const double scale = double(inLength) / outLength;
        for (int i = 0; i < outLength; ++i) {
            const double at = std::clamp((i + 0.5) * scale - 0.5, 0.0, inLength - 1.0);
            const int first = static_cast<int>(at);
            result[static_cast<std::size_t>(i)] = {first, std::min(first + 1, inLength - 1), static_cast<float>(at - first)};
        }
        return result;
    };
    const std::vector<Tap> columns = taps(size.width(), deep.width());
    const std::vector<Tap> rows = taps(size.height(), deep.height());

    std::uint32_t state = seed | 1u;
    const auto noise = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
    };
    // One source row at a time, blended vertically, then each output pixel blended
    // horizontally within it.
    std::vector<float> blended(static_cast<std::size_t>(deep.width()) * 3);
    for (int y = 0; y < size.height(); ++y) {
        const Tap& row = rows[static_cast<std::size_t>(y)];
        const auto* upper = reinterpret_cast<const std::uint16_t*>(deep.constScanLine(row.first));
        const auto* lower = reinterpret_cast<const std::uint16_t*>(deep.constScanLine(row.second));
        for (int x = 0; x < deep.width(); ++x) {
            for (int c = 0; c < 3; ++c) {  // RGBA64: red, green, blue, alpha in memory
                const float top = upper[4 * x + c];
                blended[static_cast<std::size_t>(3 * x + c)] = (top + (lower[4 * x + c] - top) * row.weight) / 257.0f;
            }
        }
        auto* target = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const Tap& column = columns[static_cast<std::size_t>(x)];
            const float* left = &blended[static_cast<std::size_t>(3 * column.first)];
            const float* right = &blended[static_cast<std::size_t>(3 * column.second)];
            std::uint32_t pixel = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const float value = left[c] + (right[c] - left[c]) * column.weight + noise();
                pixel |= static_cast<std::uint32_t>(std::min(255.0f, value)) << (16 - 8 * c);
            }
            target[x] = pixel;
        }
    }
    return out;
}

} // namespace

std::span<const Design> designs()
{
    return kDesigns;
}

QImage render(const Design& design, QSize size)
{
    // Everything drawn is smooth: drawn at a quarter of the size, then enlarged.
    const QSize painted((size.width() + 3) / 4, (size.height() + 3) / 4);
    QImage deep(painted, QImage::Format_RGBA64_Premultiplied);
    if (deep.isNull())
        return {};
    {
        QPainter painter(&deep);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient base(QPointF(0, 0), QPointF(0, painted.height()));
        base.setColorAt(0, colorOf(*design.top));
        base.setColorAt(1, colorOf(*design.bottom));
        painter.fillRect(deep.rect(), base);
        painter.setCompositionMode(QPainter::CompositionMode_Screen);
        for (const Glow& glow : design.glows)
            drawGlow(painter, QSizeF(painted), glow);
    }
    return enlargedAndDithered(deep, size, static_cast<std::uint32_t>(std::hash<std::string_view>{}(design.fileName)));
}

Result<void, std::string> writeAll(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return fail(fmt::format("Could not make {}: {}", folder.string(), error.message()));
    const QList<std::optional<std::string>> failures = QtConcurrent::blockingMapped(
        QList<Design>(kDesigns.begin(), kDesigns.end()), [&folder](const Design& design) -> std::optional<std::string> {
            const fs::path file = folder / design.fileName;
            QImageWriter writer(QString::fromStdString(file.string()), "jpeg");
            writer.setQuality(92);
            if (!writer.write(render(design, shippedSize)))
                return fmt::format("Could not write {}: {}", file.string(), writer.errorString().toStdString());
            return std::nullopt;
        });
    for (const std::optional<std::string>& failure : failures) {
        if (failure)
            return fail(*failure);
    }
    return {};
}

} // namespace WallpaperArt
