#pragma once

#include "Document/Clip.h"
#include "Document/Recording/CursorTrack.h"
#include "Document/Recording/EventTrack.h"
#include "Platform/Image/Image.h"

#include <benchmark/benchmark.h>

// What the compositor benchmarks share: a 1080p screen, the font database, the two thread
// settings, and a clip whose every layer can be switched on.
namespace CompositorBenchScene {

// Something like a screen: light panels, text-like rows of dark strokes, a coloured sidebar;
// known to be opaque, as a frame decoded from a recording is.
Image screenRecording();
// Something like a camera picture, 1280 × 720: a lit backdrop, a head and shoulders, with
// the sensor noise of one shot: pictures of two shots differ as a live camera's do.
Image cameraPicture(int shot = 0);
// The camera of a 30 fps recording under 60 fps output, on output frame n: the pictures of
// two shots taken in turn, a new one every second frame, so each picture is shown twice.
const Image& cameraFrame(int frame);

// Text needs the font database: an offscreen application, made once.
void ensureApplication();

// One thread, then every core; extra thread counts follow. VELNOR_BENCH_ITERATIONS=n runs
// exactly n iterations, so that instruction counts (valgrind --tool=callgrind) compare
// between builds.
void onOneAndAllCores(benchmark::internal::Benchmark* b);
void onOneFourAndAllCores(benchmark::internal::Benchmark* b);

// The typical look of a 1080p recording of ten seconds, with nothing over it.
Clip plainClip();
// A cursor moving right and down over ten seconds.
CursorTrack movingCursor();
// A click every 0.25 s and a Ctrl shortcut every 0.3 s over ten seconds.
EventTrack clicksAndShortcuts();
// Ten captions of one second, four timed words each.
CaptionsTrack spokenCaptions();
// A lower-third title sliding up, from 0 s to 60 s.
TextOverlay title(TextOverlay::Animation animation);
// One mark of each kind over the whole clip.
std::vector<Annotation> everyAnnotation();

} // namespace CompositorBenchScene
