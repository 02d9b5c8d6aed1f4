/*
 * Sorts a movie's audio tracks into system audio, microphone and further ones, by name or by
 * position. The overload for a file opens a reader just for its track list and passes that to the
 * other.
 */
#include "Platform/Media/AudioTrackRoles.h"

#include <algorithm>

std::string_view audioTrackName(AudioTrackRole role)
{
    return role == AudioTrackRole::systemAudio ? "System Audio" : "Microphone";
}

AudioTrackRoles audioTrackRoles(const std::vector<MediaTrackInfo>& tracks)
{
    std::vector<const MediaTrackInfo*> audio;
    for (const MediaTrackInfo& track : tracks)
        if (track.kind == MediaTrackKind::audio)
            audio.push_back(&track);
    const auto named = [](const MediaTrackInfo* track, AudioTrackRole role) { return track->name == audioTrackName(role); };
    // One matching name switches the whole file to names: with "Microphone" and "Song", ordinal 0
    // is the microphone, 1 is further and the system audio stays unset.
    const bool byName = std::any_of(audio.begin(), audio.end(), [&](const MediaTrackInfo* track) {
        return named(track, AudioTrackRole::systemAudio) || named(track, AudioTrackRole::microphone);
    });

    AudioTrackRoles roles;
    for (int ordinal = 0; ordinal < static_cast<int>(audio.size()); ++ordinal) {
        const MediaTrackInfo* track = audio[static_cast<std::size_t>(ordinal)];
        const bool system = byName ? named(track, AudioTrackRole::systemAudio) : ordinal == 0;
        const bool microphone = byName ? named(track, AudioTrackRole::microphone) : ordinal == 1;
        // The test is whether a value is set, so ordinal 0 counts as taken and a second track of
        // the same name ends up in `further`.
        if (system && !roles.systemAudio)
            roles.systemAudio = ordinal;
        else if (microphone && !roles.microphone)
            roles.microphone = ordinal;
        else
            roles.further.push_back(ordinal);
    }
    return roles;
}

std::optional<AudioTrackRoles> audioTrackRoles(const std::filesystem::path& file)
{
    Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(file);
    if (!reader)
        return std::nullopt;
    return audioTrackRoles((*reader)->tracks());
}
