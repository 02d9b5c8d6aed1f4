/*
 * Reads and writes the cursor track of a recording, a JSON object with the single member
 * "samples". File access is left to TrackFile; added here are the member to fill, the reader for
 * one sample and the filter before writing. The key in toJson, fromJson and read() must stay the
 * same.
 */
#include "Document/Recording/CursorTrack.h"

#include "Document/Recording/TrackFile.h"
#include "Support/Log.h"

#include <algorithm>
#include <cmath>

namespace {

const Log cursorTrackLog{"CursorTrack"};

bool isFiniteSample(const CursorSample& s)
{
    return std::isfinite(s.time.seconds) && std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.pressure);
}

} // namespace

Json toJson(const CursorTrack& track)
{
    JsonObjectWriter out;
    out.write("samples", track.samples);
    return out.take();
}

DecodeResult fromJson(const Json& json, CursorTrack& track)
{
    JsonObjectReader in(json);
    in.required("samples", track.samples);
    return in.finish();
}

Result<CursorTrack, TrackError> CursorTrack::read(const std::filesystem::path& path, const TrackBound& bound)
{
    // pullValue is overloaded, so the cast picks the version for CursorSample.
    return TrackFile::readTrack(path, bound, "samples", &CursorTrack::samples,
                                static_cast<bool (*)(JsonPull&, CursorSample&)>(pullValue));
}

CursorTrack CursorTrack::load(const std::filesystem::path& path, const TrackBound& bound)
{
    // The reason for a failure is dropped here; call read() to learn it.
    return read(path, bound).value_or(CursorTrack{});
}

Result<void, TrackError> CursorTrack::writeAtomically(const std::filesystem::path& path) const
{
    // The filter fills a copy in the original order, so the track in memory keeps its non-finite
    // samples.
    CursorTrack finite;
    finite.samples.reserve(samples.size());
    std::copy_if(samples.begin(), samples.end(), std::back_inserter(finite.samples), isFiniteSample);
    if (const std::size_t dropped = samples.size() - finite.samples.size())
        cursorTrackLog.info("Left out {} cursor samples with non-finite values", dropped);
    return TrackFile::writeTrack(path, finite);
}
