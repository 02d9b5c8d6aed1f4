/*
 * Collects a reader's duration, audio presence and track roles in one value.
 */
#include "Playback/RecordingFacts.h"

RecordingFacts recordingFacts(const MediaReader& reader)
{
    return {reader.duration(), reader.audioTrack() != nullptr, audioTrackRoles(reader.tracks())};
}
