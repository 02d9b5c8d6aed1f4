#pragma once

#include <QAbstractButton>
#include <QFont>

#include <string>

// A tab of a row of tabs on the dark surfaces: its symbol above its title (shortened when
// too long), white when chosen and dimmed otherwise, on a faint rounded plate when chosen.
// Checkable; a row puts its tabs in an exclusive group.
class SymbolTabButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Style {
        int width = 52;
        int symbolSize = 13;
        int padding = 6;      // above the symbol and below the title
        int gap = 2;          // between them
        double cornerRadius = 6;
        double dimmed = 0.45; // white's opacity while not chosen
        QFont font;
    };

    SymbolTabButton(std::string symbol, const QString& title, Style style, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    Style style_;
};
