#pragma once

#include <QAbstractButton>

// One place of the camera inspector's position grid: a rounded cell with a dot, filled
// when the bubble is there. Its checked state is the clip's, set on every refresh.
class PositionCell final : public QAbstractButton {
public:
    explicit PositionCell(const QString& label);

protected:
    void paintEvent(QPaintEvent* event) override;
};
