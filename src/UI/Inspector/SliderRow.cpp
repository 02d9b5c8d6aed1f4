#include "UI/Inspector/SliderRow.h"

#include "App/AppState.h"
#include "Document/ProjectBundle.h"
#include "UI/Design/Brand.h"
#include "UI/Design/SystemFont.h"
#include "UI/PanelParts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Positions of the slider between the bounds: fine enough that every pixel of a drag gives
// its own value.
constexpr int kSliderSteps = 10000;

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

} // namespace

// A slider that reports only what the user does, and when a drag begins and ends. Mouse
// presses on the groove jump there and go on as a drag; a press on the handle moves nothing
// until the pointer does.
class FineSlider final : public QSlider {
public:
    FineSlider() : QSlider(Qt::Horizontal)
    {
        setRange(0, kSliderSteps);
        setSingleStep(kSliderSteps / 100);
        setPageStep(kSliderSteps / 10);
        // Never WheelFocus: a wheel turned over a slider without focus scrolls the panel.
        setFocusPolicy(Qt::StrongFocus);
    }

    std::function<void(bool)> onEditing;
    std::function<void(int)> onMoved;
    QString readout;

    bool isEditing() const { return holds_ > 0; }

    // A change asked for through accessibility: one drag of its own.
    void setByUser(int position)
    {
        hold();
        move(position);
        release();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || mouseDown_) {
            event->ignore();
            return;
        }
        event->accept();
        const QPoint at = event->position().toPoint();
        const QRect handle = subControl(QStyle::SC_SliderHandle);
        grabOffset_ = handle.contains(at) ? at.x() - handle.center().x() : 0;
        mouseDown_ = true;
        setSliderDown(true);
        hold();
        if (!handle.contains(at))
            moveToPixel(at.x());
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!mouseDown_) {
            event->ignore();
            return;
        }
        event->accept();
        moveToPixel(event->position().toPoint().x() - grabOffset_);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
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

    void keyPressEvent(QKeyEvent* event) override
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
        const int before = value();
        QSlider::keyPressEvent(event);
        if (value() != before && onMoved)
            onMoved(value());
    }

    void keyReleaseEvent(QKeyEvent* event) override
    {
        if (!event->isAutoRepeat() && event->key() == heldKey_)
            releaseKey();
        QSlider::keyReleaseEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        releaseKey();   // the release goes to whatever has focus now
        QSlider::focusOutEvent(event);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        if (!hasFocus()) {
            event->ignore();
            return;
        }
        hold();
        const int before = value();
        QSlider::wheelEvent(event);
        if (value() != before && onMoved)
            onMoved(value());
        release();
    }

private:
    QRect subControl(QStyle::SubControl part) const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_Slider, &option, part, this);
    }

    void moveToPixel(int x)
    {
        const QRect groove = subControl(QStyle::SC_SliderGroove);
        const QRect handle = subControl(QStyle::SC_SliderHandle);
        const int span = groove.width() - handle.width();
        move(QStyle::sliderValueFromPosition(minimum(), maximum(), x - groove.x() - handle.width() / 2, span));
    }

    void move(int position)
    {
        position = std::clamp(position, minimum(), maximum());
        if (position == value())
            return;
        setValue(position);
        if (onMoved)
            onMoved(position);
    }

    void hold()
    {
        if (holds_++ == 0 && onEditing)
            onEditing(true);
    }

    void release()
    {
        if (holds_ > 0 && --holds_ == 0 && onEditing)
            onEditing(false);
    }

    void releaseKey()
    {
        if (heldKey_ == 0)
            return;
        heldKey_ = 0;
        release();
    }

    int holds_ = 0;   // the mouse, a held key, a wheel turn
    bool mouseDown_ = false;
    int grabOffset_ = 0;
    int heldKey_ = 0;
};

namespace {

// Screen readers hear the row's label as the slider's name and its readout as its value.
class AccessibleFineSlider final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleFineSlider(FineSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return fine()->readout;
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return fine()->value(); }
    void setCurrentValue(const QVariant& value) override { fine()->setByUser(value.toInt()); }
    QVariant maximumValue() const override { return fine()->maximum(); }
    QVariant minimumValue() const override { return fine()->minimum(); }
    QVariant minimumStepSize() const override { return fine()->singleStep(); }

private:
    FineSlider* fine() const { return static_cast<FineSlider*>(widget()); }
};

