// Records the display with system audio and microphone into the movie named on the command
// line, says "recording" once it runs, and goes on until it is killed.
#include "Capture/CaptureEngine.h"
#include "Capture/ScreenStream.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <movie.mov>\n", argv[0]);
        return 2;
    }
    ClipMediaPaths paths;
    paths.videoPath = argv[1];
    paths.videoRelative = paths.videoPath.filename().string();
    CaptureEngine engine(nullptr, screenStreamFactory());
    const CaptureSource display{"display-1", CaptureSource::Kind::display, "Display 1", "", {}, 1u, {}, {}};
    engine.start(display, paths, {.includesMicrophone = true, .includesSystemAudio = true}).then(&engine, [](Result<void, CaptureEngineError> started) {
        if (!started) {
            std::fprintf(stderr, "%s\n", started.error().message().c_str());
            QCoreApplication::exit(1);
            return;
        }
        std::printf("recording\n");
        std::fflush(stdout);
    });
    return app.exec();
}
