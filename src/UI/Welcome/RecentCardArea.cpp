/*
 * Computes a centred grid of equally sized cards from a width, and moves the grid's cards into it.
 * layoutFor() does the arithmetic without changing anything, so size queries can ask about widths
 * the area does not have; arrange() applies the result for the current width and records the
 * column count in the grid. The cards belong to the RecentsGrid, whose private members are read
 * here directly.
 */
#include "UI/Welcome/RecentCardArea.h"

#include <algorithm>

RecentCardArea::RecentCardArea(RecentsGrid& grid, QWidget* parent) : QWidget(parent), grid_(grid) {}

RecentCardArea::Layout RecentCardArea::layoutFor(int width) const
{
    Layout layout;
    const int available = std::max(width, RecentsGrid::minimumColumnWidth);
    // Adding one spacing to the width makes up for the last column having none after it: at 700,
    // 712 / 172 gives 4 columns of 166, while at 330 there is 1, capped at 200 and starting at 65.
    layout.columns = std::max(1, (available + RecentsGrid::spacing) / (RecentsGrid::minimumColumnWidth + RecentsGrid::spacing));
    const std::size_t count = grid_.cards_.size();
    layout.columnWidth = std::min(RecentsGrid::maximumColumnWidth,
                                  (available - RecentsGrid::spacing * (layout.columns - 1)) / layout.columns);
    const int used = layout.columns * layout.columnWidth + (layout.columns - 1) * RecentsGrid::spacing;
    layout.left = std::max(0, (width - used) / 2);
    // The first card's height stands for all of them, since they share one width; with no cards
    // there is none to ask.
    layout.cardHeight = count == 0 ? 0 : grid_.cards_.front()->heightForWidth(layout.columnWidth);
    // Rounds up: 5 cards in 4 columns take (5 + 3) / 4 = 2 rows, and no cards take 0.
    const int rows = static_cast<int>((count + layout.columns - 1) / layout.columns);
    layout.height = rows * layout.cardHeight + std::max(0, rows - 1) * RecentsGrid::spacing;
    return layout;
}

void RecentCardArea::arrange()
{
    const Layout layout = layoutFor(width());
    grid_.columns_ = layout.columns;
    for (std::size_t index = 0; index < grid_.cards_.size(); ++index) {
        const auto column = static_cast<int>(index % layout.columns);
        const auto row = static_cast<int>(index / layout.columns);
        grid_.cards_[index]->setGeometry(layout.left + column * (layout.columnWidth + RecentsGrid::spacing),
                                         row * (layout.cardHeight + RecentsGrid::spacing), layout.columnWidth,
                                         layout.cardHeight);
    }
    // The scroll area resizes this widget to its viewport, so the minimum height is what keeps the
    // rows at full height and makes them scroll.
    if (minimumHeight() != layout.height)
        setMinimumHeight(layout.height);
    updateGeometry();
}

void RecentCardArea::resizeEvent(QResizeEvent*) { arrange(); }
