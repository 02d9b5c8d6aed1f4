#pragma once

#include <QWidget>

class QVariantAnimation;

// One capsule per tip, the current one wide and bright; a change of tip slides the widths
// and colours over 0.18 s.
class ProgressDots : public QWidget {
public:
    explicit ProgressDots(QWidget* parent);

    void setCurrent(int index);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static constexpr double wide = 16;
    static constexpr double narrow = 6;
    static constexpr double gap = 6;
    int current_ = 0;
    int previous_ = 0;
    QVariantAnimation* change_;
};
