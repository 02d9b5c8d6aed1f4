#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Runs a command-line tool (flite, sox, ffmpeg, parec …) with these arguments, without a
// shell; true when it ran and exited with status 0. Its output goes to /dev/null.
bool runTool(const std::vector<std::string>& arguments);

// `text` spoken by flite's kal16 voice, written as 16 kHz mono 16-bit WAV at `path`.
bool writeSpokenWav(const std::string& text, const std::filesystem::path& path);

// The 16-bit samples of a WAV file converted by sox to raw 16 kHz mono, scaled to -1…1.
std::vector<float> readSamples16kMono(const std::filesystem::path& wav);

// Word error rate of `recognised` against `reference` (both lower case, single spaces):
// word-level edit distance divided by the reference's word count.
double wordErrorRate(const std::string& reference, const std::string& recognised);
