/*
 * Pins down the tables and rules that turn an export choice into concrete settings: preset sizes
 * and rates, the names scripts may use, container and file name, and the writer settings built
 * from them. The tests are mostly tables of inputs and expected values, so a new preset or codec
 * needs rows in several of them. Nothing is encoded or written to disk. The last test fixes the
 * wording of the exporter's errors.
 */
#include "Export/ExportConfiguration.h"
#include "Playback/ExporterError.h"

#include <gtest/gtest.h>

namespace {

using Config = ExportConfiguration;
using Preset = ExportConfiguration::Preset;

// The path ends in .mp4 even for QuickTime cases, so those pass only if the container field, not
// the file extension, decides the writer's container.
Config config(Config::Container container, Config::Codec codec, Preset preset)
{
    return Config{"/tmp/out.mp4", container, codec, false, preset};
}

}   // namespace

TEST(ExportConfiguration, PresetsGiveTheirSizeRateAndBitRate)
{
    // For a custom preset the expected columns repeat its arguments in order: width, height, frame
    // rate, bit rate. Negative and zero values come back unchanged, so code using a custom preset
    // cannot count on a sane range.
    struct Case {
        const char* name;
        Preset preset;
        double width, height;
        std::int64_t frameRate, bitRate;
    };
    const Case cases[] = {
        {"web1080", Preset::web1080(), 1920, 1080, 60, 12'000'000},
        {"web4K", Preset::web4K(), 3840, 2160, 60, 48'000'000},
        {"socialSquare", Preset::socialSquare(), 1080, 1080, 60, 8'000'000},
        {"socialVertical", Preset::socialVertical(), 1080, 1920, 60, 8'000'000},
        {"gif", Preset::gif(), 800, 600, 24, 0},
        {"custom passes through unclamped", Preset::custom(-5, 7, 0, -1), -5, 7, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.preset.size(), QSizeF(c.width, c.height));
        EXPECT_EQ(c.preset.frameRate(), c.frameRate);
        EXPECT_EQ(c.preset.bitRate(), c.bitRate);
    }
}

