/*
 * Builds four slider rows for a clip's frame settings, each tying a label, an offered range and an
 * undo name to one double inside the clip. The constructor is all there is here: InspectorPanel
 * keeps the rows, sends a moved value through the update callback and refreshes the rows in its
 * setClip().
 */
#include "UI/Inspector/FrameInspector.h"

#include "UI/Localization/LocalizedText.h"
#include "UI/Controls/SectionHeader.h"

#include <QLabel>
#include <QVBoxLayout>

FrameInspector::FrameInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session)
    : InspectorPanel(std::move(onUpdate))
{
    setObjectName(QStringLiteral("FrameInspector"));
    column().addWidget(sectionHeader(localizedText("inspector.tab.frame")));
    // The accessor must capture nothing, because NumberField is a plain function pointer; the same
    // accessor reads the shown value and assigns a new one.
    addNumberRow(session, clip,
                 {localizedText("inspector.frame.padding"), [](Clip& c) -> double& { return c.frame.paddingFraction; },
                  SettingLimits::padding.offered, SliderUnit::percent, localizedText("undo.changePadding", "Change Padding")});
    addNumberRow(session, clip,
                 {localizedText("inspector.frame.cornerRadius"), [](Clip& c) -> double& { return c.frame.cornerRadius; },
                  SettingLimits::cornerRadius.offered, SliderUnit::points, localizedText("undo.changeCornerRadius", "Change Corner Radius")});
    addNumberRow(session, clip,
                 {localizedText("inspector.frame.shadowStrength"), [](Clip& c) -> double& { return c.frame.shadow.opacity; },
                  SettingLimits::shadowStrength.offered, SliderUnit::percent, localizedText("undo.changeShadowStrength", "Change Shadow Strength")});
    addNumberRow(session, clip,
                 {localizedText("inspector.frame.shadowRadius"), [](Clip& c) -> double& { return c.frame.shadow.radius; },
                  SettingLimits::shadowRadius.offered, SliderUnit::points, localizedText("undo.changeShadowRadius", "Change Shadow Radius")});
}
