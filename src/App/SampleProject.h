#pragma once

#include "Document/Project.h"
#include "Support/Result.h"

#include <QImage>
#include <QSize>

#include <filesystem>
#include <string>

// The sample project a new user opens: one 10-second clip of a slowly shifting colour
// gradient, rendered here (no media ships with the application), with two text overlays
// and three captions.
namespace SampleProject {

// One frame of the movie: a vertical gradient, one colour per row, in BGRA bytes
// (QImage::Format_ARGB32). Over `progress` 0 to 1 the colours turn once round, so the
// first and the last frame look the same. A null image when the size cannot be drawn.
QImage gradientFrame(QSize size, double progress);

// Renders the gradient as H.264 in a QuickTime movie at `size`: the integer part of
// fps × seconds frames, frame i shown at i × (600 / fps) / 600 s. Missing folders are made
// and a file at `to` is replaced. On failure nothing is left at `to`, and the error is the
// text the user sees.
Result<void, std::string> writeGradientMovie(const std::filesystem::path& to, QSize size, double seconds, int fps);
// The sample's own movie: 1280 × 720, 10 s at 30 frames per second.
Result<void, std::string> writeMovie(const std::filesystem::path& to);

// The sample project made at `now`: "Welcome to Velnor Screen" with the clip "Welcome" of
// the movie at `moviePath` (relative to the bundle), whose id is `clipId`.
Project makeProject(Date now, Uuid clipId, const std::string& moviePath);

} // namespace SampleProject
