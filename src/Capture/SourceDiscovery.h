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
