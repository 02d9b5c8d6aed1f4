/*
 * Stores a pixels-per-second scale in an integer slider as thousandths. Moves of the knob leave
 * through valueChanged as pixelsPerSecondChosen, while showPixelsPerSecond sets the knob with
 * signals blocked, so an owner can mirror its own scale without a feedback loop. Screen readers
 * get accessibleValue() through the accessible interface registered here.
 */
#include "UI/Timeline/ZoomSlider.h"

#include "UI/Localization/LocalizedText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QSignalBlocker>

#include <cmath>

namespace {

constexpr double kSteps = 1000;   // slider units per pixel per second

class ZoomSliderAccessible : public QAccessibleWidget {
public:
    explicit ZoomSliderAccessible(ZoomSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return static_cast<ZoomSlider*>(widget())->accessibleValue();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* accessibleZoomSlider(const QString&, QObject* object)
{
    if (auto* slider = qobject_cast<ZoomSlider*>(object))
        return new ZoomSliderAccessible(slider);
    // Null lets Qt ask its other factories, since this one is also offered objects of other
    // classes.
    return nullptr;
}

} // namespace

ZoomSlider::ZoomSlider(double minimum, double maximum, QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    // A static's initializer runs once per process, so several sliders register the factory only
    // once.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleZoomSlider);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("TimelineZoomSlider"));
    setRange(static_cast<int>(std::lround(minimum * kSteps)), static_cast<int>(std::lround(maximum * kSteps)));
    setSingleStep(static_cast<int>(kSteps));
    setPageStep(static_cast<int>(10 * kSteps));
    setAccessibleName(localizedText("timeline.scale.label"));
    connect(this, &QSlider::valueChanged, this, [this] { emit pixelsPerSecondChosen(pixelsPerSecond()); });
}

double ZoomSlider::pixelsPerSecond() const { return value() / kSteps; }

void ZoomSlider::showPixelsPerSecond(double pixelsPerSecond)
{
    // The knob still repaints, because QAbstractSlider refreshes it by a virtual call and not by
    // the blocked signal.
    const QSignalBlocker quiet(this);
    setValue(static_cast<int>(std::lround(pixelsPerSecond * kSteps)));
}

QString ZoomSlider::accessibleValue() const
{
    return localizedText("timeline.scale.value").arg(static_cast<long long>(std::trunc(pixelsPerSecond())));
}
