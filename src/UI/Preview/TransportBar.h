#pragma once

#include <QWidget>

// The transport controls on a translucent rounded plate; the preview puts its buttons and
// timecode in its row.
class TransportBar : public QWidget {
public:
    TransportBar();

protected:
    void paintEvent(QPaintEvent*) override;
};
