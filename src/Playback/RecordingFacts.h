#pragma once

#include "Platform/Media/AudioTrackRoles.h"
#include "Platform/Media/MediaReader.h"
#include "Platform/Media/MediaTimestamp.h"

#include <optional>

// What a recording's container tells before any sample is read. Read where the recording is
// opened first and handed on, so that the steps after it need not open it again to ask.
struct RecordingFacts {
    std::optional<MediaTimestamp> duration;   // MediaReader::duration()
    bool hasAudio = false;                    // it has an audio track
    AudioTrackRoles roles;                    // which audio track is which
};

RecordingFacts recordingFacts(const MediaReader& reader);
