/*
 * Builds the fixed inputs that the compositor benchmarks draw: synthetic pictures, a clip and the
 * tracks and overlays laid over it. Everything but the random ids comes from plain arithmetic on
 * pixel or sample indices, so runs draw the same content. A benchmark starts from the plain clip,
 * switches on the layers it measures and passes the tracks beside it. The application must exist
 * before text is drawn, and the thread settings are applied at registration.
 */
#include "CompositorBenchScene.h"

#include "Platform/Image/ParallelRows.h"
#include "TestSupport/SampleTitle.h"

#include <QGuiApplication>
#include <QImage>

#include <array>
#include <cmath>
#include <cstdlib>

namespace CompositorBenchScene {

Image screenRecording()
{
    // The image starts uninitialised, so the loops must write every pixel. qRgb sets alpha to 255,
    // which makes the values valid as premultiplied ones and the claim of opacity true.
    QImage q(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < q.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(q.scanLine(y));
        for (int x = 0; x < q.width(); ++x) {
            const bool sidebar = x < 280;
            const bool text = !sidebar && (y % 24) < 12 && ((x * 7 + y * 3) % 11) < 5;
            row[x] = sidebar ? qRgb(40, 60, 110) : text ? qRgb(30, 30, 35) : qRgb(245, 246, 248);
        }
    }
    // As a frame decoded from a movie comes: known to be opaque.
    return Image::knownOpaque(q);
}

Image cameraPicture(int shot)
{
    QImage q(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < q.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(q.scanLine(y));
        for (int x = 0; x < q.width(); ++x) {
            const double dx = (x - 640) / 150.0, dy = (y - 260) / 190.0;
            const bool head = dx * dx + dy * dy < 1;
            // The shoulders narrow downwards: half-width 330 at y = 421, 231 at y = 719. The
            // head's ellipse reaches down to y = 450 and is tested first, so it covers the
            // overlap.
            const bool body = y > 420 && std::abs(x - 640) < 330 - (y - 420) / 3;
            // Sensor noise differs from shot to shot, so no two pictures are the same.
            const int grain = (x * 13 + y * 7 + shot * (x ^ y)) % 17;
            row[x] = head ? qRgb(215, 170, 140 + grain) : body ? qRgb(40, 60, 120 + grain) : qRgb(180 + grain, 185, 190);
        }
    }
    return Image(q);
}

const Image& cameraFrame(int frame)
{
    // Both pictures are painted on the first call and kept, so the returned reference stays valid
    // and later calls only pick one.
    static const auto copies = [] {
        std::array<Image, 2> pictures{cameraPicture(0), cameraPicture(1)};
        return pictures;
    }();
    // Frames 0 and 1 give picture 0, 2 and 3 give picture 1, 4 starts again. A caller passing 2 *
    // n gets a new picture on every n. The frame must not be negative.
    return copies[static_cast<std::size_t>(frame / 2 % 2)];
}

void ensureApplication()
{
    if (QGuiApplication::instance() == nullptr) {
        // Qt reads the platform when the application is constructed, so this has to come first.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps references to argc and argv, so they must live as long as it does.
        static int argc = 1;
        static char name[] = "bench_compositor";
        static char* argv[] = {name, nullptr};
        static QGuiApplication application(argc, argv);
    }
}

namespace {

void fixedIterations(benchmark::internal::Benchmark* b)
{
    // Wall time is what counts here, because work done on other threads is missing from the main
    // thread's processor time.
    b->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
    if (const char* fixed = std::getenv("VELNOR_BENCH_ITERATIONS")) {
        b->Iterations(std::atoi(fixed));
    }
}

} // namespace

void onOneAndAllCores(benchmark::internal::Benchmark* b)
{
    fixedIterations(b);
    b->Arg(1)->Arg(0);
}

void onOneFourAndAllCores(benchmark::internal::Benchmark* b)
{
    fixedIterations(b);
    b->Arg(1)->Arg(4)->Arg(0);
}

Clip plainClip()
{
    Clip clip;
    clip.sourceVideoPath = "media/recording.mov";
    clip.sourceSize = Size{1920, 1080};
    clip.background = BackgroundStyle::standard();
    clip.frame = FrameStyle::standard();
    clip.cursor = CursorStyle::standard();
    // The pointer and its click rings have separate switches; both go off so that a benchmark can
    // turn on either alone.
    clip.cursor.isVisible = false;
    clip.cursor.clickRipple.isEnabled = false;
    return clip;
}

CursorTrack movingCursor()
{
    CursorTrack cursor;
    // The 601 samples include both ends, 0 s and 10 s. x runs from 400 to 1600, while y climbs
    // from 300 to 657 and jumps back every 120 samples.
    for (int i = 0; i <= 600; ++i) {
        cursor.samples.push_back(CursorSample{ProjectTime{i / 60.0}, 400 + i * 2.0, 300 + (i % 120) * 3.0, 0});
    }
    return cursor;
}

EventTrack clicksAndShortcuts()
{
    EventTrack events;
    constexpr std::int64_t kControl = InputEvent::control;
    const char* letters = "ASDFGZXCVB";
    // Paired by index with the letters above, so both need ten entries.
    const std::int64_t codes[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 11};
    for (int i = 0; i < 40; ++i) {
        events.events.push_back(InputEvent{InputEvent::LeftMouseDown{ProjectTime{i * 0.25}, 500.0 + 20 * i, 400.0 + 10 * i}});
    }
    for (int i = 0; i < 33; ++i) {
        events.events.push_back(InputEvent{InputEvent::KeyDown{ProjectTime{i * 0.3}, codes[i % 10],
                                                               std::string(1, letters[i % 10]), kControl}});
    }
    // The loops append all clicks, then all keys; sorting interleaves them by time. Being stable,
    // it keeps the click before the key where both fall at 0 s.
    std::stable_sort(events.events.begin(), events.events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.time().seconds < b.time().seconds; });
    return events;
}

