#pragma once

#include <QVariantAnimation>
#include <QWidget>

// The big number in its ring. Each new number pops in at 1.4 times its size and settles
// to its own size in 0.5 s.
class CountdownDial final : public QWidget {
public:
    static constexpr double poppedScale = 1.4;

    explicit CountdownDial(QWidget* parent);

    int value() const { return value_; }
    void setValue(int value);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    int value_ = -1;
    bool shown_ = false;
    QVariantAnimation scale_;
};
