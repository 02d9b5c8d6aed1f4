/*
 * Maps each kind of track to the tint and the symbol name that its header shows.
 */
#include "UI/Timeline/TrackLook.h"

#include "UI/Design/Brand.h"

const QColor& trackTint(Timeline::TrackKind kind)
{
    switch (kind) {
    case Timeline::TrackKind::video: return Brand::trackVideo();
    case Timeline::TrackKind::audio: return Brand::trackAudio();
    case Timeline::TrackKind::music: return Brand::trackMusic();
    case Timeline::TrackKind::overlay: return Brand::trackOverlay();
    }
    // Reached only by a value outside the four kinds, which is then drawn as video.
    return Brand::trackVideo();
}

// The returned views point at string literals, so callers may keep them.
std::string_view trackSymbol(Timeline::TrackKind kind)
{
    switch (kind) {
    case Timeline::TrackKind::video: return "video.fill";
    case Timeline::TrackKind::audio: return "waveform";
    case Timeline::TrackKind::music: return "music.note";
    case Timeline::TrackKind::overlay: return "rectangle.on.rectangle.angled";
    }
    return "video.fill";
}
