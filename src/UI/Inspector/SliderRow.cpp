/*
 * Builds a labelled slider row and ties slider drags to undo gestures. A move goes from the slider
 * to onChange_ and leaves the row's stored value and readout alone; the owner's setValue() then
 * updates the value, the readout and the slider together. makeDragsOneStep() needs just a
 * FineSlider, so it also serves sliders that are not part of a row.
 */
#include "UI/Inspector/SliderRow.h"

#include "UI/Design/SystemFont.h"
#include "UI/Inspector/FineSlider.h"
#include "UI/Design/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SliderRow::SliderRow(ProjectSession& session, const QString& label, double value, SliderRange range, SliderUnit unit,
                     std::optional<QString> undoName, std::function<void(double)> onChange, QWidget* parent)
    : QWidget(parent)
    , unit_(unit)
    , onChange_(std::move(onChange))
    , value_(value)
    , label_(textLabel(label, systemFont(TextRole::caption, FontDesign::standard, QFont::Medium), whiteAt(0.85), this))
    , readout_(textLabel({}, systemFont(TextRole::caption2, FontDesign::monospaced), whiteAt(0.6), this))
    , slider_(new FineSlider(range))
{
    setObjectName(QStringLiteral("SliderRow"));
    slider_->setParent(this);
    slider_->setAccessibleName(label);
    slider_->onMoved = [this](double moved) {
        // An empty std::function throws when called, so a row without a callback needs this test.
        if (onChange_)
            onChange_(moved);
    };
    makeDragsOneStep(*slider_, session, undoName ? undoName->toStdString() : std::string());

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
    // Fills the readout, which was created with empty text.
    setValue(value);
}

SliderRow::~SliderRow() = default;

void SliderRow::setValue(double value)
{
    value_ = value;
    const QString text = QString::fromStdString(formatValue(value, unit_));
    readout_->setText(text);
    slider_->setReadout(text);
    slider_->showValue(value);
}

QString SliderRow::label() const { return label_->text(); }
QString SliderRow::readout() const { return readout_->text(); }
QSlider* SliderRow::slider() const { return slider_; }

void makeDragsOneStep(FineSlider& slider, ProjectSession& session, std::string undoName)
{
    // Lives as long as the slider: one that goes mid-drag commits the drag.
    auto drag = std::make_shared<ProjectGesture>(session);
    // std::function requires a copyable callable; through the shared pointer its copies refer to
    // the same gesture, so begin and commit meet on one object.
    slider.onEditing = [drag, undoName = std::move(undoName)](bool editing) {
        if (editing)
            drag->begin(undoName);
        else
            drag->commit();
    };
}

SliderRow* sliderRow(ProjectSession& session, const QString& label, double value, SliderRange range, SliderUnit unit,
                     std::optional<QString> undoName, std::function<void(double)> onChange)
{
    return new SliderRow(session, label, value, range, unit, std::move(undoName), std::move(onChange));
}
