#pragma once

#include <QColor>
#include <QWidget>

// A 44 x 44 disc with a ring and a step's number, in an accent colour.
class NumberBadge final : public QWidget {
public:
    NumberBadge(int number, const QColor& accent, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int number_;
    QColor accent_;
};
