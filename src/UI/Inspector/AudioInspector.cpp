/*
 * Builds the audio rows for one clip and keeps the note about its noise-suppressed preview up to
 * date. The constructor picks the rows from whether the clip is sound only and, for a recording,
 * from the tracks that tracksOf finds in its file. Each row reaches its setting through a small
 * accessor into the clip's audio settings. Later, setClip and the shared mixes' made signal both
 * lead to refreshPreviewPending, which works from the stored copy of the clip.
 */
#include "UI/Inspector/AudioInspector.h"

#include "App/ProjectSession.h"
#include "Document/ClipMediaPaths.h"
#include "Document/ProjectBundle.h"
#include "UI/Controls/SectionHeader.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "Playback/PreviewSound.h"

#include "Platform/Media/AudioTrackRoles.h"

#include <QLabel>
#include <QVBoxLayout>

#include <map>
#include <tuple>

namespace {

// The audio tracks of the clip's recording, read once per file as it stands; none when it
// cannot be read, and then every control shows.
std::optional<AudioTrackRoles> tracksOf(const Clip& clip, const ProjectSession& session)
{
    const std::shared_ptr<ProjectBundle>& bundle = session.bundle();
    if (!bundle)
        return std::nullopt;
    const std::optional<std::filesystem::path> movie = resolveBundleMediaPath(bundle->folder(), clip.sourceVideoPath);
    if (!movie)
        return std::nullopt;
    // The error_code overloads report a file that is missing or cannot be queried without
    // throwing; the answer is then none.
    std::error_code error;
    const auto size = std::filesystem::file_size(*movie, error);
    if (error)
        return std::nullopt;
    const auto written = std::filesystem::last_write_time(*movie, error);
    if (error)
        return std::nullopt;
    using Key = std::tuple<std::filesystem::path, std::uintmax_t, std::filesystem::file_time_type>;
    // Size and write time are part of the key, so a file rewritten in place is read again while an
    // unchanged one is answered from here. Entries are not removed.
    static std::map<Key, AudioTrackRoles> read;   // the main thread's only
    const Key key{*movie, size, written};
    if (const auto known = read.find(key); known != read.end())
        return known->second;
    const std::optional<AudioTrackRoles> roles = audioTrackRoles(*movie);
    // A failed read is not stored, so the next call for the same file tries again.
    if (roles)
        read.emplace(key, *roles);
    return roles;
}

} // namespace

AudioInspector::AudioInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session)
    : InspectorPanel(std::move(onUpdate)), session_(session), clip_(clip)
{
    setObjectName(QStringLiteral("AudioInspector"));
    column().addWidget(sectionHeader(localizedText("inspector.tab.audio")));
    if (clip.isAudioOnly()) {
        // A sound clip has one sound of its own, mixed as a recording's system audio is.
        addNumberRow(session, clip,
                     {localizedText("inspector.audio.volume"), [](Clip& c) -> double& { return c.audio.systemAudioVolume; },
                      SettingLimits::volume.offered, SliderUnit::percentBoost, localizedText("undo.changeVolume", "Change Volume")});
        addFlagSwitch(clip, localizedText("inspector.audio.duckUnderVoice"), [](Clip& c) -> bool& { return c.audio.ducking; });
        return;
    }
    // Only what acts on the recording's tracks: an imported video's one sound is its system
    // audio, with no microphone to set, clean or duck under.
    const std::optional<AudioTrackRoles> tracks = tracksOf(clip, session);
    // Without a track list both flags are true. The uses of tracks->further below rely on this:
    // they are reached only when microphone is false, which takes a list.
    const bool systemAudio = !tracks || tracks->systemAudio;
    const bool microphone = !tracks || tracks->microphone;
    if (systemAudio)
        addNumberRow(session, clip,
                     {localizedText("inspector.audio.systemAudio"), [](Clip& c) -> double& { return c.audio.systemAudioVolume; },
                      SettingLimits::volume.offered, SliderUnit::percentBoost, localizedText("undo.changeSystemAudio", "Change System Audio Volume")});
    // Further tracks play at the microphone's volume.
    if (microphone || !tracks->further.empty())
        addNumberRow(session, clip,
                     {localizedText("inspector.audio.microphone"), [](Clip& c) -> double& { return c.audio.micVolume; },
                      SettingLimits::volume.offered, SliderUnit::percentBoost, localizedText("undo.changeMicVolume", "Change Microphone Volume")});
    // Ducking needs both sounds: the system audio to lower and a microphone to lower it under.
    if (systemAudio && microphone)
        addFlagSwitch(clip, localizedText("inspector.audio.ducking"), [](Clip& c) -> bool& { return c.audio.ducking; });
    // What follows needs a microphone, so previewPending_ stays null without one. A file with only
    // further tracks stops here with just its volume row; one with no sound at all gets the note
    // instead.
    if (!microphone) {
        if (!systemAudio && tracks->further.empty()) {
            QLabel* silent = textLabel(localizedText("inspector.audio.noSound"),
                                       systemFont(TextRole::caption), whiteAt(0.45), nullptr);
            silent->setObjectName(QStringLiteral("AudioNoSound"));
            column().addWidget(silent);
        }
        return;
    }
    addFlagSwitch(clip, localizedText("inspector.audio.noiseSuppression"),
                  [](Clip& c) -> bool& { return c.audio.noiseSuppression; });
    previewPending_ = textLabel(localizedText("inspector.audio.noiseSuppression.previewPending"),
                                systemFont(TextRole::caption), whiteAt(0.45), nullptr);
    previewPending_->setObjectName(QStringLiteral("AudioPreviewPending"));
    previewPending_->setWordWrap(true);
    column().addWidget(previewPending_);
    // A mix can be finished while the panel is open, so the signal refreshes the note too. The
    // direct call after it sets the first state.
    connect(&PreviewSoundMixes::shared(), &PreviewSoundMixes::made, this, &AudioInspector::refreshPreviewPending);
    refreshPreviewPending();
}

void AudioInspector::setClip(const Clip& clip)
{
    InspectorPanel::setClip(clip);
    // The copy must be replaced before the refresh, which reads the noise setting and the path
    // from it.
    clip_ = clip;
    refreshPreviewPending();
}

void AudioInspector::refreshPreviewPending()
{
    // setClip also comes here on panels that were built without the note.
    if (!previewPending_)
        return;
    bool pending = false;
    const std::shared_ptr<ProjectBundle>& bundle = session_.bundle();
    // Only a recording with suppression on and a path that resolves can be waiting for its mix. In
    // all other cases pending stays false and the note is hidden, for example once the switch is
    // turned off and the clip set again.
    if (clip_.audio.noiseSuppression && !clip_.isAudioOnly() && bundle)
        if (const std::optional<std::filesystem::path> movie = resolveBundleMediaPath(bundle->folder(), clip_.sourceVideoPath))
            pending = !PreviewSoundMixes::shared().isComplete(*movie, clip_.audio);
    previewPending_->setVisible(pending);
}
