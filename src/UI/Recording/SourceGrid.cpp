/*
 * Lays the source cards out in equal columns and sets a minimum height that holds them, so a
 * scroll area around the grid can scroll. setCards() and a resize both lead to arrange(), which
 * places the cards first, then lets them check their visibility, then calls the arranged callback.
 */
#include "UI/Recording/SourceGrid.h"

#include "UI/Recording/SourceCard.h"

#include <algorithm>

void SourceGrid::setCards(const std::vector<SourceCard*>& cards)
{
    cards_ = cards;
    arrange();
}

void SourceGrid::arrange()
{
    const int available = width() - 2 * sideMargin;
    // Each column but the last brings a gap, hence the added spacing: at width 840, available is
    // 784 and 800 / 256 gives 3 columns of 250.
    const int columns = std::max(1, (available + spacing) / (minimumColumnWidth + spacing));
    const double columnWidth = std::max(1.0, (available - spacing * (columns - 1)) / double(columns));
    const int cardHeight = cards_.empty() ? 0 : cards_.front()->heightForWidth(static_cast<int>(columnWidth));
    for (std::size_t index = 0; index < cards_.size(); ++index) {
        const auto column = static_cast<int>(index % columns);
        const auto row = static_cast<int>(index / columns);
        cards_[index]->setGeometry(static_cast<int>(sideMargin + column * (columnWidth + spacing)),
                                   sideMargin + row * (cardHeight + spacing), static_cast<int>(columnWidth), cardHeight);
    }
    const int rows = static_cast<int>((cards_.size() + columns - 1) / columns);
    const int height = 2 * sideMargin + rows * cardHeight + std::max(0, rows - 1) * spacing;
    if (minimumHeight() != height)
        setMinimumHeight(height);
    for (SourceCard* card : cards_)
        card->updateVisibility();
    if (arranged_)
        arranged_();
}
