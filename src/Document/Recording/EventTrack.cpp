/*
 * Reads and writes the input events of a recording, a JSON object with the single member "events".
 * Reading hands TrackFile the member to fill and the reader for one event; writing first filters
 * the events through isFiniteEvent. The key in toJson, fromJson and read() must stay the same.
 */
#include "Document/Recording/EventTrack.h"

#include "Document/Recording/TrackFile.h"
#include "Support/Log.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

const Log eventTrackLog{"EventTrack"};

// Walks the field list of whichever case the event holds, so a new case is covered through its own
// fields(). A Scroll has time, x, y, dx and dy tested, a KeyDown only its time: integers and text
// cannot be non-finite.
bool isFiniteEvent(const InputEvent& event)
{
    bool finite = true;
    std::visit(
        [&](const auto& e) {
            e.fields(e, [&](std::string_view, const auto& field) {
                using Field = std::decay_t<decltype(field)>;
                if constexpr (std::is_same_v<Field, double>)
                    finite = finite && std::isfinite(field);
                else if constexpr (std::is_same_v<Field, ProjectTime>)
                    finite = finite && std::isfinite(field.seconds);
            });
        },
        event.value);
    return finite;
}

} // namespace

Json toJson(const EventTrack& track)
{
    JsonObjectWriter out;
    out.write("events", track.events);
    return out.take();
}

DecodeResult fromJson(const Json& json, EventTrack& track)
{
    JsonObjectReader in(json);
    in.required("events", track.events);
    return in.finish();
}

Result<EventTrack, TrackError> EventTrack::read(const std::filesystem::path& path, const TrackBound& bound)
{
    // The cast selects the InputEvent overload of pullValue.
    return TrackFile::readTrack(path, bound, "events", &EventTrack::events,
                                static_cast<bool (*)(JsonPull&, InputEvent&)>(pullValue));
}

EventTrack EventTrack::load(const std::filesystem::path& path, const TrackBound& bound)
{
    return read(path, bound).value_or(EventTrack{});
}

Result<void, TrackError> EventTrack::writeAtomically(const std::filesystem::path& path) const
{
    // Filtering goes into a new track, in the original order; this one is left unchanged.
    EventTrack finite;
    finite.events.reserve(events.size());
    std::copy_if(events.begin(), events.end(), std::back_inserter(finite.events), isFiniteEvent);
    if (const std::size_t dropped = events.size() - finite.events.size())
        eventTrackLog.info("Left out {} input events with non-finite values", dropped);
    return TrackFile::writeTrack(path, finite);
}
