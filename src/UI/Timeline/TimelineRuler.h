#pragma once

#include <QWidget>

class QScrollBar;
class TimelineContent;

// The seconds ruler over the clip area. It follows the clip area's horizontal scroll, so
// its ticks stay over the times they name, and shows the upper part of the playhead's
// handle. A press anywhere on it starts a playhead drag: a click seeks, a drag scrubs.
class TimelineRuler : public QWidget {
    Q_OBJECT
public:
    TimelineRuler(TimelineContent& content, const QScrollBar& horizontalScroll, QWidget* parent = nullptr);

    // The content x at the ruler's left edge.
    double scrollX() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF contentPoint(QPointF rulerPoint) const;

    TimelineContent& content_;
    const QScrollBar& horizontalScroll_;
};
