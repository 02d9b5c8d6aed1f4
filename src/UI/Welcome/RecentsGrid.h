#pragma once

#include "App/RecentProjectsStore.h"
#include "UI/Welcome/RecentProjectCard.h"

#include <QWidget>

#include <vector>

class AppState;
class QAbstractButton;
class QScrollArea;

// The welcome screen's recent projects: a header with Clear over the first eight entries
// of the store as cards, newest first, in as many columns of 160 to 200 as fit, 12 apart,
// centred. Clicking a card opens its project; Clear empties the store at once, with no
// confirmation and no undo. The cards follow every change of the store's list (a card is
// kept, and told of its entry's changes, for as long as its project is shown). When the
// rows are taller than the room given, they scroll under the header.
class RecentsGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr std::size_t maxCards = 8;
    static constexpr int minimumColumnWidth = 160;
    static constexpr int maximumColumnWidth = 200;
    static constexpr int spacing = 12;

    RecentsGrid(AppState& state, RecentProjectsStore& store, RecentProjectCard::ThumbnailReader reader,
                RecentProjectsStore::Clock now, QWidget* parent = nullptr);

    const std::vector<RecentProjectCard*>& cards() const { return cards_; }
    QAbstractButton& clearButton() const { return *clear_; }
    // The number of columns the cards are laid out in now.
    int columnCount() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showProjects();
    void arrange();
    void fitScrollHeight();

    AppState& state_;
    RecentProjectsStore& store_;
    RecentProjectCard::ThumbnailReader reader_;
    RecentProjectsStore::Clock now_;
    QAbstractButton* clear_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    class RecentCardArea* area_ = nullptr;
    std::vector<RecentProjectCard*> cards_;
    int columns_ = 1;

    friend class RecentCardArea;
};
