#pragma once

#include "UI/Live/LiveClientAccess.h"

#include <QWidget>

#include <cstddef>
#include <optional>
#include <vector>

class LiveState;
class SceneCard;

// Columns of an adaptive grid: as many as fit at their minimum width with the spacing
// between them, each then widened up to its maximum, the whole centred. Below one
// minimum width there is one column as wide as the space.
struct GridColumns {
    int count;
    double width;
    double leading;   // from the left edge to the first column

    static GridColumns fit(double available, double minimum = 220, double maximum = 280, double spacing = 14);
};

// The card's shortcut digit for its position: "1" to "9" for the first nine, "0" for
// the tenth, none after.
std::optional<char> shortcutForIndex(std::size_t index);

// Every OBS scene as a SceneCard, in the live state's order, the program scene's card
// active. A click on a card (or its shortcut) asks OBS to switch to it. Whenever the grid
// is shown, and whenever the number of scenes changes while it is shown, it asks OBS for
// every scene's screenshot (only while connected).
class SceneGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr double spacing = 14;

    SceneGrid(LiveState& state, EnsureLiveClient ensureClient, QWidget* parent = nullptr);

    const std::vector<SceneCard*>& cards() const { return cards_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The cards' height for a column width: 16:9, kept between 120 and 180.
    static double cardHeight(double columnWidth);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scenesChanged();
    void rebuildCards();
    void showHighlight();
    void showThumbnails();
    void placeCards();
    void refreshAllThumbnails();

    LiveState& state_;
    EnsureLiveClient ensureClient_;
    std::vector<SceneCard*> cards_;
    std::size_t sceneCount_ = 0;
};
