/*
 * Finds the segmentation model's file, admits it in stages and runs it on pictures. Loading reads
 * the bytes under a size cap, compares their digest, parses them into a graph and builds the
 * network; the first stage to fail ends it with a message that names the file. A picture is then
 * written into the network's own input, run, and the output copied out.
 */
#include "Platform/Vision/SelfieSegmentationModel.h"

#include "Platform/Vision/PictureInput.h"
#include "Platform/Vision/TfliteModel.h"

#include <QByteArray>
#include <QCryptographicHash>

#include "Support/ResourceFolder.h"

#include <fmt/format.h>

#include <algorithm>


std::filesystem::path SelfieSegmentationModel::defaultFile()
{
    // An installed build keeps the model with the rest of its shipped data; a build tree
    // reads it where the install script put it.
    std::error_code error;
    const std::filesystem::path shipped = resourceFolder() / kFileName;
    // Without a resource folder, shipped would be a bare file name looked up in the working
    // directory, hence the emptiness test. The error argument makes a failed lookup fall through
    // to the build path instead of throwing.
    if (!resourceFolder().empty() && std::filesystem::is_regular_file(shipped, error))
        return shipped;
    return std::filesystem::path(VELNOR_MODEL_DIR) / kFileName;
}

Result<std::unique_ptr<SelfieSegmentationModel>, VisionError> SelfieSegmentationModel::load(
    const std::filesystem::path& file)
{
    const auto refused = [&](const std::string& why) {
        return fail(VisionError{fmt::format("the model {} cannot be used: {}", file.string(), why)});
    };
    Result<std::vector<std::uint8_t>, VisionError> bytes = TfliteModel::readFile(file, kMaxFileBytes);
    if (!bytes)
        return refused(bytes.error().message);
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(bytes->data(), static_cast<qsizetype>(bytes->size())),
                                 QCryptographicHash::Sha256)
            .toHex();
    // Compared before parsing, so that parse is only given the pinned bytes; toHex writes lower
    // case, as kSha256 does.
    if (digest.toStdString() != kSha256)
        return refused("its SHA-256 checksum is not the pinned model's");
    Result<NeuralGraph, VisionError> graph = TfliteModel::parse(*bytes);
    if (!graph)
        return refused(graph.error().message);
    Result<std::unique_ptr<NeuralNetwork>, VisionError> network = NeuralNetwork::create(std::move(*graph));
    if (!network)
        return refused(network.error().message);
    if ((*network)->input().shape.channels != 3 || (*network)->output().shape.channels != 1)
        return refused("it does not map a colour picture to one mask");
    // The constructor is private, which rules out std::make_unique here.
    return std::unique_ptr<SelfieSegmentationModel>(new SelfieSegmentationModel(std::move(*network)));
}

SelfieSegmentationModel::SelfieSegmentationModel(std::unique_ptr<NeuralNetwork> network) : network_(std::move(network))
{
}

Tensor SelfieSegmentationModel::personProbability(const Image& picture)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return {};
    fillPictureInput(picture, network_->input());
    network_->run();
    // The view does not own its values; copying them lets the returned tensor outlive the model.
    const ConstTensorView result = network_->output();
    Tensor probability;
    probability.shape = result.shape;
    probability.values.assign(result.data, result.data + result.shape.size());
    return probability;
}
