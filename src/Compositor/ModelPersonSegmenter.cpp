#include "Compositor/ModelPersonSegmenter.h"

#include "Platform/Image/ParallelRows.h"
#include "Platform/Vision/SelfieSegmentationModel.h"
#include "Support/Log.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const Log logger{"PersonSegmenter"};

// Where output position `at` samples an axis of `input` values, pixel centres aligned.
struct Sample {
    int lower = 0;
    int upper = 0;
    float fraction = 0;
};
Sample sampleAt(int at, int output, int input)
{
    const float source = (static_cast<float>(at) + 0.5f) * static_cast<float>(input) / static_cast<float>(output) - 0.5f;
    const float clamped = std::clamp(source, 0.0f, static_cast<float>(input - 1));
    const int lower = static_cast<int>(clamped);
    return {lower, std::min(lower + 1, input - 1), clamped - static_cast<float>(lower)};
}

// The probabilities stretched over size, bilinearly, as opaque grey pixels (white: person).
// scratch holds the widened rows between the two passes.
Image maskOf(const Tensor& probability, QSize size, std::vector<float>& scratch)
{
    const TensorShape& s = probability.shape;
    Image mask = Image::uninitialized(size);
    if (mask.isNull() || s.size() == 0)
        return {};
    const int width = size.width();
    std::vector<Sample> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[static_cast<std::size_t>(x)] = sampleAt(x, width, s.width);
    scratch.resize(static_cast<std::size_t>(s.height) * static_cast<std::size_t>(width));
    // Each model row widened first, then each mask row mixed from two widened rows.
    ImageThreads::forEachRowBand(s.height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const float* row = probability.values.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width);
            float* out = scratch.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int x = 0; x < width; ++x) {
                const Sample& c = columns[static_cast<std::size_t>(x)];
                out[x] = row[c.lower] + (row[c.upper] - row[c.lower]) * c.fraction;
            }
        }
    });
    mask.detach();
    ImageThreads::forEachRowBand(size.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const Sample r = sampleAt(y, size.height(), s.height);
            const float* __restrict upper = scratch.data() + static_cast<std::size_t>(r.lower) * static_cast<std::size_t>(width);
            const float* __restrict lower = scratch.data() + static_cast<std::size_t>(r.upper) * static_cast<std::size_t>(width);
            std::uint32_t* __restrict out = mask.row(y);
            for (int x = 0; x < width; ++x) {
                const float p = upper[x] + (lower[x] - upper[x]) * r.fraction;
                const auto grey = static_cast<std::int32_t>(std::min(std::max(p, 0.0f), 1.0f) * 255.0f + 0.5f);
                out[x] = 0xff000000u | static_cast<std::uint32_t>(grey << 16 | grey << 8 | grey);
            }
        }
    });
    return mask;
}

} // namespace

std::filesystem::path ModelPersonSegmenter::defaultModelFile()
{
    return SelfieSegmentationModel::defaultFile();
}

ModelPersonSegmenter::ModelPersonSegmenter(Schedule schedule, std::filesystem::path modelFile, Runner runner)
    : schedule_(schedule), modelFile_(std::move(modelFile)), runner_(std::move(runner))
{
    if (schedule_ == Schedule::background && !runner_) {
        worker_ = std::make_unique<QThreadPool>();
        worker_->setMaxThreadCount(1);
        runner_ = [pool = worker_.get()](std::function<void()> job) { pool->start(std::move(job)); };
    }
}

ModelPersonSegmenter::~ModelPersonSegmenter()
{
    if (worker_)
        worker_->waitForDone();
}

std::optional<Tensor> ModelPersonSegmenter::segment(const Image& picture)
{
    if (!loadTried_) {
        loadTried_ = true;
        auto loaded = SelfieSegmentationModel::load(modelFile_);
        if (loaded)
            model_ = std::move(*loaded);
        else
            logger.error("Camera background removal is unavailable: {}", loaded.error().message);
    }
    if (!model_)
        return std::nullopt;
    Tensor probability = model_->personProbability(picture);
    if (probability.values.empty())
        return std::nullopt;
    return probability;
}

void ModelPersonSegmenter::blend(Tensor fresh)
{
    mask_.reset();
    if (!smoothed_ || !(smoothed_->shape == fresh.shape)) {
        smoothed_ = std::move(fresh);
        return;
    }
    for (std::size_t i = 0; i < fresh.values.size(); ++i)
        smoothed_->values[i] = kSmoothing * fresh.values[i] + (1.0f - kSmoothing) * smoothed_->values[i];
}

std::optional<Image> ModelPersonSegmenter::currentMask(QSize size)
{
    if (!smoothed_)
        return std::nullopt;
    if (!mask_ || mask_->size() != size)
        mask_ = maskOf(*smoothed_, size, scratch_);
    if (mask_->isNull())
        return std::nullopt;
    return mask_;
}

std::optional<Image> ModelPersonSegmenter::personMask(const Image& picture)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return std::nullopt;
    if (schedule_ == Schedule::everyFrame) {
        std::optional<Tensor> fresh = segment(picture);
        if (!fresh)
            return std::nullopt;
        blend(std::move(*fresh));
        return currentMask(picture.size());
    }

    bool start = false;
    {
        std::lock_guard guard(lock_);
        if (failed_)
            return std::nullopt;
        if (finished_) {
            blend(std::move(*finished_));
            finished_.reset();
        }
        start = !busy_ && (pictures_ % kBackgroundEvery == 0 || !smoothed_);
        busy_ = busy_ || start;
    }
    ++pictures_;
    if (start) {
        runner_([this, picture] {
            std::optional<Tensor> fresh = segment(picture);
            std::lock_guard guard(lock_);
            busy_ = false;
            if (fresh)
                finished_ = std::move(fresh);
            else
                failed_ = true;
        });
    }
    return currentMask(picture.size());
}
