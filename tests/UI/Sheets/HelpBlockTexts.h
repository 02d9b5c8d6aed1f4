#pragma once

#include "UI/Sheets/HelpSection.h"

#include <QStringList>

#include <type_traits>

// The texts a help block shows, in order: the items of a list, else its one text.
inline QStringList blockTexts(const HelpBlock& block)
{
    return std::visit(
        [](const auto& content) -> QStringList {
            if constexpr (std::is_same_v<std::decay_t<decltype(content)>, HelpBlock::Bullets>)
                return content.items;
            else
                return {content.text};
        },
        block.content);
}
