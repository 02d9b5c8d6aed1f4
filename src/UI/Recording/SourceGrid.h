#pragma once

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class SourceCard;

// The cards in as many columns of at least 240 as fit, sharing the width, 16 apart, with
// 28 around them. Its height follows from its width.
class SourceGrid final : public QWidget {
public:
    static constexpr int sideMargin = 28;
    static constexpr int minimumColumnWidth = 240;
    static constexpr int spacing = 16;

    explicit SourceGrid(QWidget* parent) : QWidget(parent) {}

    // Called after each arrangement, when the cards have their places.
    void onArranged(std::function<void()> arranged) { arranged_ = std::move(arranged); }

    void setCards(const std::vector<SourceCard*>& cards);
    void arrange();

protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }

private:
    std::vector<SourceCard*> cards_;
    std::function<void()> arranged_;
};
