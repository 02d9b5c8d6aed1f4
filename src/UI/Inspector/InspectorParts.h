#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <string>
#include <string_view>

class QFrame;
class QVBoxLayout;

// Takes the widgets of `column` from position `from` on out of it and deletes them later:
// the button whose press asked for the change may be among them.
void dropWidgets(QVBoxLayout& column, int from = 0);

// A painted button of a symbol above a one-line title on a rounded plate: the speed presets
// and the transition chips. A checkable tile draws its checked look while checked; the title
// shrinks to 75 % of its size before it is cut short.
class SymbolTile : public QAbstractButton {
public:
    struct Style {
        double symbolSize = 13;
        QFont titleFont;
        QColor ink;
        QColor checkedInk;
        QColor fill;
        QColor checkedFill;
        double spacing = 3;
        double verticalPadding = 8;
    };

    SymbolTile(std::string_view symbol, const QString& title, Style style, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont fittedTitleFont(double width) const;

    std::string symbol_;
    Style style_;
};
