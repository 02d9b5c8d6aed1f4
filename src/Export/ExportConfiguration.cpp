#include "Export/ExportConfiguration.h"

#include <algorithm>
#include <cmath>

#include <type_traits>

namespace {

struct PresetValues {
    std::int64_t width, height, frameRate, bitRate;
};

PresetValues valuesOf(const ExportConfiguration::Preset& preset)
{
    using P = ExportConfiguration::Preset;
    return std::visit(
        [](const auto& c) -> PresetValues {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, P::Custom>)
                return {c.width, c.height, c.frameRate, c.bitRate};
            else if constexpr (std::is_same_v<T, P::Web1080>)
                return {1920, 1080, 60, 12'000'000};
            else if constexpr (std::is_same_v<T, P::Web4K>)
                return {3840, 2160, 60, 48'000'000};
            else if constexpr (std::is_same_v<T, P::SocialSquare>)
                return {1080, 1080, 60, 8'000'000};
            else if constexpr (std::is_same_v<T, P::SocialVertical>)
                return {1080, 1920, 60, 8'000'000};
            else
                return {800, 600, 24, 0};
        },
        preset.value);
}

MovieVideoCodec movieCodec(ExportConfiguration::Codec codec)
{
    switch (codec) {
    case ExportConfiguration::Codec::hevc:
        return MovieVideoCodec::hevc;
    case ExportConfiguration::Codec::prores:
        return MovieVideoCodec::proRes422;
    case ExportConfiguration::Codec::h264:
        break;
    }
    return MovieVideoCodec::h264;
}

}   // namespace

QSizeF ExportConfiguration::Preset::size() const
{
    const PresetValues v = valuesOf(*this);
    return {static_cast<double>(v.width), static_cast<double>(v.height)};
}

std::int64_t ExportConfiguration::Preset::frameRate() const { return valuesOf(*this).frameRate; }

std::int64_t ExportConfiguration::Preset::bitRate() const { return valuesOf(*this).bitRate; }

ExportConfiguration::Preset presetForCanvas(QSizeF canvas, std::int64_t frameRate)
{
    using Preset = ExportConfiguration::Preset;
    const double width = std::round(canvas.width());
    const double height = std::round(canvas.height());
    if (!(width >= 1 && height >= 1 && width <= 16384 && height <= 16384))
        return Preset::web1080();
    for (const Preset& named : {Preset::web1080(), Preset::web4K(), Preset::socialSquare(), Preset::socialVertical()}) {
        if (named.size() == QSizeF(width, height))
            return named;
    }
    const Preset web = Preset::web1080();
    const double perPixel = static_cast<double>(web.bitRate()) / (web.size().width() * web.size().height());
    const auto bitRate = static_cast<std::int64_t>(std::llround(std::max(perPixel * width * height, 1e6)));
    const std::int64_t rate = frameRate > 0 && frameRate <= 240 ? frameRate : web.frameRate();
    return Preset::custom(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height), rate, bitRate);
}

MovieWriterSettings makeVideoSettings(const ExportConfiguration& config)
{
    const PresetValues v = valuesOf(config.preset);
    MovieWriterSettings settings;
    settings.width = static_cast<int>(v.width);
    settings.height = static_cast<int>(v.height);
    settings.framesPerSecond = static_cast<int>(v.frameRate);
    settings.keyFrameInterval = static_cast<int>(v.frameRate);
    settings.videoCodec = movieCodec(config.codec);
    settings.videoBitRate = config.codec == ExportConfiguration::Codec::prores ? 0 : v.bitRate;
    settings.container =
        config.container == ExportConfiguration::Container::mov ? MovieContainer::quickTime : MovieContainer::mpeg4;
    settings.realTime = false;
    return settings;
}
