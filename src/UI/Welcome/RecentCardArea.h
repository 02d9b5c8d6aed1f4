#pragma once

#include "UI/Welcome/RecentsGrid.h"

#include <QWidget>

// The recent projects' cards' own surface inside the grid's scroll area; its height follows
// its width. It lays out the grid's cards in as many columns as fit.
class RecentCardArea final : public QWidget {
public:
    RecentCardArea(RecentsGrid& grid, QWidget* parent);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layoutFor(width).height; }
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }

    struct Layout {
        int columns = 1;
        int columnWidth = RecentsGrid::minimumColumnWidth;
        int left = 0;
        int cardHeight = 0;
        int height = 0;
    };
    Layout layoutFor(int width) const;

    // Places the grid's cards at the current width.
    void arrange();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    RecentsGrid& grid_;
};
