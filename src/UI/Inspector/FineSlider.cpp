/*
 * Turns mouse, key, wheel and accessibility input into one stream of values with a clear beginning
 * and end. The underlying QSlider works in whole positions, which showValue and valueAt convert
 * from and to the caller's range. Each kind of input takes a hold before it moves the handle and
 * gives it back afterwards; the first hold begins an edit and the last release ends it. Values set
 * by the program go through showValue, which reports nothing and is ignored during an edit.
 */
#include "UI/Inspector/FineSlider.h"

#include "UI/Design/Brand.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Positions between the bounds: fine enough that every pixel of a drag gives its own value.
constexpr int kFineSteps = 10000;

bool isStepKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: return false;
    }
}

// Screen readers hear the slider's name and its readout as its value.
class AccessibleFineSlider final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleFineSlider(FineSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    // The class has two bases, so the cast to the value interface must be explicit: it adjusts the
    // address before it becomes a void pointer.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return fine()->readout();
        return QAccessibleWidget::text(kind);
    }

    // The numbers here are positions between 0 and the step count, not values of the caller's
    // range; the meaningful figure is the readout given by text.
    QVariant currentValue() const override { return fine()->value(); }
    void setCurrentValue(const QVariant& value) override { fine()->moveByUser(value.toInt()); }
    QVariant maximumValue() const override { return fine()->maximum(); }
    QVariant minimumValue() const override { return fine()->minimum(); }
    QVariant minimumStepSize() const override { return fine()->singleStep(); }

private:
    FineSlider* fine() const { return static_cast<FineSlider*>(widget()); }
};

// Returning null for any other object lets Qt go on to its other factories.
QAccessibleInterface* accessibleFineSlider(const QString&, QObject* object)
{
    if (auto* slider = dynamic_cast<FineSlider*>(object))
        return new AccessibleFineSlider(slider);
    return nullptr;
}

} // namespace

FineSlider::FineSlider(SliderRange range, QWidget* parent) : QSlider(Qt::Horizontal, parent), range_(range)
{
    // A function-local static runs its initializer once, so the factory is installed with the
    // first slider and not again for each one.
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleFineSlider);
        return true;
    }();
    (void)accessible;
    setRange(0, kFineSteps);
    // An arrow key moves a hundredth of the range and a page key a tenth, whatever the range is.
    setSingleStep(kFineSteps / 100);
    setPageStep(kFineSteps / 10);
    // Never WheelFocus: a wheel turned over a slider without focus scrolls the panel.
    setFocusPolicy(Qt::StrongFocus);
    QPalette tint = palette();
    tint.setColor(QPalette::Highlight, Brand::primary());
    setPalette(tint);
}

// Scales the value to a position: in a range of 0.5 to 3, the value 1 lies at 0.5 / 2.5 = 0.2,
// which is position 2000. A value that is not finite, or a range without width, puts the handle at
// the lower end.
void FineSlider::showValue(double value)
{
    if (isEditing())
        return;
    const double span = range_.upper - range_.lower;
    int position = 0;
    if (std::isfinite(value) && span > 0)
        position = static_cast<int>(std::lround(std::clamp((value - range_.lower) / span, 0.0, 1.0) * kFineSteps));
    const QSignalBlocker quiet(this);
    setValue(position);
}

void FineSlider::setReadout(const QString& readout)
{
    readout_ = readout;
    // Tells assistive technology that the value changed, since showValue blocks the slider's own
    // signals.
    QAccessibleValueChangeEvent changed(this, value());
    QAccessible::updateAccessibility(&changed);
}

// The reverse of showValue: position 2000 in a range of 0.5 to 3 gives 0.5 + 2.5 * 2000 / 10000 =
// 1.
double FineSlider::valueAt(int position) const
{
    if (position >= kFineSteps)
        return range_.upper;   // exactly the bound, whatever the arithmetic gives
    return range_.lower + (range_.upper - range_.lower) * position / kFineSteps;
}

void FineSlider::moveByUser(int position)
{
    hold();
    move(position);
    release();
}

void FineSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || mouseDown_) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint at = event->position().toPoint();
    const QRect handle = subControl(QStyle::SC_SliderHandle);
    // The distance from the handle's centre to the pointer is kept for the drag, so a handle
    // gripped near its edge does not jump at the first movement. A press on the groove centres the
    // handle under the pointer and needs none.
    grabOffset_ = handle.contains(at) ? at.x() - handle.center().x() : 0;
    mouseDown_ = true;
    setSliderDown(true);
    // Taken before the jump below, so that onEditing(true) comes ahead of the first onMoved.
    hold();
    if (!handle.contains(at))
        moveToPixel(at.x());
}

void FineSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!mouseDown_) {
        event->ignore();
        return;
    }
    event->accept();
    moveToPixel(event->position().toPoint().x() - grabOffset_);
}

void FineSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !mouseDown_) {
        event->ignore();
        return;
    }
    event->accept();
    mouseDown_ = false;
    setSliderDown(false);
    release();
}

bool FineSlider::event(QEvent* event)
{
    // The focused slider's own keys come before the window's shortcuts (the preview's
    // arrows, Home and End), which would otherwise take them first.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad arrows carry the keypad modifier, so it is disregarded; with Ctrl, Shift or the
        // like the key is left to the shortcuts.
        if (isStepKey(key->key()) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return QSlider::event(event);
}

void FineSlider::keyPressEvent(QKeyEvent* event)
{
    if (!isStepKey(event->key())) {
        QSlider::keyPressEvent(event);
        return;
    }
    // Repeats of a held key belong to the drag its first press began.
    if (heldKey_ == 0) {
        heldKey_ = event->key();
        hold();
    }
    // QSlider does the stepping; comparing the values keeps a key pressed at the end of the range
    // from reporting a move.
    const int before = value();
    QSlider::keyPressEvent(event);
    if (value() != before)
        reportMove();
}

void FineSlider::keyReleaseEvent(QKeyEvent* event)
{
    // A held key can send releases marked as repeats, and another key may come up first; neither
    // ends the drag.
    if (!event->isAutoRepeat() && event->key() == heldKey_)
        releaseKey();
    QSlider::keyReleaseEvent(event);
}

void FineSlider::focusOutEvent(QFocusEvent* event)
{
    releaseKey();   // the key's release goes to whatever has focus now
    QSlider::focusOutEvent(event);
}

void FineSlider::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    hold();
    const int before = value();
    QSlider::wheelEvent(event);
    if (value() != before)
        reportMove();
    release();
}

QRect FineSlider::subControl(QStyle::SubControl part) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, part, this);
}

// Half the handle's width is taken off so that its centre lands on x. With a groove of 200 pixels
// and a handle of 20, the handle travels 180: a point 100 into the groove gives 90 of 180,
// position 5000.
void FineSlider::moveToPixel(int x)
{
    const QRect groove = subControl(QStyle::SC_SliderGroove);
    const QRect handle = subControl(QStyle::SC_SliderHandle);
    const int span = groove.width() - handle.width();
    move(QStyle::sliderValueFromPosition(minimum(), maximum(), x - groove.x() - handle.width() / 2, span));
}

void FineSlider::move(int position)
{
    position = std::clamp(position, minimum(), maximum());
    if (position == value())
        return;
    setValue(position);
    reportMove();
}

void FineSlider::reportMove()
{
    if (onMoved)
        onMoved(valueAt(value()));
}

// Holds are counted because inputs can overlap: a key pressed during a mouse drag joins the edit
// already begun, and the edit ends when both are let go.
void FineSlider::hold()
{
    if (holds_++ == 0 && onEditing)
        onEditing(true);
}

void FineSlider::release()
{
    if (holds_ > 0 && --holds_ == 0 && onEditing)
        onEditing(false);
}

// Harmless to repeat: once losing focus has given the key's hold back, a later call finds no held
// key and does not release a hold that belongs to the mouse.
void FineSlider::releaseKey()
{
    if (heldKey_ == 0)
        return;
    heldKey_ = 0;
    release();
}
