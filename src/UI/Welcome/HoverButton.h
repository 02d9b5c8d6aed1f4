#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

// A painted button that follows the pointer: isHovering() flips as the pointer enters and
// leaves, and hoverProgress() runs from 0 to 1 (and back) over Brand::Motion::quick, so
// that everything drawn from it (scale, shadow, colour) moves together.
class HoverButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HoverButton(QWidget* parent = nullptr);

    bool isHovering() const { return hovering_; }
    // 0 at rest, 1 hovered, in between while it changes.
    double hoverProgress() const;

signals:
    void hoverProgressChanged();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    bool hovering_ = false;
    QVariantAnimation animation_;
};
