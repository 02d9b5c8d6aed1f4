#include "App/AppStateAPI.h"

#include "App/AppState.h"
#include "Document/ProjectBundle.h"
#include "Export/ExportQueue.h"

#include <QFuture>

#include <algorithm>

namespace {

using Preset = ExportConfiguration::Preset;
using Codec = ExportConfiguration::Codec;
using Container = ExportConfiguration::Container;

// Exact names only: anything else is the everyday preset and codec. No name: the preset
// of the project's canvas.
Preset presetNamed(const std::string& name, const Project& project)
{
    if (name.empty())
        return presetForCanvas(QSizeF(project.canvasSize.width, project.canvasSize.height), project.frameRate);
    if (name == "web4K" || name == "4k" || name == "4K")
        return Preset::web4K();
    if (name == "socialSquare" || name == "square")
        return Preset::socialSquare();
    if (name == "socialVertical" || name == "vertical")
        return Preset::socialVertical();
    if (name == "gif" || name == "GIF")
        return Preset::gif();
    return Preset::web1080();
}

Codec codecNamed(const std::string& name)
{
    if (name == "hevc" || name == "HEVC" || name == "h265")
        return Codec::hevc;
    if (name == "prores" || name == "ProRes")
        return Codec::prores;
    return Codec::h264;
}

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
    configuration.codec = codecNamed(codecName);
    const bool gif = configuration.preset == Preset::gif();
    configuration.container = gif ? Container::gif : configuration.codec == Codec::prores ? Container::mov : Container::mp4;
    configuration.includeAudio = !gif;
    const char* extension = gif ? "gif" : configuration.codec == Codec::prores ? "mov" : "mp4";

    if (outputPath && !outputPath->empty()) {
        configuration.outputURL = *outputPath;
        // A file of the user's outside the project's exports is never replaced by a script.
        std::error_code error;
        if (std::filesystem::exists(configuration.outputURL, error) && !isInside(configuration.outputURL, bundle->exportDirectory()))
            return QtFuture::makeReadyFuture(Answer(fail(ApiError::api("Output file already exists: " + *outputPath))));
    } else {
        // A "/" in the name would reach into another folder.
        std::string name = bundle->project().name;
        std::replace(name.begin(), name.end(), '/', '-');
        std::error_code ignored;
        std::filesystem::create_directories(bundle->exportDirectory(), ignored);
        configuration.outputURL = bundle->exportDirectory() / (name + "-export." + extension);
    }
    state_.exportQueue().enqueue(bundle, configuration);
    return QtFuture::makeReadyFuture(Answer(configuration.outputURL.string()));
}
