#pragma once

#include <algorithm>
#include <span>
#include <string_view>

// One area's English texts, sorted by key (checked at compile time where the table is
// defined: static_assert(isSortedByKey(table))).
// The table files share translation units in a unity build: give the table a name of its
// own (kPreviewTable) or define it inside its function (see LookStrings.cpp).
struct StringEntry {
    std::string_view key;
    std::string_view text;
};
using StringTable = std::span<const StringEntry>;

template <std::size_t N>
constexpr bool isSortedByKey(const StringEntry (&table)[N])
{
    return std::is_sorted(std::begin(table), std::end(table),
                          [](const StringEntry& a, const StringEntry& b) { return a.key < b.key; });
}

// The tables of the catalogue, one per area; each is defined in its own file in this
// folder, so areas add texts without touching each other's tables.
StringTable appStrings();
StringTable lookStrings();
StringTable helpStrings();
StringTable exportStrings();
StringTable shellStrings();
StringTable sheetStrings();
StringTable editorStrings();
StringTable liveStrings();
StringTable timelineStrings();
StringTable inspectorStrings();
StringTable previewStrings();
StringTable recordingStrings();
StringTable tutorialStrings();
StringTable welcomeStrings();
StringTable captionsStrings();
StringTable agentStrings();
