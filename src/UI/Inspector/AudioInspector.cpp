#include "UI/Inspector/AudioInspector.h"

#include "App/ProjectSession.h"
#include "Document/ClipMediaPaths.h"
#include "Document/ProjectBundle.h"
#include "UI/Controls/SectionHeader.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "Playback/PreviewSound.h"

#include <QLabel>
#include <QVBoxLayout>

AudioInspector::AudioInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session)
    : InspectorPanel(std::move(onUpdate)), session_(session), clip_(clip)
{
    setObjectName(QStringLiteral("AudioInspector"));
    column().addWidget(sectionHeader(localizedText("inspector.tab.audio")));
    if (clip.isAudioOnly()) {
        // A sound clip has one sound of its own, mixed as a recording's system audio is.
        addNumberRow(session, clip,
                     {localizedText("inspector.audio.volume"), [](Clip& c) -> double& { return c.audio.systemAudioVolume; },
                      {0, 1.5}, SliderUnit::percentBoost, localizedText("undo.changeVolume", "Change Volume")});
        addFlagSwitch(clip, localizedText("inspector.audio.duckUnderVoice"), [](Clip& c) -> bool& { return c.audio.ducking; });
        return;
    }
    addNumberRow(session, clip,
                 {localizedText("inspector.audio.systemAudio"), [](Clip& c) -> double& { return c.audio.systemAudioVolume; },
                  {0, 1.5}, SliderUnit::percentBoost, localizedText("undo.changeSystemAudio", "Change System Audio Volume")});
    addNumberRow(session, clip,
                 {localizedText("inspector.audio.microphone"), [](Clip& c) -> double& { return c.audio.micVolume; },
                  {0, 1.5}, SliderUnit::percentBoost, localizedText("undo.changeMicVolume", "Change Microphone Volume")});
    addFlagSwitch(clip, localizedText("inspector.audio.ducking"), [](Clip& c) -> bool& { return c.audio.ducking; });
    addFlagSwitch(clip, localizedText("inspector.audio.noiseSuppression"),
                  [](Clip& c) -> bool& { return c.audio.noiseSuppression; });
    previewPending_ = textLabel(localizedText("inspector.audio.noiseSuppression.previewPending"),
                                systemFont(TextRole::caption), whiteAt(0.45), nullptr);
    previewPending_->setObjectName(QStringLiteral("AudioPreviewPending"));
    previewPending_->setWordWrap(true);
    column().addWidget(previewPending_);
    connect(&PreviewSoundMixes::shared(), &PreviewSoundMixes::made, this, &AudioInspector::refreshPreviewPending);
    refreshPreviewPending();
}

void AudioInspector::setClip(const Clip& clip)
{
    InspectorPanel::setClip(clip);
    clip_ = clip;
    refreshPreviewPending();
}

void AudioInspector::refreshPreviewPending()
{
    if (!previewPending_)
        return;
    bool pending = false;
    const std::shared_ptr<ProjectBundle>& bundle = session_.bundle();
    if (clip_.audio.noiseSuppression && !clip_.isAudioOnly() && bundle)
        if (const std::optional<std::filesystem::path> movie = resolveBundleMediaPath(bundle->folder(), clip_.sourceVideoPath))
            pending = !PreviewSoundMixes::shared().isComplete(*movie, clip_.audio);
    previewPending_->setVisible(pending);
}
