#pragma once

#include <QWidget>

// The band under the tracks with the zoom controls, on a faint white ground.
class ZoomFooter : public QWidget {
public:
    ZoomFooter();

protected:
    void paintEvent(QPaintEvent*) override;
};
