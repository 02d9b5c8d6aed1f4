#include "Platform/Vision/SelfieSegmentationModel.h"

#include "Platform/Image/ParallelRows.h"
#include "Platform/Vision/TfliteModel.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <fmt/format.h>

#include <algorithm>

namespace {

// The span of source pixels that output pixel `at` of `output` averages along one axis.
struct Span {
    int begin = 0;
    int end = 0;
};
Span sourceSpan(int at, int output, int input)
{
    const int begin = static_cast<int>(static_cast<long>(at) * input / output);
    const int end = static_cast<int>(static_cast<long>(at + 1) * input / output);
    return {std::min(begin, input - 1), std::max(end, begin + 1)};
}

// The picture shrunk (or grown) to the input by averaging the pixels each input pixel
// covers: red, green, blue as 0...1.
void fillInput(const Image& picture, TensorView input)
{
    const TensorShape& s = input.shape;
    ImageThreads::forEachRowBand(s.height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const Span rows = sourceSpan(y, s.height, picture.height());
            for (int x = 0; x < s.width; ++x) {
                const Span columns = sourceSpan(x, s.width, picture.width());
                std::uint32_t red = 0, green = 0, blue = 0;
                for (int sy = rows.begin; sy < rows.end; ++sy) {
                    const std::uint32_t* row = picture.row(sy);
                    for (int sx = columns.begin; sx < columns.end; ++sx) {
                        const std::uint32_t p = row[sx];
                        red += (p >> 16) & 0xffu;
                        green += (p >> 8) & 0xffu;
                        blue += p & 0xffu;
                    }
                }
                const float scale =
                    1.0f / (255.0f * static_cast<float>((rows.end - rows.begin) * (columns.end - columns.begin)));
                float* pixel = input.pixel(y, x);
                pixel[0] = static_cast<float>(red) * scale;
                pixel[1] = static_cast<float>(green) * scale;
                pixel[2] = static_cast<float>(blue) * scale;
            }
        }
    });
}

} // namespace

std::filesystem::path SelfieSegmentationModel::defaultFile()
{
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
    return std::unique_ptr<SelfieSegmentationModel>(new SelfieSegmentationModel(std::move(*network)));
}

SelfieSegmentationModel::SelfieSegmentationModel(std::unique_ptr<NeuralNetwork> network) : network_(std::move(network))
{
}

Tensor SelfieSegmentationModel::personProbability(const Image& picture)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return {};
    fillInput(picture, network_->input());
    network_->run();
    const ConstTensorView result = network_->output();
    Tensor probability(result.shape);
    std::copy(result.data, result.data + result.shape.size(), probability.values.begin());
    return probability;
}
