#include "UI/Inspector/AudioInspector.h"

#include "UI/Localization/LocalizedText.h"
#include "UI/Controls/SectionHeader.h"

#include <QLabel>
#include <QVBoxLayout>

AudioInspector::AudioInspector(const Clip& clip, ClipUpdate onUpdate, AppState& appState)
    : InspectorPanel(std::move(onUpdate))
{
    setObjectName(QStringLiteral("AudioInspector"));
    column().addWidget(sectionHeader(localizedText("inspector.tab.audio")));
    if (clip.isAudioOnly()) {
        // A sound clip has one sound of its own, mixed as a recording's system audio is.
        addNumberRow(appState, clip,
                     {localizedText("inspector.audio.volume"), [](Clip& c) -> double& { return c.audio.systemAudioVolume; },
                      {0, 1.5}, SliderUnit::percentBoost, localizedText("undo.changeVolume", "Change Volume")});
        addFlagSwitch(clip, localizedText("inspector.audio.duckUnderVoice"), [](Clip& c) -> bool& { return c.audio.ducking; });
        return;
    }
    addNumberRow(appState, clip,
                 {localizedText("inspector.audio.systemAudio"), [](Clip& c) -> double& { return c.audio.systemAudioVolume; },
                  {0, 1.5}, SliderUnit::percentBoost, localizedText("undo.changeSystemAudio", "Change System Audio Volume")});
    addNumberRow(appState, clip,
                 {localizedText("inspector.audio.microphone"), [](Clip& c) -> double& { return c.audio.micVolume; },
                  {0, 1.5}, SliderUnit::percentBoost, localizedText("undo.changeMicVolume", "Change Microphone Volume")});
    addFlagSwitch(clip, localizedText("inspector.audio.ducking"), [](Clip& c) -> bool& { return c.audio.ducking; });
    addFlagSwitch(clip, localizedText("inspector.audio.noiseSuppression"),
                  [](Clip& c) -> bool& { return c.audio.noiseSuppression; });
}