CaptionsTrack spokenCaptions()
{
    const char* lines[] = {"Open the settings panel", "Pick the export preset", "Name the new project file",
                           "Drag the clip onto the timeline", "Trim the first second away"};
    std::vector<Caption> captions;
    for (int i = 0; i < 10; ++i) {
        const std::string text = lines[i % 5];
        Caption caption{Uuid::random(), ProjectTime{i * 1.0}, ProjectTime{1}, text, std::nullopt};
        std::vector<CaptionWord> words;
        std::size_t begin = 0;
        for (int w = 0; w < 4; ++w) {
            // The fourth word takes the rest of the line, so "Drag the clip onto the timeline"
            // ends with "onto the timeline". Each line needs at least three spaces for the
            // searches to succeed.
            const std::size_t end = w == 3 ? text.size() : text.find(' ', begin);
            words.push_back(CaptionWord{ProjectTime{i + w * 0.25}, ProjectTime{0.25}, text.substr(begin, end - begin)});
            begin = end + 1;
        }
        caption.words = words;
        captions.push_back(caption);
    }
    return CaptionsTrack{captions, CaptionsStyle::standard()};
}

TextOverlay title(TextOverlay::Animation animation)
{
    return sampleTitle("Getting started", TextStyle::lowerThird(), TextOverlay::Position::lowerThird,
                       TimeRange{ProjectTime{0}, ProjectTime{60}}, animation);
}

std::vector<Annotation> everyAnnotation()
{
    using Kind = Annotation::AnnotationKind;
    std::vector<Annotation> marks;
    const Kind kinds[] = {Kind::arrow, Kind::circle, Kind::rectangle, Kind::highlight, Kind::underline};
    for (int i = 0; i < 5; ++i) {
        Annotation mark;
        mark.id = Uuid::random();
        mark.kind = kinds[i];
        mark.timeRange = TimeRange{ProjectTime{0}, ProjectTime{60}};
        // Marks are 0.1 wide and 0.17 apart, so they stay side by side: the first spans 0.15 to
        // 0.25, the last 0.83 to 0.93.
        mark.position = NormalizedPoint{0.15 + 0.17 * i, 0.3};
        mark.endPosition = NormalizedPoint{0.25 + 0.17 * i, 0.45};
        mark.color = RGBAColor{1, 0.3, 0.2, 1};
        mark.strokeWidth = 4;
        mark.size = 0.05;
        marks.push_back(mark);
    }
    return marks;
}

} // namespace CompositorBenchScene
