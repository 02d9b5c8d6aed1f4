/*
 * Shows a clip's tilt settings in a card and turns the user's input into edits of that clip. The
 * switch, the sliders and the reset button hand onUpdate a function that changes
 * clip.frame.perspective, and the panel keeps no copy of the values. The way back is setClip(),
 * which copies the clip's state into the switch, the sliders and the readouts. Three small
 * accessors tie the sliders to their fields, so the same code builds and refreshes all three.
 */
#include "UI/Inspector/PerspectiveInspector.h"

#include "UI/Design/SystemFont.h"
#include "UI/Inspector/FineSlider.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Sheets/SheetChrome.h"
#include "UI/Controls/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

namespace {

// Returning a reference lets one function serve both directions: addTiltSlider() writes through it
// and setClip() reads through it.
double& perspectiveTiltX(Clip& clip) { return clip.frame.perspective.tiltX; }
double& perspectiveTiltY(Clip& clip) { return clip.frame.perspective.tiltY; }
double& perspectiveDepth(Clip& clip) { return clip.frame.perspective.depth; }

} // namespace

PerspectiveInspector::PerspectiveInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session)
    : InspectorPanel(std::move(onUpdate))
    , session_(session)
    , enabled_(new ToggleSwitch(localizedText("inspector.perspective.enabled", "Enable 3D Tilt")))
    , tilt_(new QWidget)
{
    setObjectName(QStringLiteral("PerspectiveInspector"));
    column().setContentsMargins(12, 12, 12, 12);
    column().setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    header->addWidget(new SheetDecoration("cube.transparent", 13, whiteAt(0.7), this));
    header->addWidget(textLabel(localizedText("inspector.perspective.title", "3D Perspective"),
                                systemFont(TextRole::caption, FontDesign::standard, QFont::DemiBold), whiteAt(0.85), this));
    header->addStretch();
    column().addLayout(header);

    column().addWidget(enabled_);
    connect(enabled_, &ToggleSwitch::clicked, this, [this](bool on) {
        // The this-> is needed: the constructor's parameter has the same name and was already
        // moved into the base. Showing or hiding tilt_ is left to setClip().
        this->onUpdate([on](Clip& changed) { changed.frame.perspective.isEnabled = on; });
    });

    auto* tiltColumn = new QVBoxLayout(tilt_);
    tiltColumn->setContentsMargins(0, 0, 0, 0);
    tiltColumn->setSpacing(14);
    // The braced list is evaluated from left to right, so the sliders join the layout in the order
    // written.
    sliders_ = {addTiltSlider(tilt_, localizedText("inspector.perspective.tiltX", "Tilt Forward / Back"), perspectiveTiltX, SettingLimits::tilt.offered),
                addTiltSlider(tilt_, localizedText("inspector.perspective.tiltY", "Tilt Left / Right"), perspectiveTiltY, SettingLimits::tilt.offered),
                addTiltSlider(tilt_, localizedText("inspector.perspective.depth", "Depth"), perspectiveDepth, SettingLimits::depth.offered)};
    auto* reset = new QPushButton(localizedText("inspector.perspective.reset", "Reset Tilt"), tilt_);
    reset->setFlat(true);
    reset->setCursor(Qt::PointingHandCursor);
    reset->setFont(systemFont(TextRole::caption2));
    reset->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255, 255, 255, 153); border: none; padding: 0; }"));
    connect(reset, &QPushButton::clicked, this, [this] {
        this->onUpdate([](Clip& changed) { changed.frame.perspective = PerspectiveStyle::standard(); });
    });
    reset_ = reset;
    tiltColumn->addWidget(reset, 0, Qt::AlignLeft);
    column().addWidget(tilt_);
    // Comes last because it reads sliders_, whose pointers are not set before the assignment
    // above.
    setClip(clip);
}

PerspectiveInspector::TiltSlider PerspectiveInspector::addTiltSlider(QWidget* parent, const QString& label, NumberField field,
                                                                     SliderRange range)
{
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(textLabel(label, systemFont(TextRole::caption2), whiteAt(0.7), parent));
    line->addStretch();
    QLabel* shown = textLabel({}, systemFont(TextRole::caption2, FontDesign::monospaced), whiteAt(0.5), parent);
    shown->setFixedWidth(44);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(shown);
    auto* slider = new FineSlider(range, parent);
    slider->setAccessibleName(label);
    slider->onMoved = [this, field](double value) { onUpdate([field, value](Clip& changed) { field(changed) = value; }); };
    makeDragsOneStep(*slider, session_);
    auto* group = new QVBoxLayout;
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(4);
    group->addLayout(line);
    group->addWidget(slider);
    // The cast is unchecked, so parent must already have a QVBoxLayout as its layout; the
    // constructor creates tiltColumn first for this.
    static_cast<QVBoxLayout*>(parent->layout())->addLayout(group);
    return {slider, shown, field};
}

void PerspectiveInspector::setClip(const Clip& clip)
{
    const PerspectiveStyle& perspective = clip.frame.perspective;
    enabled_->setChecked(perspective.isEnabled);
    tilt_->setVisible(perspective.isEnabled);
    for (const TiltSlider& tilt : sliders_) {
        // The accessor takes a non-const Clip because the edits use it too, so it must do nothing
        // but return its reference.
        const double value = tilt.field(const_cast<Clip&>(clip));   // read only
        tilt.slider->showValue(value);
        tilt.readout->setText(readout(value));
        tilt.slider->setReadout(readout(value));
    }
}

QString PerspectiveInspector::readout(double value)
{
    // The + flag gives zero a sign as well, so 0 reads "+0.00". The sign is settled before
    // rounding: -0.004 prints as "-0.00".
    return QString::fromStdString(value >= 0 ? fmt::format("{:+.2f}", value) : fmt::format("{:.2f}", value));
}

void PerspectiveInspector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-point inset keeps the outline, one wide, inside the widget: at a width of 200 the
    // path runs from 0.5 to 199.5 and the pen covers 0 to 200.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(card, whiteAt(0.03));
    painter.setPen(QPen(whiteAt(0.06), 1));
    painter.drawPath(card);
}
