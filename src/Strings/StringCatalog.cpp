#include "Strings/StringCatalog.h"

#include "Strings/StringTable.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

std::optional<std::string_view> find(std::string_view key)
{
    static const std::array tables{
        appStrings(),
        lookStrings(),
        helpStrings(),
        exportStrings(),
        shellStrings(),
        sheetStrings(),
        editorStrings(),
        liveStrings(),
        timelineStrings(),
        inspectorStrings(),
        previewStrings(),
        recordingStrings(),
        tutorialStrings(),
        welcomeStrings(),
        captionsStrings(),
        agentStrings(),
    };
    for (const StringTable& table : tables) {
        const auto found = std::lower_bound(table.begin(), table.end(), key,
                                            [](const StringEntry& entry, std::string_view k) { return entry.key < k; });
        if (found != table.end() && found->key == key)
            return found->text;
    }
    return std::nullopt;
}

// A key no table has is added to the file VELNOR_MISSING_TEXTS names, if it names one: the
// test command sets it, so a text looked up through a variable or a helper under a key that
// no table has fails the run as a literal one fails the catalogue check.
std::optional<std::string_view> findOrNote(std::string_view key)
{
    const std::optional<std::string_view> found = find(key);
    if (!found) {
        if (const char* file = std::getenv("VELNOR_MISSING_TEXTS"); file && *file) {
            if (FILE* out = std::fopen(file, "a")) {
                std::fprintf(out, "%.*s\n", static_cast<int>(key.size()), key.data());
                std::fclose(out);
            }
        }
    }
    return found;
}

} // namespace

std::string_view localizedString(std::string_view key)
{
    return findOrNote(key).value_or(key);
}

std::string_view localizedString(std::string_view key, std::string_view englishDefault)
{
    return findOrNote(key).value_or(englishDefault);
}
