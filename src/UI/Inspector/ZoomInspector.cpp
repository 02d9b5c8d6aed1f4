/*
 * Builds the automatic zoom settings panel for a clip and keeps it in step with that clip. The
 * constructor makes the rows once and calls setClip() last, which fills in what can change. A
 * composition choice leaves through onUpdate as a function that alters a clip. The panel remembers
 * the id, keyframes and settings it last took as belonging together, and setClip() compares each
 * clip it is given with these to decide whether the rerun note shows.
 */
#include "UI/Inspector/ZoomInspector.h"

#include "App/ProjectSession.h"
#include "Strings/StringCatalog.h"
#include "UI/Inspector/InspectorControls.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/SectionHeader.h"
#include "UI/Shell/ViewRequests.h"

#include <QComboBox>
#include <QPushButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLabel>
#include <QVBoxLayout>

#include <fmt/printf.h>

ZoomInspector::ZoomInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session, ViewRequests& requests)
    : InspectorPanel(std::move(onUpdate))
    , composition_(new QComboBox)
    , keyframeCount_(textLabel({}, systemFont(TextRole::caption2), whiteAt(0.5), nullptr))
{
    setObjectName(QStringLiteral("ZoomInspector"));
    column().addWidget(sectionHeader(localizedText("inspector.zoom.header")));
    // The accessor returns a reference into whichever clip it is handed, so the row is tied to a
    // field and not to the clip passed here.
    addNumberRow(session, clip,
                 {localizedText("inspector.zoom.level"), [](Clip& c) -> double& { return c.autoZoom.zoomLevel; }, {1.2, 3.0},
                  SliderUnit::multiplier, localizedText("undo.changeZoomLevel", "Change Zoom Level")});
    addNumberRow(session, clip,
                 {localizedText("inspector.zoom.duration"), [](Clip& c) -> double& { return c.autoZoom.zoomInDuration; },
                  {0.2, 2.0}, SliderUnit::seconds, localizedText("undo.changeZoomDuration", "Change Zoom Duration")});
    addNumberRow(session, clip,
                 {localizedText("inspector.zoom.minHold"), [](Clip& c) -> double& { return c.autoZoom.minHoldDuration; },
                  {0.5, 4.0}, SliderUnit::seconds, localizedText("undo.changeZoomMinHold", "Change Zoom Min Hold")});

    const QString title = localizedText("inspector.zoom.composition");
    // Items go in by allCases order, and both the handler below and setClip() cast between row
    // index and enumerator. That order must therefore match the enumerators' values counted from
    // 0.
    for (const AutoZoomConfig::CompositionStyle style : allCases<AutoZoomConfig::CompositionStyle>()) {
        const std::string_view name = displayName(style);
        composition_->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    composition_->setAccessibleName(title);
    composition_->setFont(systemFont(TextRole::callout));
    // Only a choice the user makes writes; setting the current item from the clip does not.
    connect(composition_, &QComboBox::activated, this, [this](int index) {
        const auto style = static_cast<AutoZoomConfig::CompositionStyle>(index);
        this->onUpdate([style](Clip& changed) { changed.autoZoom.composition = style; });
    });
    auto* picker = new QHBoxLayout;
    picker->setContentsMargins(0, 0, 0, 0);
    picker->addWidget(textLabel(title, systemFont(TextRole::callout), whiteAt(0.85), nullptr));
    picker->addStretch();
    picker->addWidget(composition_);
    column().addLayout(picker);
    column().addWidget(keyframeCount_);

    // One container holds the text and the button, so setClip() shows or hides both with one call.
    rerunNote_ = new QWidget;
    rerunNote_->setObjectName(QStringLiteral("ZoomRerunNote"));
    auto* rerun = new QVBoxLayout(rerunNote_);
    rerun->setContentsMargins(0, 0, 0, 0);
    rerun->setSpacing(8);
    QLabel* note = textLabel(localizedText("inspector.zoom.rerun.note"), systemFont(TextRole::caption), whiteAt(0.7), rerunNote_);
    note->setWordWrap(true);
    rerun->addWidget(note);
    // The click handler captures requests by reference, so requests must outlive this panel.
    QPushButton* button = inspectorButton(localizedText("inspector.zoom.rerun"), "wand.and.stars", rerunNote_);
    // The editor runs Auto-Zoom on the selected clip, the one this panel shows.
    connect(button, &QPushButton::clicked, this,
            [&requests] { requests.retryAutoZoom(); });
    rerunButton_ = button;
    rerun->addWidget(button, 0, Qt::AlignLeft);
    column().addWidget(rerunNote_);
    // Comes last because setClip() writes to the combo box, the count and the rerun note.
    // shownClip_ is still empty, so this first call takes the clip's settings as the baseline and
    // the note starts hidden.
    setClip(clip);
}

void ZoomInspector::setClip(const Clip& clip)
{
    InspectorPanel::setClip(clip);
    composition_->setCurrentIndex(static_cast<int>(clip.autoZoom.composition));
    keyframeCount_->setText(keyframeCountText(static_cast<std::int64_t>(clip.zoomTrack.count())));
    // Another clip, or keyframes made anew: they were made with the settings of now.
    if (shownClip_ != clip.id || shownKeyframes_ != clip.zoomTrack.keyframes()) {
        // The three are replaced together, so madeWith_ belongs to the keyframes stored beside it.
        // A mere change of settings skips this block and leaves the old baseline to compare with.
        shownClip_ = clip.id;
        shownKeyframes_ = clip.zoomTrack.keyframes();
        madeWith_ = clip.autoZoom;
    }
    // Switching automatic zoom on or off changes no keyframe the generator makes.
    AutoZoomConfig now = clip.autoZoom;
    now.isEnabled = madeWith_.isEnabled;
    // With keyframes made at zoom level 2.0, a change to 2.5 shows the note and going back to 2.0
    // hides it. A clip without keyframes has nothing to make again, so the note stays hidden.
    rerunNote_->setVisible(!clip.zoomTrack.keyframes().empty() && !(now == madeWith_));
}

QString ZoomInspector::keyframeCountText(std::int64_t count)
{
    const std::string_view format = localizedString("inspector.zoom.keyframeCount");
    // The format is data: one that does not take exactly this argument is shown as it is
    // rather than read past its argument.
    try {
        // A format that asks for a second argument makes fmt throw, and the catch returns the raw
        // text.
        return QString::fromStdString(fmt::sprintf(format, count));
    } catch (const fmt::format_error&) {
        return QString::fromUtf8(format.data(), static_cast<qsizetype>(format.size()));
    }
}
