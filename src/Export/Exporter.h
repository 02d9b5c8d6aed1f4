#pragma once

#include "Export/ExportConfiguration.h"
#include "Playback/ExportSource.h"
#include "Playback/ExporterError.h"
#include "Platform/Image/Image.h"
#include "Support/Result.h"

#include <QSize>

#include <atomic>
#include <functional>

struct Clip;

// Progress of one export, 0 to 1; called from whatever thread the export runs on.
using ExportProgress = std::function<void(double)>;

// One export run as the export queue drives it. exportProject runs on a worker thread;
// cancel() may come from any thread, at any time, any number of times.
class ExportRunner {
public:
    virtual ~ExportRunner() = default;
    virtual Result<void, ExporterError> exportProject(const ExportSource& source, const ExportConfiguration& config,
                                                      const ExportProgress& progress) = 0;
    virtual void cancel() = 0;
};

// Carries out one export: chooses the path and runs it. One instance per job.
//
// The destination is only ever replaced whole: the movie is written once, to a temporary
// file beside it, and renamed over it on success; intermediate files (a cleaned
// microphone, multi-clip segments) live in the private export folder. A failed or
// cancelled export leaves a file that was already there untouched and no partial file.
class Exporter : public ExportRunner {
public:
    Result<void, ExporterError> exportProject(const ExportSource& source, const ExportConfiguration& config,
                                              const ExportProgress& progress) override;
    void cancel() override;
    bool isCancelled() const;

    // One clip rendered through the compositor into config.outputPath in one pass, in the
    // chosen container and codec: the recording between the clip's in and out points,
    // sampled at the preset's rate from zero through the clip's speed or ramp (a frame every
    // 1/rate s, whatever the take's own pace); with the job's audio (the timeline sound of this
    // one clip: every track of the recording, mixed as its Audio tab sets it, limited)
    // following the same map. A read error of the
    // recording before the out point fails with the reader's text.
    Result<void, ExporterError> exportSingleClip(const Clip& clip, const ExportSource& source,
                                                 const ExportConfiguration& config, const ExportProgress& progress);

    // About how many bytes the GIF export of `config` (a GIF preset) writes for the project,
    // measured on the project's own frames (measuredGifBytes). Runs for a second or two, on
    // any thread; `isCancelled` ends it early as cancelled.
    static Result<double, ExporterError> measureGifBytes(const ExportSource& source, const ExportConfiguration& config,
                                                         const std::function<bool()>& isCancelled);

private:
    Result<void, ExporterError> exportGif(const std::vector<Clip>& pieces, const ExportSource& source,
                                          const ExportConfiguration& config, const ExportProgress& progress);
    std::atomic<bool> isCancelled_{false};   // set from any thread, read by the export's own
};
