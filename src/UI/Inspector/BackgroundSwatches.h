#pragma once

#include "Document/GradientFill.h"

#include <QAbstractButton>
#include <QWidget>

#include <algorithm>
#include <vector>

// The background panel's choosers: the kind chips and the preset gradients' tiles.

// One kind's chip: its label on a small rounded plate, in the primary colour when current.
class KindChip final : public QAbstractButton {
public:
    explicit KindChip(const QString& label);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// One preset gradient: a tile painted corner to corner whatever the preset's angle, with its
// name below; outlined in white when it is the clip's background.
class GradientSwatch final : public QAbstractButton {
public:
    explicit GradientSwatch(const PresetGradient& preset);
    const GradientFill& gradient() const { return gradient_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    GradientFill gradient_;
};

// Lays its tiles out in as many columns 80 to 100 wide as fit, 8 apart both ways.
class SwatchGrid final : public QWidget {
public:
    void add(QWidget* tile);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {280, heightForWidth(280)}; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    static constexpr int kGap = 8;
    static int columns(int width) { return std::max(1, (width + kGap) / (80 + kGap)); }
    int tileHeight() const { return tiles_.empty() ? 0 : tiles_.front()->height(); }

    std::vector<QWidget*> tiles_;
};