QAccessibleInterface* accessibleFineSlider(const QString&, QObject* object)
{
    if (auto* slider = dynamic_cast<FineSlider*>(object))
        return new AccessibleFineSlider(slider);
    return nullptr;
}

void installSliderAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFineSlider);
        return true;
    }();
    (void)installed;
}

} // namespace

SliderRow::SliderRow(AppState& appState, const QString& label, double value, SliderRange range, SliderUnit unit,
                     std::optional<QString> undoName, std::function<void(double)> onChange, QWidget* parent)
    : QWidget(parent)
    , appState_(appState)
    , range_(range)
    , unit_(unit)
    , undoName_(std::move(undoName))
    , onChange_(std::move(onChange))
    , value_(value)
    , label_(textLabel(label, systemFont(TextRole::caption, FontDesign::standard, QFont::Medium), whiteAt(0.85), this))
    , readout_(textLabel({}, systemFont(TextRole::caption2, FontDesign::monospaced), whiteAt(0.6), this))
    , slider_(new FineSlider)
{
    installSliderAccessibility();
    setObjectName(QStringLiteral("SliderRow"));
    slider_->setParent(this);
    slider_->setAccessibleName(label);
    QPalette tint = slider_->palette();
    tint.setColor(QPalette::Highlight, Brand::primary());
    slider_->setPalette(tint);
    slider_->onMoved = [this](int position) {
        if (onChange_)
            onChange_(sliderValue(position));
    };
    slider_->onEditing = [this](bool editing) { handleEditingChanged(editing); };

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(label_);
    top->addStretch();
    top->addWidget(readout_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addLayout(top);
    column->addWidget(slider_);
    setValue(value);
}

SliderRow::~SliderRow() = default;

void SliderRow::setValue(double value)
{
    value_ = value;
    const QString text = QString::fromStdString(formatValue(value, unit_));
    readout_->setText(text);
    slider_->readout = text;
    if (!slider_->isEditing()) {
        const QSignalBlocker quiet(slider_);
        slider_->setValue(sliderPosition(value));
    }
    QAccessibleValueChangeEvent changed(slider_, slider_->value());
    QAccessible::updateAccessibility(&changed);
}

QString SliderRow::label() const { return label_->text(); }
QString SliderRow::readout() const { return readout_->text(); }
QSlider* SliderRow::slider() const { return slider_; }

double SliderRow::sliderValue(int position) const
{
    if (position >= kSliderSteps)
        return range_.upper;   // exactly the bound, whatever the arithmetic gives
    return range_.lower + (range_.upper - range_.lower) * position / kSliderSteps;
}

int SliderRow::sliderPosition(double value) const
{
    const double span = range_.upper - range_.lower;
    if (!std::isfinite(value) || !(span > 0))
        return 0;
    return static_cast<int>(std::lround(std::clamp((value - range_.lower) / span, 0.0, 1.0) * kSliderSteps));
}

void SliderRow::handleEditingChanged(bool editing)
{
    if (!undoName_)
        return;
    if (editing) {
        const std::shared_ptr<ProjectBundle>& bundle = appState_.currentBundle();
        dragStartBundle_ = bundle;
        dragStartSnapshot_ = bundle ? std::optional<Project>(bundle->project()) : std::nullopt;
        return;
    }
    const std::shared_ptr<ProjectBundle> startedIn = dragStartBundle_.lock();
    if (dragStartSnapshot_ && startedIn && startedIn == appState_.currentBundle())
        appState_.commitEdit(undoName_->toStdString(), *dragStartSnapshot_);
    dragStartSnapshot_.reset();
    dragStartBundle_.reset();
}

SliderRow* sliderRow(AppState& appState, const QString& label, double value, SliderRange range, SliderUnit unit,
                     std::optional<QString> undoName, std::function<void(double)> onChange)
{
    return new SliderRow(appState, label, value, range, unit, std::move(undoName), std::move(onChange));
}
