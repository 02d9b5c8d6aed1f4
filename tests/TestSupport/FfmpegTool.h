#pragma once

#include <string>
#include <vector>

// Runs the ffmpeg command-line tool (quiet, overwriting) with `arguments`, without a shell.
// True when it exited with status 0. Tests make their small movies with it.
bool runFfmpeg(const std::vector<std::string>& arguments);
