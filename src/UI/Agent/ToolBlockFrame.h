#pragma once

#include <QWidget>

// The tool block's faint rounded ground.
class ToolBlockFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};