// The names scripts use: every case by its own name, the aliases exactly as written.
TEST(ExportConfiguration, PresetsAndCodecsByName)
{
    // Matching is case-sensitive with a few listed exceptions: "4K" and "4k" both work, but
    // "Square" does not. "custom" finds nothing, as a name alone carries none of its four values.
    const std::pair<const char*, std::optional<Preset>> presets[] = {
        {"web1080", Preset::web1080()},     {"web4K", Preset::web4K()},   {"4K", Preset::web4K()},
        {"4k", Preset::web4K()},            {"socialSquare", Preset::socialSquare()},
        {"square", Preset::socialSquare()}, {"socialVertical", Preset::socialVertical()},
        {"vertical", Preset::socialVertical()}, {"gif", Preset::gif()}, {"GIF", Preset::gif()},
        {"Square", std::nullopt},           {"custom", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [name, preset] : presets)
        EXPECT_EQ(Preset::named(name), preset) << name;
    // Each listed preset must survive the trip to its name and back. A custom preset could not be
    // in this list, since its name does not lead back to it.
    for (const Preset& preset : Preset::all())
        EXPECT_EQ(Preset::named(preset.name()), preset) << preset.name();
    EXPECT_EQ(Preset::custom(1, 2, 3, 4).name(), "custom");

    // Here too an alias covers just its exact spelling: "h265" and "HEVC" give hevc, while "H265"
    // gives nothing.
    const std::pair<const char*, std::optional<Config::Codec>> codecs[] = {
        {"h264", Config::Codec::h264},     {"hevc", Config::Codec::hevc},     {"HEVC", Config::Codec::hevc},
        {"h265", Config::Codec::hevc},     {"prores", Config::Codec::prores}, {"ProRes", Config::Codec::prores},
        {"H265", std::nullopt},            {"H.264", std::nullopt},
    };
    for (const auto& [name, codec] : codecs)
        EXPECT_EQ(Config::codecNamed(name), codec) << name;
}

TEST(ExportConfiguration, ContainerExtensionAndFileNameFollowPresetAndCodec)
{
    struct Case {
        Preset preset;
        Config::Codec codec;
        Config::Container container;
        const char* fileName;
    };
    // The gif preset outranks the codec: paired with ProRes it still gives a gif, whereas the
    // square preset with ProRes moves to QuickTime.
    const Case cases[] = {
        {Preset::web1080(), Config::Codec::h264, Config::Container::mp4, "Demo.mp4"},
        {Preset::web4K(), Config::Codec::hevc, Config::Container::mp4, "Demo.mp4"},
        {Preset::socialSquare(), Config::Codec::prores, Config::Container::mov, "Demo.mov"},
        {Preset::gif(), Config::Codec::prores, Config::Container::gif, "Demo.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(Config::containerFor(c.preset, c.codec), c.container);
        EXPECT_EQ(Config::proposedFileName("Demo", c.container), c.fileName);
    }
    // ProRes is refused by MP4 only; a gif container accepts the choice, which agrees with the gif
    // row above.
    EXPECT_FALSE(Config::carries(Config::Container::mp4, Config::Codec::prores));
    EXPECT_TRUE(Config::carries(Config::Container::mov, Config::Codec::prores));
    EXPECT_TRUE(Config::carries(Config::Container::gif, Config::Codec::prores));
    // A slash in the project name becomes a dash, so the proposal stays a single file name instead
    // of pointing into a folder Q1.
    EXPECT_EQ(Config::proposedFileName("Q1/Q2", Config::Container::mp4), "Q1-Q2.mp4");
    // The suffix goes in before the extension, exactly as given, including a leading space.
    EXPECT_EQ(Config::proposedFileName("Demo", Config::Container::mp4, "-export"), "Demo-export.mp4");
    EXPECT_EQ(Config::proposedFileName("Demo", Config::Container::mov, " 2"), "Demo 2.mov");
}

TEST(ExportConfiguration, VideoSettingsFollowThePresetCodecAndContainer)
{
    struct Case {
        const char* name;
        Config config;
        MovieVideoCodec codec;
        MovieContainer container;
        int width, height, rate;
        std::int64_t bitRate;
    };
    // A bit rate of 0 arises in two ways: ProRes drops the preset's own 8'000'000, while the gif
    // preset has none to pass on and leaves the quality to the encoder's default.
    const Case cases[] = {
        {"web1080 H.264 MP4", config(Config::Container::mp4, Config::Codec::h264, Preset::web1080()),
         MovieVideoCodec::h264, MovieContainer::mpeg4, 1920, 1080, 60, 12'000'000},
        {"web4K HEVC MOV", config(Config::Container::mov, Config::Codec::hevc, Preset::web4K()), MovieVideoCodec::hevc,
         MovieContainer::quickTime, 3840, 2160, 60, 48'000'000},
        {"ProRes has no bit rate", config(Config::Container::mov, Config::Codec::prores, Preset::socialSquare()),
         MovieVideoCodec::proRes422, MovieContainer::quickTime, 1080, 1080, 60, 0},
        {"gif preset in a movie: default quality", config(Config::Container::mp4, Config::Codec::hevc, Preset::gif()),
         MovieVideoCodec::hevc, MovieContainer::mpeg4, 800, 600, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MovieWriterSettings settings = makeVideoSettings(c.config);
        EXPECT_EQ(settings.videoCodec, c.codec);
        EXPECT_EQ(settings.container, c.container);
        EXPECT_EQ(settings.width, c.width);
        EXPECT_EQ(settings.height, c.height);
        EXPECT_EQ(settings.framesPerSecond, c.rate);
        // The key frame interval is counted in frames, so making it equal to the frame rate gives
        // one key frame per second: every 60 frames at 60 fps, every 24 at 24.
        EXPECT_EQ(settings.keyFrameInterval, c.rate);
        EXPECT_EQ(settings.videoBitRate, c.bitRate);
        // An export must not drop frames to keep pace with a clock, as a live recording may.
        EXPECT_FALSE(settings.realTime);
    }
}

TEST(ExporterError, MessagesAreTheUsersTexts)
{
    // Reader and writer failures put a prefix before the detail, while a platform error shows its
    // text unchanged. Changing a message means changing its row here.
    const std::pair<ExporterError, const char*> cases[] = {
        {ExporterError::readerFailed("bad header"), "Reader failed: bad header"},
        {ExporterError::writerFailed("disk full"), "Writer failed: disk full"},
        {ExporterError::noClips(), "Project has no clips to export."},
        {ExporterError::noSource(), "Could not find the source video for export."},
        {ExporterError::cancelled(), "Export cancelled."},
        {ExporterError::platform("Permission denied"), "Permission denied"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(error.message(), text);
}
