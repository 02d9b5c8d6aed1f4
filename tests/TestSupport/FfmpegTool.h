#pragma once

#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

// Runs the ffmpeg command-line tool (quiet, overwriting) with `arguments`, without a shell.
// True when it exited with status 0. Tests make their small movies with it.
bool runFfmpeg(const std::vector<std::string>& arguments);

// An H.264 movie at 25 frames per second showing each colour (an ffmpeg colour name, e.g.
// "red", "lime", "blue") for `secondsEach` seconds, in order.
bool makeColorMovie(const std::string& path, const std::vector<std::string>& colors,
                     const std::string& size = "160x90", double secondsEach = 1.0);

// A 4 s 64x48 recording with two float PCM audio tracks, as the capture writes them: the
// system audio a 440 Hz tone at 1/8 throughout, the microphone a 1 kHz tone at 0.5 from
// 1.5 s to 3 s.
bool makeTwoTrackRecording(const std::filesystem::path& path);

// A 2 s 64x36 H.264 movie at 30 fps whose frame n is one flat colour coding n (red 4n, green
// 255 - 4n), with two AAC audio tracks: a 440 Hz sine on the first, 1 kHz on the second.
// With `audio` false the movie has no sound.
bool makeFrameIndexMovie(const std::filesystem::path& path, bool audio = true);
// The frame index a picture of that movie codes, read from its middle pixel; -1 for a
// picture that codes none (black, or null).
int frameIndexOf(const QImage& picture);
