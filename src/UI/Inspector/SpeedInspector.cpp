/*
 * Edits a clip's speed and its speed ramp. The ramp switch, the presets and the delete buttons
 * pass onUpdate a function that changes clip.speedRamp, and leave the widgets alone. setClip()
 * takes a clip, keeps a copy in clip_ and refreshes the status, switch, curve and rows from it.
 * enableRamp() and the presets compute their key times from that copy, so it has to be current
 * when they run.
 */
#include "UI/Inspector/SpeedInspector.h"

#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Inspector/InspectorParts.h"
#include "UI/Inspector/SpeedRampCurve.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/SectionHeader.h"
#include "UI/Sheets/SheetChrome.h"
#include "UI/Controls/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>

namespace {

double& clipSpeed(Clip& clip) { return clip.speed; }

QString qtText(const std::string& utf8) { return QString::fromStdString(utf8); }

// The switch and the presets both build their keys here, which keeps the easing the same for both.
Keyframe<double> cinematicKey(double time, double speed) { return {ProjectTime{time}, speed, EasingCurve::cinematic}; }

} // namespace

// rowsColumn_ is built on rows_, which works because the header declares rows_ first: members are
// initialised in declaration order, not in the order of this list.
SpeedInspector::SpeedInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session)
    : InspectorPanel(std::move(onUpdate))
    , clip_(clip)
    , status_(textLabel({}, systemFont(TextRole::callout, FontDesign::monospaced, QFont::DemiBold), Qt::white, nullptr))
    , rampSwitch_(new ToggleSwitch(localizedText("inspector.speed.speedRamp")))
    , rampDetails_(new QWidget)
    , curve_(new SpeedRampCurve)
    , rows_(new QWidget)
    , rowsColumn_(new QVBoxLayout(rows_))
{
    setObjectName(QStringLiteral("SpeedInspector"));
    column().setSpacing(14);
    column().addWidget(sectionHeader(localizedText("inspector.speed.header")));

    auto* status = new QHBoxLayout;
    status->setContentsMargins(0, 0, 0, 0);
    status->addWidget(new SheetDecoration("gauge.with.needle", 15, Brand::primary(), this));
    status_->setObjectName(QStringLiteral("SpeedStatus"));
    status->addWidget(status_);
    status->addStretch();
    column().addLayout(status);

    addNumberRow(session, clip,
                 {localizedText("inspector.speed.header"), clipSpeed, SettingLimits::speed.offered, SliderUnit::multiplier,
                  localizedText("undo.changeSpeed")});
    column().addWidget(hairlineDivider(nullptr, 0.10));

    auto* rampLine = new QHBoxLayout;
    rampLine->setContentsMargins(0, 0, 0, 0);
    rampLine->setSpacing(6);
    rampLine->addWidget(new SheetDecoration("waveform.path.ecg", 14, Brand::primary(), this));
    rampSwitch_->setFont(systemFont(TextRole::callout, FontDesign::standard, QFont::Medium));
    rampLine->addWidget(rampSwitch_, 1);
    column().addLayout(rampLine);
    connect(rampSwitch_, &ToggleSwitch::clicked, this, [this](bool on) {
        if (on)
            enableRamp();
        else
            disableRamp();
    });

    auto* details = new QVBoxLayout(rampDetails_);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(14);
    details->addWidget(curve_);
    rowsColumn_->setContentsMargins(0, 0, 0, 0);
    rowsColumn_->setSpacing(0);
    details->addWidget(rows_);
    column().addWidget(rampDetails_);

    column().addWidget(hairlineDivider(nullptr, 0.10));
    column().addWidget(sectionHeader(localizedText("inspector.speed.presets")));
    auto* presets = new QHBoxLayout;
    presets->setContentsMargins(0, 0, 0, 0);
    presets->setSpacing(8);
    const SymbolTile::Style presetStyle{
        .symbolSize = 13,
        .titleFont = systemFont(TextRole::caption2, FontDesign::standard, QFont::Medium),
        .ink = whiteAt(0.75),
        .checkedInk = whiteAt(0.75),
        .fill = whiteAt(0.06),
        .checkedFill = whiteAt(0.06),
        .spacing = 4,
        .verticalPadding = 8,
    };
    // Takes a function that makes the keys, not the keys themselves, so each press reads clip_
    // anew; ready-made keys would keep the in point the clip had when the panel was built.
    const auto addPreset = [&](const char* titleKey, std::string_view symbol, std::function<std::vector<PresetKey>()> keys) {
        auto* tile = new SymbolTile(symbol, localizedText(titleKey), presetStyle);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(tile, &QAbstractButton::clicked, this, [this, keys = std::move(keys)] { applyPreset(keys()); });
        presets->addWidget(tile, 1);
    };
    // Ramp keyframes lie on the recording's time axis; the presets count from the clip's in
    // point, so a clip cut from the middle of a recording gets them where it plays.
    addPreset("inspector.speed.preset.slowMoIn", "tortoise", [this] {
        // With an in point of 12 s the keys are 1.0 at 12 s and 0.25 at 13 s.
        const double in = clip_.sourceIn.seconds;
        return std::vector<PresetKey>{{in, 1.0}, {in + 1.0, 0.25}};
    });
    addPreset("inspector.speed.preset.speedUp", "hare", [this] {
        const double in = clip_.sourceIn.seconds;
        return std::vector<PresetKey>{{in, 1.0}, {in + 1.0, 2.0}};
    });
    addPreset("inspector.speed.preset.freeze", "pause.circle", [this] {
        // The source length at the moment of the press.
        const double in = clip_.sourceIn.seconds;
        const double d = (clip_.sourceOut - clip_.sourceIn).seconds;
        // The slow key sits half a second before the middle and the last key half a second after
        // it: a clip of 4 s with its in point at 10 s gets them at 11.5 s and 12.5 s. The bounds
        // matter for short clips: at 0.6 s the offsets would be -0.2 and 0.8, and become 0.1 and
        // 0.6, the latter being the out point.
        return std::vector<PresetKey>{
            {in, 1.0}, {in + std::max(d / 2 - 0.5, 0.1), 0.01}, {in + std::min(d / 2 + 0.5, d), 1.0}};
    });
    column().addLayout(presets);
    setClip(clip);
}

