#pragma once

#include <string>

// A path whose first component is "~" starts in the user's home folder instead; every other
// path (also "~name") is returned unchanged.
std::string expandingTilde(const std::string& path);
