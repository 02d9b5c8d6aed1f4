#pragma once

#include "Document/Project.h"

#include <optional>
#include <string>

// What a row's switches mean for the clips on it. A clip's row is the one at its
// trackIndex (Timeline::track); a clip whose position names no row has no switches on.

// A hidden row's clips are not drawn: the preview and the export show black for their
// picture (their sound follows mute, not this).
bool isOnHiddenTrack(const Timeline& timeline, const Clip& clip);

// A locked row's clips keep their place: they are not moved (in time or to another row),
// trimmed, split, sped up or slowed down, deleted or rippled, and no clip is moved onto a
// locked row. The sentence that refuses the change from `before` to `after`, naming the
// first locked row it touches; nothing when it touches none. New clips (a recording, an
// import) may land on any row.
std::optional<std::string> lockedTrackRefusal(const Project& before, const Project& after);
