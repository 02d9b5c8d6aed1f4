#pragma once

#include "Capture/CaptureSource.h"

#include <set>
#include <string>
#include <vector>

struct ShareableContent;

namespace SourceDiscovery {

// Titles of utility windows without content, never offered (exact, case-sensitive, on the trimmed title).
const std::set<std::string>& junkWindowTitles();

// The sources offered for `content`: displays, then windows, then applications.
std::vector<CaptureSource> captureSources(const ShareableContent& content);

}   // namespace SourceDiscovery

// Whether a display recording on this X server can leave the recorder's own windows out of
// its picture (the server has the Composite extension). One round trip.
bool displayRecordingsLeaveOutOwnWindows();
