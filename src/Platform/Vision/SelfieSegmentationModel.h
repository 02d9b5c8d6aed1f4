#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Vision/NeuralNetwork.h"
#include "Platform/Vision/Tensor.h"
#include "Platform/Vision/VisionError.h"
#include "Support/Result.h"

#include <filesystem>
#include <memory>
#include <string_view>

// The general selfie-segmentation network (Apache-2.0), a small convolutional network
// that takes a picture squeezed to 256 × 256 and gives every pixel's probability of
// showing a person. Only the one pinned file is accepted: it is read with a size cap
// and must match its SHA-256 before it is parsed.
//
// Not thread-safe: one model runs one picture at a time.
class SelfieSegmentationModel {
public:
    static constexpr std::string_view kFileName = "selfie_segmentation.tflite";
    static constexpr std::string_view kSha256 = "8d13b7fae74af625c641226813616a2117bd6bca19eb3b75574621fc08557f27";
    static constexpr std::size_t kMaxFileBytes = std::size_t{4} << 20;

    // kFileName in the model folder chosen when the build was configured.
    static std::filesystem::path defaultFile();

    // Fails, naming the file, when it is missing, unreadable, too large, not the pinned
    // model, or a network we cannot run.
    static Result<std::unique_ptr<SelfieSegmentationModel>, VisionError> load(
        const std::filesystem::path& file = defaultFile());

    // Person probabilities 0...1 over the whole picture, at the network's output size
    // (the picture's aspect is not kept). An empty tensor for a null picture.
    Tensor personProbability(const Image& picture);

private:
    explicit SelfieSegmentationModel(std::unique_ptr<NeuralNetwork> network);
    std::unique_ptr<NeuralNetwork> network_;
};
