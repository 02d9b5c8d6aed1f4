#include "Strings/StringCatalog.h"

#include "Strings/StringTable.h"

#include <algorithm>
#include <array>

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

} // namespace

std::string_view localizedString(std::string_view key)
{
    return find(key).value_or(key);
}

std::string_view localizedString(std::string_view key, std::string_view englishDefault)
{
    return find(key).value_or(englishDefault);
}
