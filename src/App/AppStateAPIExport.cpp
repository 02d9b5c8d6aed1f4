/*
 * Builds an export configuration from names that may be empty or unknown, settles where the file
 * goes and puts the job in the export queue. The future is ready on return in every case: a path
 * in it says that the job was handed over, not that the file is finished. Later failures of the
 * export are not part of this answer.
 */
#include "App/AppStateAPI.h"

#include "App/AppState.h"
#include "App/QueueExport.h"
#include "Document/ProjectBundle.h"

#include <QFuture>

namespace {

using Preset = ExportConfiguration::Preset;
using Codec = ExportConfiguration::Codec;

// A name outside the vocabulary is the everyday preset and codec. No name: the preset of
// the project's canvas.
Preset presetNamed(const std::string& name, const Project& project)
{
    if (name.empty())
        return presetForCanvas(QSizeF(project.canvasSize.width, project.canvasSize.height), project.frameRate);
    return Preset::named(name).value_or(Preset::web1080());
}

// Compares only the direct parent: with the folder exports, exports/a.mp4 is inside and
// exports/old/a.mp4 is not. Canonical paths make dots and symbolic links compare equal. The error
// is tested twice because the second call overwrites it, and any error counts as outside.
bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::weakly_canonical(std::filesystem::absolute(file).parent_path(), error);
    return !error && parent == std::filesystem::weakly_canonical(folder, error) && !error;
}

} // namespace

QFuture<Result<std::string, ApiError>> AppStateAPI::apiExport(const std::string& presetName,
                                                              const std::string& codecName,
                                                              const std::optional<std::string>& outputPath)
{
    using Answer = Result<std::string, ApiError>;
    const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle();
    if (!bundle)
        return QtFuture::makeReadyFuture(Answer(fail(ApiError::noProjectOpen())));
    if (bundle->project().timeline.clips.empty())
        return QtFuture::makeReadyFuture(Answer(fail(ApiError::projectHasNoClipsToExport())));

    ExportConfiguration configuration;
    configuration.preset = presetNamed(presetName, bundle->project());
    configuration.codec = ExportConfiguration::codecNamed(codecName).value_or(Codec::h264);
    // The order matters: the container follows from the preset and codec just chosen, and the
    // audio switch below from the container, since a GIF carries no sound.
    configuration.container = ExportConfiguration::containerFor(configuration.preset, configuration.codec);
    configuration.includeAudio = configuration.container != ExportConfiguration::Container::gif;

    // An empty path is treated like a missing one and gets a proposed name.
    if (outputPath && !outputPath->empty()) {
        configuration.outputPath = *outputPath;
        // A file of the user's outside the project's exports is never replaced by a script.
        std::error_code error;
        // A path where nothing exists yet passes without the folder test. An existing file passes
        // only if it lies directly in the project's export directory.
        if (std::filesystem::exists(configuration.outputPath, error) && !isInside(configuration.outputPath, bundle->exportDirectory()))
            return QtFuture::makeReadyFuture(Answer(fail(ApiError::api("Output file already exists: " + *outputPath))));
    } else {
        std::error_code ignored;
        // A directory that is already there is no error for this call, so repeated exports can
        // share it.
        std::filesystem::create_directories(bundle->exportDirectory(), ignored);
        configuration.outputPath = bundle->exportDirectory()
                                  / ExportConfiguration::proposedFileName(bundle->project().name, configuration.container,
                                                                          "-export");
    }
    queueExport(state_.session(), state_.exportQueue(), bundle, configuration);
    return QtFuture::makeReadyFuture(Answer(configuration.outputPath.string()));
}
