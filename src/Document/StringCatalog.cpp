/*
 * Finds a display text by binary search in a table fixed at compile time.
 */
#include "Document/StringCatalog.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Sorted by key for the binary search below.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kEnglish{{
    {"cameraShape.circle", "Circle"},
    {"cameraShape.hexagon", "Hexagon"},
    {"cameraShape.roundedRect", "Rounded Rectangle"},
    {"cameraShape.square", "Square"},
    {"compositionStyle.center", "Center on Cursor"},
    {"compositionStyle.followWithLead", "Follow with Lead"},
    {"compositionStyle.ruleOfThirds", "Rule of Thirds"},
}};

// Pairs compare by key first, so an entry added out of key order stops the build.
static_assert(std::is_sorted(kEnglish.begin(), kEnglish.end()));

} // namespace

std::string_view localizedString(std::string_view key)
{
    // The search stops at the first key not less than the one asked for: "cameraShape.oval" lands
    // on "cameraShape.roundedRect", which the equality test then rejects.
    const auto found = std::lower_bound(kEnglish.begin(), kEnglish.end(), key,
                                        [](const auto& entry, std::string_view k) { return entry.first < k; });
    // The fallback is a view of the caller's own characters and is valid only as long as they are.
    return found != kEnglish.end() && found->first == key ? found->second : key;
}
