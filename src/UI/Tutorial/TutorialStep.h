#pragma once

#include <QString>

#include <array>
#include <optional>

// The editor tour's five tips, in the order they are shown; each points at one control.
enum class TutorialStep { importMedia = 0, timelineClip = 1, inspectorTabs = 2, autoZoom = 3, exportButton = 4 };

namespace Tutorial {

inline constexpr std::array<TutorialStep, 5> allSteps{TutorialStep::importMedia, TutorialStep::timelineClip,
                                                      TutorialStep::inspectorTabs, TutorialStep::autoZoom,
                                                      TutorialStep::exportButton};

// The step of a raw value; none outside 0 to 4.
std::optional<TutorialStep> step(int rawValue);
inline int rawValue(TutorialStep step) { return static_cast<int>(step); }

// The tip's title and explanation in the current language.
QString title(TutorialStep step);
QString body(TutorialStep step);

} // namespace Tutorial
