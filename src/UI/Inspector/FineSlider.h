#pragma once

#include "Document/SettingLimits.h"

#include <QSlider>
#include <QStyle>
#include <QString>

#include <functional>

// The closed range of a slider's values; a setting's is its limits' `offered` range.
using SliderRange = LimitRange;

// A horizontal slider that moves continuously over a range of doubles and reports only what
// the user does. A press on the groove jumps there and goes on as a drag; a press on the
// handle moves nothing until the pointer does. A key held on the focused slider, with its
// repeats, is one drag, and so is a wheel turn; the wheel moves only a focused slider (it
// never gives focus), so scrolling a panel past a slider leaves it alone. While focused, its
// step keys (arrows, Page Up and Down, Home, End) are its own, not the window's shortcuts.
// Screen readers hear the accessible name and `readout`. Tinted with the primary colour.
class FineSlider final : public QSlider {
public:
    explicit FineSlider(SliderRange range, QWidget* parent = nullptr);

    // Each value the user gives, inside the range; the lower and upper ends exactly.
    std::function<void(double)> onMoved;
    // True when a drag begins, false when it ends.
    std::function<void(bool)> onEditing;

    // Places the handle at a value (at an end for one outside the range) and calls nothing;
    // a slider under the user's hand keeps its handle where the user holds it.
    void showValue(double value);
    void setReadout(const QString& readout);
    const QString& readout() const { return readout_; }
    bool isEditing() const { return holds_ > 0; }
    // A change asked for through accessibility: one drag of its own.
    void moveByUser(int position);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QRect subControl(QStyle::SubControl part) const;
    void moveToPixel(int x);
    void move(int position);
    void reportMove();
    void hold();
    void release();
    void releaseKey();
    double valueAt(int position) const;

    SliderRange range_;
    QString readout_;
    int holds_ = 0;   // the mouse, a held key, a wheel turn
    bool mouseDown_ = false;
    int grabOffset_ = 0;
    int heldKey_ = 0;
};
