#pragma once

#include <QPoint>
#include <QWidget>

// The header moves the panel, which has no title bar of its own.
class PanelHeader final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QPoint grabOffset_;
    bool dragging_ = false;
};
