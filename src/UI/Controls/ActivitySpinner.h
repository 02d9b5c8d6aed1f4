#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

// An indeterminate progress indicator: a ring of fading spokes that turns while the widget
// is shown, and stops while it is hidden.
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    ActivitySpinner(double diameter, const QColor& color, QWidget* parent = nullptr);

    bool isSpinning() const { return turn_.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    QVariantAnimation turn_;
};
