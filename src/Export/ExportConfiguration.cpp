/*
 * Holds the fixed tables and rules behind an export's settings: preset numbers, names and aliases,
 * which container takes which codec, and the proposed file name. The numbers of a preset come from
 * valuesOf, which its size, frame rate and bit rate getters and makeVideoSettings share.
 * presetForCanvas works the other way, from a canvas size to a preset. The functions keep no
 * state, and unknown names give an empty optional, not an error.
 */
#include "Export/ExportConfiguration.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <type_traits>

namespace {

struct PresetValues {
    std::int64_t width, height, frameRate, bitRate;
};

// Picks the branch by the type the variant holds. The last branch serves the GIF preset, so a case
// added to the variant needs a branch of its own or it takes the GIF's values.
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
    // The switch has no default, so a compiler can warn about a codec added later; H.264 leaves by
    // the break and shares the final return.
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

std::string_view ExportConfiguration::Preset::name() const
{
    // Indexed by the variant's position, so the names must stay in the order in which Case lists
    // its types.
    static constexpr std::array<std::string_view, std::variant_size_v<Case>> names{
        "custom", "web1080", "web4K", "socialSquare", "socialVertical", "gif"};
    return names[value.index()];
}

std::array<ExportConfiguration::Preset, 5> ExportConfiguration::Preset::all()
{
    return {web1080(), web4K(), socialSquare(), socialVertical(), gif()};
}

std::optional<ExportConfiguration::Preset> ExportConfiguration::Preset::named(std::string_view name)
{
    static constexpr std::pair<std::string_view, std::string_view> aliases[] = {
        {"4K", "web4K"}, {"4k", "web4K"}, {"square", "socialSquare"}, {"vertical", "socialVertical"}, {"GIF", "gif"}};
    // An alias is first rewritten to the preset's own name, so "4K" is looked up as "web4K".
    // "custom" finds nothing because all() leaves that case out.
    for (const auto& [alias, canonical] : aliases) {
        if (alias == name)
            name = canonical;
    }
    for (const Preset& preset : all()) {
        if (preset.name() == name)
            return preset;
    }
    return std::nullopt;
}

std::string_view ExportConfiguration::displayName(Container container)
{
    switch (container) {
    case Container::mp4: return "MP4";
    case Container::mov: return "MOV";
    case Container::gif: break;
    }
    return "GIF";
}

std::string_view ExportConfiguration::displayName(Codec codec)
{
    switch (codec) {
    case Codec::h264: return "H.264";
    case Codec::hevc: return "HEVC (H.265)";
    case Codec::prores: break;
    }
    return "ProRes 422";
}

std::optional<ExportConfiguration::Codec> ExportConfiguration::codecNamed(std::string_view name)
{
    static constexpr std::pair<std::string_view, Codec> names[] = {
        {"h264", Codec::h264}, {"hevc", Codec::hevc},     {"HEVC", Codec::hevc},
        {"h265", Codec::hevc}, {"prores", Codec::prores}, {"ProRes", Codec::prores}};
    for (const auto& [known, codec] : names) {
        if (known == name)
            return codec;
    }
    return std::nullopt;
}

// ProRes in MP4 is the one pair refused; containerFor relies on this to send ProRes to MOV and the
// other codecs to MP4.
bool ExportConfiguration::carries(Container container, Codec codec)
{
    return !(container == Container::mp4 && codec == Codec::prores);
}

ExportConfiguration::Container ExportConfiguration::containerFor(Codec codec)
{
    return carries(Container::mp4, codec) ? Container::mp4 : Container::mov;
}

// The preset is tested first, so the GIF preset gives a GIF whatever the codec.
ExportConfiguration::Container ExportConfiguration::containerFor(const Preset& preset, Codec codec)
{
    return preset == Preset::gif() ? Container::gif : containerFor(codec);
}

std::string_view ExportConfiguration::fileExtension(Container container)
{
    switch (container) {
    case Container::mp4: return "mp4";
    case Container::mov: return "mov";
    case Container::gif: break;
    }
    return "gif";
}

// The name is taken by value and edited in place: "A/B" with the tag " 2" and MOV becomes "A-B
// 2.mov". Only the project name has its slashes replaced, not the tag.
std::string ExportConfiguration::proposedFileName(std::string projectName, Container container, std::string_view tag)
{
    std::replace(projectName.begin(), projectName.end(), '/', '-');
    return projectName.append(tag).append(".").append(fileExtension(container));
}

ExportConfiguration::Preset presetForCanvas(QSizeF canvas, std::int64_t frameRate)
{
    using Preset = ExportConfiguration::Preset;
    const double width = std::round(canvas.width());
    const double height = std::round(canvas.height());
    // Written as a negation so that a NaN size, which fails every comparison, also gives web1080.
    // The sides are rounded before this, so a width of 0.4 counts as 0 and is turned away.
    if (!(width >= 1 && height >= 1 && width <= 16384 && height <= 16384))
        return Preset::web1080();
    // A match on size returns the named preset with its own 60 fps; the project's frame rate
    // counts only for a custom preset.
    for (const Preset& named : Preset::all()) {
        if (named != Preset::gif() && named.size() == QSizeF(width, height))
            return named;
    }
    const Preset web = Preset::web1080();
    // web1080 spends about 5.79 bits per second on each pixel of its frame. A 2560x1440 canvas
    // therefore gets 21,333,333 bit/s, while 100x100 would get about 57,870 and is raised to the
    // floor of 1,000,000.
    const double perPixel = static_cast<double>(web.bitRate()) / (web.size().width() * web.size().height());
    const auto bitRate = static_cast<std::int64_t>(std::llround(std::max(perPixel * width * height, 1e6)));
    // Rates outside 1 to 240 fall back to web1080's 60.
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
    // ProRes gets 0 here, whatever rate the preset holds.
    settings.videoBitRate = config.codec == ExportConfiguration::Codec::prores ? 0 : v.bitRate;
    // A GIF container also ends up as MPEG-4 here, since only MOV is told apart.
    settings.container =
        config.container == ExportConfiguration::Container::mov ? MovieContainer::quickTime : MovieContainer::mpeg4;
    settings.realTime = false;
    return settings;
}
