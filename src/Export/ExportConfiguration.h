#pragma once

#include "Platform/Media/MovieWriter.h"

#include <QSizeF>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// One export: where the file goes, its container and codec, whether it carries audio,
// and the preset that fixes pixel size, frame rate and bit rate. Lives only in memory.
struct ExportConfiguration {
    enum class Container { mp4, mov, gif };
    enum class Codec { h264, hevc, prores };

    // Named presets and a custom one. A bit rate of 0 on a movie container (the gif
    // preset written as MP4 or MOV) asks the encoder for its default quality instead of
    // a target rate; ProRes ignores the bit rate altogether.
    struct Preset {
        struct Custom {
            std::int64_t width, height, frameRate, bitRate;   // pixels, pixels, frames and bits per second
            bool operator==(const Custom&) const = default;
        };
        struct Web1080 {
            bool operator==(const Web1080&) const = default;
        };
        struct Web4K {
            bool operator==(const Web4K&) const = default;
        };
        struct SocialSquare {
            bool operator==(const SocialSquare&) const = default;
        };
        struct SocialVertical {
            bool operator==(const SocialVertical&) const = default;
        };
        struct Gif {
            bool operator==(const Gif&) const = default;
        };
        using Case = std::variant<Custom, Web1080, Web4K, SocialSquare, SocialVertical, Gif>;
        Case value;

        static Preset custom(std::int64_t width, std::int64_t height, std::int64_t frameRate, std::int64_t bitRate)
        {
            return {Custom{width, height, frameRate, bitRate}};
        }
        static Preset web1080() { return {Web1080{}}; }
        static Preset web4K() { return {Web4K{}}; }
        static Preset socialSquare() { return {SocialSquare{}}; }
        static Preset socialVertical() { return {SocialVertical{}}; }
        static Preset gif() { return {Gif{}}; }

        // web1080 1920x1080, web4K 3840x2160, socialSquare 1080x1080, socialVertical
        // 1080x1920, all at 60 fps and 12, 48, 8, 8 Mbit/s; gif 800x600 at 24 fps, 0 bit/s.
        // A custom preset's values pass through unchanged, unclamped.
        QSizeF size() const;
        std::int64_t frameRate() const;
        std::int64_t bitRate() const;

        // The case's name ("web1080", "web4K", "socialSquare", "socialVertical", "gif",
        // "custom"): what scripts and the agent say, and the tail of its label's key
        // ("export.preset.web1080").
        std::string_view name() const;
        // A named preset by its name or a script's alias ("4K", "4k", "square", "vertical",
        // "GIF"); exact, case-sensitive. "custom" and anything else give none.
        static std::optional<Preset> named(std::string_view name);
        // The five named presets in the order they are offered.
        static std::array<Preset, 5> all();

        bool operator==(const Preset&) const = default;
    };

    static constexpr std::array<Container, 3> containers{Container::mp4, Container::mov, Container::gif};
    static constexpr std::array<Codec, 3> codecs{Codec::h264, Codec::hevc, Codec::prores};

    // "MP4", "MOV", "GIF"; "H.264", "HEVC (H.265)", "ProRes 422".
    static std::string_view displayName(Container container);
    static std::string_view displayName(Codec codec);
    // A codec by its name or a script's alias ("hevc", "HEVC", "h265"; "prores", "ProRes";
    // "h264"); exact, case-sensitive; anything else gives none.
    static std::optional<Codec> codecNamed(std::string_view name);

    // Whether the container can hold the codec: the movie writer cannot put ProRes in an
    // MPEG-4 file. A GIF ignores the codec.
    static bool carries(Container container, Codec codec);
    // The movie container for a codec: MPEG-4 unless the codec needs QuickTime.
    static Container containerFor(Codec codec);
    // The container an export of that preset and codec goes in: the GIF preset makes a
    // GIF, anything else a movie.
    static Container containerFor(const Preset& preset, Codec codec);
    // "mp4", "mov", "gif".
    static std::string_view fileExtension(Container container);
    // The file name an export of a project is proposed under: the project's name with each
    // "/" made "-" (it would reach into another folder), `tag`, and the container's
    // extension: "Demo.mp4", or with the tag " 2", "Demo 2.mp4".
    static std::string proposedFileName(std::string projectName, Container container, std::string_view tag = {});

    std::filesystem::path outputPath;
    Container container = Container::mp4;
    Codec codec = Codec::h264;
    bool includeAudio = false;
    Preset preset;

    bool operator==(const ExportConfiguration&) const = default;
};

// The preset a project's canvas asks for: the movie preset of that size (web1080, web4K,
// socialSquare, socialVertical), else a custom one of that size at the project's frame
// rate (60 when it has none) and web1080's bit rate per pixel. The GIF preset is never
// chosen for a canvas: it changes the container. A canvas without area gives web1080.
ExportConfiguration::Preset presetForCanvas(QSizeF canvas, std::int64_t frameRate);

// The video settings of a movie export's writer: the preset's size, its frame rate as
// the expected rate and as the key-frame interval, its bit rate (not for ProRes), the
// codec, and the file type (QuickTime for mov, MPEG-4 otherwise). Audio settings are
// the single-clip render's own.
MovieWriterSettings makeVideoSettings(const ExportConfiguration& config);
