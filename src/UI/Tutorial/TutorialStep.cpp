/*
 * Turns steps into localized texts and raw numbers into steps. A raw value is also the index into
 * allSteps and kTexts, so the enum and both arrays must keep the same order and length.
 */
#include "UI/Tutorial/TutorialStep.h"

#include "UI/Localization/LocalizedText.h"

namespace Tutorial {
namespace {

struct StepTexts {
    const char* title;
    const char* body;
};

constexpr std::array<StepTexts, 5> kTexts{{
    {"tutorial.importMedia.title", "tutorial.importMedia.body"},
    {"tutorial.timelineClip.title", "tutorial.timelineClip.body"},
    {"tutorial.inspectorTabs.title", "tutorial.inspectorTabs.body"},
    {"tutorial.autoZoom.title", "tutorial.autoZoom.body"},
    {"tutorial.exportButton.title", "tutorial.exportButton.body"},
}};

} // namespace

std::optional<TutorialStep> step(int rawValue)
{
    // Negative values are refused before the cast, which would turn -1 into a huge index.
    if (rawValue < 0 || rawValue >= static_cast<int>(allSteps.size()))
        return std::nullopt;
    return allSteps[static_cast<std::size_t>(rawValue)];
}

QString title(TutorialStep step) { return localizedText(kTexts[static_cast<std::size_t>(rawValue(step))].title); }

QString body(TutorialStep step) { return localizedText(kTexts[static_cast<std::size_t>(rawValue(step))].body); }

} // namespace Tutorial
