#pragma once

#include <QAbstractButton>

// One segment of a SegmentedControl: its label centred, on the primary colour while it is
// the marked one.
class SegmentButton final : public QAbstractButton {
public:
    explicit SegmentButton(const QString& label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {24, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override;
};
