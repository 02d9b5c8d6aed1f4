#pragma once

#include <QAbstractButton>

// A side of the inspector's tab strip with more tabs beyond it: the tabs fade into the
// strip's ground under a chevron that points the way.
class StripEdge final : public QAbstractButton {
public:
    StripEdge(bool forward, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool forward_;
};
