/*
 * Links silence detection and removal to the open project: heardSound turns a clip into the file,
 * range and volumes to listen to, and apply turns the chosen regions into a timeline edit. apply
 * checks the bundle, the clip and the plan in that order, and changes the project only through the
 * session's edit.
 */
#include "App/SilenceRemovalEdit.h"

#include "App/AppState.h"
#include "Document/ProjectBundle.h"
#include "Platform/Settings/UserSettings.h"
#include "Strings/StringCatalog.h"

namespace {

constexpr const char* kSilenceRippleKey = "velnor.screen.rippleEdit";

}   // namespace

std::optional<SilenceDetector::HeardSound> SilenceRemovalEdit::heardSound(const ProjectBundle& bundle, const Clip& clip)
{
    // An audio path that is set but empty counts as none, so the movie's path is used.
    const std::string& relative =
        clip.sourceAudioPath && !clip.sourceAudioPath->empty() ? *clip.sourceAudioPath : clip.sourceVideoPath;
    if (relative.empty())
        return std::nullopt;
    // A path that would leave the bundle is never read.
    const std::optional<std::filesystem::path> file = bundle.mediaPath(relative);
    if (!file)
        return std::nullopt;
    SilenceDetector::HeardSound sound;
    sound.file = *file;
    // These are positions within the source file, not on the timeline.
    sound.from = clip.sourceIn.seconds;
    sound.to = clip.sourceOut.seconds;
    sound.systemAudioVolume = clip.audio.systemAudioVolume;
    sound.microphoneVolume = clip.audio.micVolume;
    sound.soundOnly = clip.isAudioOnly();
    sound.muted = bundle.project().timeline.soundMuted(clip);
    return sound;
}

bool SilenceRemovalEdit::rippleEdit(const UserSettings* defaults)
{
    // Without a settings object the switch counts as on too; only a stored false turns it off.
    return defaults == nullptr || defaults->boolValue(QString::fromLatin1(kSilenceRippleKey)).value_or(true);
}

SilenceRemovalEdit SilenceRemovalEdit::apply(AppState& state, const std::shared_ptr<ProjectBundle>& bundle,
                                             const Uuid& clipID,
                                             const std::vector<SilenceDetector::SilentRegion>& regions,
                                             const std::set<Uuid>& selected, bool rippleOn)
{
    if (!bundle || state.currentBundle() != bundle)
        return {Outcome::otherProject, std::nullopt};
    const Clip* clip = bundle->project().timeline.clip(clipID);
    if (!clip)
        return {};
    // Planned before the edit begins, so a plan that comes out empty leaves no undo step behind.
    std::optional<SilenceRemoval> removal = SilenceRemoval::plan(*clip, regions, selected);
    if (!removal)
        return {};
    // Refused only on a locked row.
    const Result<void, EditError> edited =
        state.session().edit(std::string(localizedString("undo.removeSilences", "Remove Silences")), [&](Project& project) { removal->apply(project, clipID, rippleOn); });
    if (!edited)
        return {Outcome::refused, std::nullopt, edited.error().message};
    // Moved out only now, because the edit's lambda used removal by reference.
    return {Outcome::edited, std::move(removal), {}};
}
