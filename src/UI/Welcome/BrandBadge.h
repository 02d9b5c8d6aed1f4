#pragma once

#include <QColor>
#include <QWidget>

// The brand's round badge: a disc in the brand gradient (primary at the top left, accent at
// the bottom right) with the white video symbol, glowing below in a colour of its own.
// Screen readers pass over it.
class BrandBadge : public QWidget {
    Q_OBJECT
public:
    struct Glow {
        QColor color;
        double blurRadius = 0;
        double downward = 0;
    };

    BrandBadge(int diameter, double symbolSide, Glow glow, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double symbolSide_;
};
