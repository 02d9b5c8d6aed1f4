#include "Compositor/ModelPersonSegmenter.h"

#include "Compositor/PersonMaskSmoothing.h"
#include "Platform/Vision/ProbabilityMask.h"
#include "Platform/Vision/SelfieSegmentationModel.h"
#include "Support/Log.h"

#include <QThreadPool>

namespace {

const Log modelPersonSegmenterLog{"PersonSegmenter"};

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
            modelPersonSegmenterLog.error("Camera background removal is unavailable: {}", loaded.error().message);
    }
    if (!model_)
        return std::nullopt;
    if (segmentedPicture_ && segmentedPicture_->qimage().cacheKey() == picture.qimage().cacheKey())
        return segmented_;
    Tensor probability = model_->personProbability(picture);
    if (probability.values.empty())
        return std::nullopt;
    segmentedPicture_ = picture;
    segmented_ = probability;
    return probability;
}

void ModelPersonSegmenter::blend(Tensor fresh)
{
    if (!smoothed_ || !(smoothed_->shape == fresh.shape)) {
        mask_.reset();
        smoothed_ = std::move(fresh);
        return;
    }
    // A still scene settles on the same values frame after frame; their mask is then the
    // last one, and stretching it again would give the same bytes.
    if (PersonMaskSmoothing::smoothInto(smoothed_->values.data(), fresh.values.data(), fresh.values.size()))
        mask_.reset();
}

std::optional<QImage> ModelPersonSegmenter::currentMask(QSize size, QRectF area, QSize maskSize)
{
    if (!smoothed_)
        return std::nullopt;
    if (!mask_ || pictureSize_ != size || maskArea_ != area || maskSize_ != maskSize) {
        mask_ = probabilityMask(*smoothed_, size, area, maskSize);
        pictureSize_ = size;
        maskArea_ = area;
        maskSize_ = maskSize;
    }
    if (mask_->isNull())
        return std::nullopt;
    return mask_;
}

std::optional<QImage> ModelPersonSegmenter::personMask(const Image& picture, QRect area)
{
    if (!picture.rect().contains(area))
        return std::nullopt;
    return personMask(picture, QRectF(area), area.size());
}

std::optional<QImage> ModelPersonSegmenter::personMask(const Image& picture, QRectF area, QSize size)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0 || size.isEmpty() ||
        !area.intersects(QRectF(picture.rect())))
        return std::nullopt;
    if (schedule_ == Schedule::everyFrame) {
        std::optional<Tensor> fresh = segment(picture);
        if (!fresh)
            return std::nullopt;
        blend(std::move(*fresh));
        return currentMask(picture.size(), area, size);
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
    return currentMask(picture.size(), area, size);
}
