/*
 * Converts a background to and from JSON, hashes it, and finds the picture file behind a custom
 * image. visitPayload holds the one key and member of each case, and hashing, writing and reading
 * all go through it. The variant's index links a case to its name and its reader, so the
 * alternatives, the names and the reader table must stay in the same order.
 */
#include "Document/BackgroundStyle.h"

#include "Document/Codec/JsonCodec.h"
#include "Document/FileBookmark.h"
#include "Math/Hashing.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>

namespace {

// In the order of the variant's alternatives.
constexpr std::array<std::string_view, 5> kBackgroundCaseNames{"solid", "gradient", "wallpaper", "customImage",
                                                     "blurredExtension"};

using Solid = BackgroundStyle::Solid;
using Gradient = BackgroundStyle::Gradient;
using Wallpaper = BackgroundStyle::Wallpaper;
using CustomImage = BackgroundStyle::CustomImage;
using BlurredExtension = BackgroundStyle::BlurredExtension;

// Calls field(key, payload) for the one payload value of the case.
template <class Case, class Field>
void visitPayload(Case& c, Field&& field)
{
    using Plain = std::remove_const_t<Case>;
    // The chain must be if constexpr: a case type has only its own member, so the other branches
    // would not compile for it. A new case without a branch falls to the last one and fails to
    // compile unless it has a blurRadius.
    if constexpr (std::is_same_v<Plain, Solid>)
        field("_0", c.color);
    else if constexpr (std::is_same_v<Plain, Gradient>)
        field("_0", c.fill);
    else if constexpr (std::is_same_v<Plain, Wallpaper>)
        field("name", c.name);
    else if constexpr (std::is_same_v<Plain, CustomImage>)
        field("bookmark", c.bookmark);
    else
        field("blurRadius", c.blurRadius);
}

// Decodes into a local value and assigns it only after finish succeeds, so a failed read leaves
// the background as it was.
template <class Case>
DecodeResult readPayload(const Json& payload, BackgroundStyle& background)
{
    Case read;
    JsonObjectReader in(payload);
    visitPayload(read, [&](std::string_view key, auto& value) { in.required(key, value); });
    if (auto result = in.finish(); !result)
        return result;
    background.value = std::move(read);
    return {};
}

} // namespace

const BackgroundStyle& BackgroundStyle::standard()
{
    // The third preset. at() throws if the list is ever shorter than that.
    static const BackgroundStyle value{Gradient{::presetGradients().at(2).gradient}};
    return value;
}

// The leading :: picks the free function; without it the member would call itself for ever.
const std::vector<PresetGradient>& BackgroundStyle::presetGradients() { return ::presetGradients(); }

std::optional<std::filesystem::path> backgroundPicture(const BackgroundStyle& background)
{
    const auto* custom = std::get_if<BackgroundStyle::CustomImage>(&background.value);
    if (!custom || custom->bookmark.empty())
        return std::nullopt;
    return FileBookmark::resolve(custom->bookmark, kMaxBackgroundPictureBytes);
}

bool lacksBackgroundPicture(const BackgroundStyle& background)
{
    // Resolves the bookmark anew on each call, so the answer follows the file as it is now.
    return std::holds_alternative<BackgroundStyle::CustomImage>(background.value) && !backgroundPicture(background);
}

std::size_t hashValue(const BackgroundStyle& background)
{
    // The index goes in first so that cases with alike payloads, such as a solid and a gradient,
    // start from different seeds.
    std::size_t seed = hashValue(background.value.index());
    std::visit([&](const auto& c) { visitPayload(c, [&](std::string_view, const auto& v) { hashCombine(seed, hashValue(v)); }); },
               background.value);
    return seed;
}

Json toJson(const BackgroundStyle& background)
{
    JsonObjectWriter out;
    std::visit([&](const auto& c) { visitPayload(c, [&](std::string_view key, const auto& v) { out.write(key, v); }); },
               background.value);
    return writeCase(kBackgroundCaseNames[background.value.index()], out.take());
}

DecodeResult fromJson(const Json& json, BackgroundStyle& background)
{
    const auto found = readCase(json, kBackgroundCaseNames);
    if (!found)
        return fail(found.error());
    using Reader = DecodeResult (*)(const Json&, BackgroundStyle&);
    constexpr std::array<Reader, 5> readers{readPayload<Solid>, readPayload<Gradient>, readPayload<Wallpaper>,
                                            readPayload<CustomImage>, readPayload<BlurredExtension>};
    // Turns the name back into its position: "wallpaper" gives 2, which selects
    // readPayload<Wallpaper>.
    const std::size_t index = static_cast<std::size_t>(std::find(kBackgroundCaseNames.begin(), kBackgroundCaseNames.end(), found->name) -
                                                       kBackgroundCaseNames.begin());
    if (auto result = readers[index](*found->payload, background); !result)
        return fail(std::move(result.error().nestedIn(found->name)));
    return {};
}
