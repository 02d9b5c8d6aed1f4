// Opening the tracks of an hour's recording: 120 cursor samples a second and a steady mix
// of clicks, scrolls and key presses, written by the recorder's own writer. Reports the
// time per open and the peak memory the first open added to the process.
#include "Document/Recording/CursorTrack.h"
#include "Document/Recording/EventTrack.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double kSeconds = 3600;
constexpr int kCursorRate = 120;
constexpr int kEventsPerSecond = 4;

namespace fs = std::filesystem;

struct HourOfTracks {
    fs::path folder;
    fs::path cursor;
    fs::path events;
};

CursorTrack cursorHour()
{
    CursorTrack track;
    const int count = static_cast<int>(kSeconds) * kCursorRate;
    track.samples.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Taken from the index rather than summed step by step, so no rounding error builds up;
        // the last sample falls at 431999 / 120, just under 3600 s.
        const double t = static_cast<double>(i) / kCursorRate;
        track.samples.push_back({{t}, 960 + 700 * std::sin(t * 0.37), 540 + 400 * std::cos(t * 0.53), 0});
    }
    return track;
}

EventTrack eventHour()
{
    using E = InputEvent;
    EventTrack track;
    const int count = static_cast<int>(kSeconds) * kEventsPerSecond;
    // Events come 0.25 s apart and the four kinds take turns, so each second holds one of each: i
    // = 7 is a key press at 1.75 s.
    for (int i = 0; i < count; ++i) {
        const ProjectTime t{static_cast<double>(i) / kEventsPerSecond};
        const double x = 100 + (i * 37) % 1700;
        const double y = 80 + (i * 53) % 900;
        switch (i % 4) {
        case 0: track.events.push_back(E::LeftMouseDown{t, x, y}); break;
        case 1: track.events.push_back(E::LeftMouseUp{t, x, y}); break;
        case 2: track.events.push_back(E::Scroll{t, x, y, 0, -3.5}); break;
        default: track.events.push_back(E::KeyDown{t, 0x61 + i % 26, std::string(1, char('a' + i % 26)), 0}); break;
        }
    }
    return track;
}

// Written in a child process, so that the writer's own memory never counts in this one's peak.
const HourOfTracks& hourOfTracks()
{
    static const HourOfTracks tracks = [] {
        // Named before the fork, so both processes use the same paths though their process ids
        // differ.
        const fs::path folder = fs::temp_directory_path() / ("velnor-track-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        HourOfTracks made{folder, folder / "clip-cursor.json", folder / "clip-events.json"};
        const pid_t child = ::fork();
        if (child == 0) {
            // _exit skips the exit handlers and static destructors inherited from the parent; the
            // exit code tells the parent whether both writes succeeded.
            const bool written = cursorHour().writeAtomically(made.cursor) && eventHour().writeAtomically(made.events);
            ::_exit(written ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::abort();
        // atexit takes a plain function pointer, so the lambda cannot capture the folder and
        // builds its name again from the process id.
        std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("velnor-track-bench-" + std::to_string(::getpid()))); });
        return made;
    }();
    return tracks;
}

double peakResidentMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB. It is a high-water mark that never falls while the process
    // runs.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_OpenHourOfTracks(benchmark::State& state)
{
    // Called before the first memory reading and outside the timed loop, so making the files
    // counts in neither result.
    const HourOfTracks& files = hourOfTracks();
    const TrackBound bound = TrackBound::forRecording(ProjectTime{kSeconds});
    const double before = peakResidentMiB();
    std::size_t items = 0;
    for (auto _ : state) {
        // Both tracks are destroyed at the end of each pass, so the time includes freeing them.
        const CursorTrack cursor = CursorTrack::load(files.cursor, bound);
        const EventTrack events = EventTrack::load(files.events, bound);
        items = cursor.samples.size() + events.events.size();
        benchmark::DoNotOptimize(items);
    }
    // 3600 * (120 + 4) = 446,400 items, counted in the last pass.
    if (items != static_cast<std::size_t>(kSeconds) * (kCursorRate + kEventsPerSecond))
        state.SkipWithError("the tracks did not read back whole");
    state.counters["peak_added_MiB"] = peakResidentMiB() - before;
    state.counters["file_MiB"] =
        static_cast<double>(fs::file_size(files.cursor) + fs::file_size(files.events)) / (1 << 20);
    state.counters["items"] = static_cast<double>(items);
}
// The fixed count spares the library's trial runs, which would raise the peak before the reported
// run and leave peak_added_MiB near zero.
BENCHMARK(BM_OpenHourOfTracks)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
