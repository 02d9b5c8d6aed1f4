#pragma once

#include <QWidget>

// The ruler band's left cell over the header column.
class TracksCorner : public QWidget {
public:
    TracksCorner();

protected:
    void paintEvent(QPaintEvent*) override;
};