void SpeedInspector::setClip(const Clip& clip)
{
    InspectorPanel::setClip(clip);
    clip_ = clip;
    status_->setText(qtText(clip.speedDisplayName()));
    // An empty track stands for no ramp, so deleting the last keyframe also turns the switch off
    // and hides the details.
    const bool hasRamp = !clip.speedRamp.isEmpty();
    rampSwitch_->setChecked(hasRamp);
    rampDetails_->setVisible(hasRamp);
    curve_->setRamp(clip.speedRamp, clip.speed);

    // The rows are rebuilt from scratch on each call, so pointers to an old row or its button must
    // not be kept across setClip().
    dropWidgets(*rowsColumn_);
    for (const Keyframe<double>& keyframe : clip.speedRamp.keyframes()) {
        QWidget* row = keyframeRow(keyframe);
        rowsColumn_->addWidget(row);
        row->show();   // a layout shows what joins a shown parent only later
    }
}

QWidget* SpeedInspector::keyframeRow(const Keyframe<double>& keyframe)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("SpeedKeyframeRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 2, 8, 2);
    line->setSpacing(8);
    QLabel* time = textLabel(qtText(fmt::format("{:.1f}s", keyframe.time.seconds)),
                             systemFont(TextRole::caption, FontDesign::monospaced), whiteAt(0.6), row);
    time->setObjectName(QStringLiteral("SpeedKeyframeTime"));
    line->addWidget(time);
    // Two significant digits, not two decimals: 0.25 gives "0.25x", 2.0 gives "2x" and 1.75 gives
    // "1.8x".
    QLabel* speed = textLabel(qtText(fmt::format("{:.2g}x", keyframe.value)),
                              systemFont(TextRole::caption, FontDesign::monospaced, QFont::DemiBold), Qt::white, row);
    speed->setObjectName(QStringLiteral("SpeedKeyframeSpeed"));
    line->addWidget(speed);
    line->addStretch();
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("SpeedKeyframeDelete"));
    remove->setAutoRaise(true);
    remove->setIcon(QIcon(Symbols::pixmap("xmark.circle.fill", 12, whiteAt(0.4), devicePixelRatioF())));
    remove->setAccessibleName(localizedText("inspector.speed.deleteKeyframe"));
    remove->setToolTip(localizedText("inspector.speed.deleteKeyframe"));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The time is copied because keyframe is a reference into the caller's clip. It is the stored
    // time, not the rounded one in the label, so the removal names the exact key.
    const ProjectTime at = keyframe.time;
    connect(remove, &QToolButton::clicked, this, [this, at] {
        onUpdate([at](Clip& changed) { changed.speedRamp.remove(at); });
    });
    line->addWidget(remove);
    return row;
}

// Reads the texts back from the widgets, finding them by the object names set in keyframeRow(), so
// the names must match in both places. The layout may hold nothing but such rows: a spacer item
// would give a null widget here.
std::vector<SpeedInspector::KeyframeRow> SpeedInspector::keyframeRows() const
{
    std::vector<KeyframeRow> rows;
    for (int i = 0; i < rowsColumn_->count(); ++i) {
        QWidget* row = rowsColumn_->itemAt(i)->widget();
        rows.push_back({row->findChild<QLabel*>(QStringLiteral("SpeedKeyframeTime"))->text(),
                        row->findChild<QLabel*>(QStringLiteral("SpeedKeyframeSpeed"))->text(),
                        row->findChild<QAbstractButton*>(QStringLiteral("SpeedKeyframeDelete"))});
    }
    return rows;
}

void SpeedInspector::enableRamp()
{
    // Flat over the part of the recording the clip shows, from its in point to its out point.
    const double in = clip_.sourceIn.seconds;
    const double out = clip_.sourceOut.seconds;
    const double speed = clip_.speed;
    // A clip from 5 s to 9 s at speed 2 gets two keys of value 2, at 5 s and at 9 s.
    onUpdate([in, out, speed](Clip& changed) {
        KeyframeTrack<double> ramp;
        ramp.insert(cinematicKey(in, speed));
        ramp.insert(cinematicKey(out, speed));
        changed.speedRamp = ramp;
    });
}

// Leaves clip.speed as it was; an empty track is what setClip() reads as no ramp.
void SpeedInspector::disableRamp()
{
    onUpdate([](Clip& changed) { changed.speedRamp = KeyframeTrack<double>(); });
}

void SpeedInspector::applyPreset(const std::vector<PresetKey>& keys)
{
    // keys refers to the caller's vector, so the edit carries its own copy. Starting from an empty
    // track drops the keys of the earlier ramp.
    onUpdate([keys](Clip& changed) {
        KeyframeTrack<double> ramp;
        for (const PresetKey& key : keys)
            ramp.insert(cinematicKey(key.time, key.speed));
        changed.speedRamp = ramp;
    });
}
