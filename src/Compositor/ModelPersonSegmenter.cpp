/*
 * Makes person masks from a network's probabilities, either in step with each picture or on
 * another thread. Both schedules go through segment, which remembers its last picture, and end in
 * currentMask, which remembers the last stretched mask. In the background schedule a job leaves
 * its result in finished_ under the lock, and a later personMask call blends it into smoothed_ on
 * the rendering thread. That thread alone touches smoothed_ and mask_, so they need no lock.
 */
#include "Compositor/ModelPersonSegmenter.h"

#include "Compositor/PersonMaskSmoothing.h"
#include "Platform/Vision/ProbabilityMask.h"
#include "Platform/Vision/SelfieSegmentationModel.h"
#include "Support/Log.h"

#include <QThreadPool>

namespace {

const Log modelPersonSegmenterLog{"PersonSegmenter"};

// The model file's network, loaded on its first picture; one that cannot be loaded is
// logged then and runs no picture.
ModelPersonSegmenter::Network modelFileNetwork(std::filesystem::path file)
{
    struct Loaded {
        std::filesystem::path file;
        bool tried = false;
        std::unique_ptr<SelfieSegmentationModel> model;
    };
    // Shared because std::function needs a copyable callable and the model is held by a
    // unique_ptr; copies of the network then use one loaded model. Nothing here locks, so calls
    // must not overlap.
    auto loaded = std::make_shared<Loaded>(Loaded{std::move(file), false, nullptr});
    return [loaded](const Image& picture) -> std::optional<Tensor> {
        if (!loaded->tried) {
            // Set before loading, so a failure is logged once and not tried again for each
            // picture.
            loaded->tried = true;
            auto model = SelfieSegmentationModel::load(loaded->file);
            if (model)
                loaded->model = std::move(*model);
            else
                modelPersonSegmenterLog.error("Camera background removal is unavailable: {}", model.error().message);
        }
        if (!loaded->model)
            return std::nullopt;
        return loaded->model->personProbability(picture);
    };
}

} // namespace

std::filesystem::path ModelPersonSegmenter::defaultModelFile()
{
    return SelfieSegmentationModel::defaultFile();
}

ModelPersonSegmenter::ModelPersonSegmenter(Schedule schedule, std::filesystem::path modelFile, Runner runner)
    : ModelPersonSegmenter(schedule, modelFileNetwork(std::move(modelFile)), std::move(runner))
{
}

ModelPersonSegmenter::ModelPersonSegmenter(Schedule schedule, Network network, Runner runner)
    : schedule_(schedule), network_(std::move(network)), runner_(std::move(runner))
{
    // A runner passed in takes precedence over a worker of its own. One thread is enough, as busy_
    // lets a single job run at a time.
    if (schedule_ == Schedule::background && !runner_) {
        worker_ = std::make_unique<QThreadPool>();
        worker_->setMaxThreadCount(1);
        runner_ = [pool = worker_.get()](std::function<void()> job) { pool->start(std::move(job)); };
    }
}

ModelPersonSegmenter::~ModelPersonSegmenter()
{
    // Jobs capture this, so the worker must be idle before the members go. A runner passed in is
    // not waited for here; its jobs must have ended already.
    if (worker_)
        worker_->waitForDone();
}

bool ModelPersonSegmenter::segmentedLast(const Image& picture) const
{
    return segmentedPicture_ && segmentedPicture_->qimage().cacheKey() == picture.qimage().cacheKey();
}

std::optional<Tensor> ModelPersonSegmenter::segment(const Image& picture)
{
    if (segmentedLast(picture))
        return segmented_;
    std::optional<Tensor> probability = network_ ? network_(picture) : std::nullopt;
    // Empty values count as failure, and the remembered picture is replaced only after a success,
    // so segmentedLast never matches a picture that failed.
    if (!probability || probability->values.empty())
        return std::nullopt;
    segmentedPicture_ = picture;
    segmented_ = probability;
    return probability;
}

void ModelPersonSegmenter::blend(Tensor fresh)
{
    // The first result, or one of another shape, is taken whole, since smoothing pairs the values
    // by index. Otherwise an old 0.5 and a fresh 1.0 give 0.6 × 1.0 + 0.4 × 0.5 = 0.8.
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
    // A null mask stays cached like any other, so it is not computed again for the same request,
    // but callers get nothing.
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
        // The picture's own probabilities: the frames showing one camera picture share its
        // mask, whatever was composed before them.
        if (!smoothed_ || !segmentedLast(picture)) {
            std::optional<Tensor> fresh = segment(picture);
            if (!fresh)
                return std::nullopt;
            // Replaced rather than blended, which keeps an export's mask independent of the order
            // of its frames.
            smoothed_ = std::move(*fresh);
            mask_.reset();
        }
        return currentMask(picture.size(), area, size);
    }

    bool start = false;
    {
        std::lock_guard guard(lock_);
        // One failed job ends the background masks for good: failed_ is not cleared again.
        if (failed_)
            return std::nullopt;
        if (finished_) {
            blend(std::move(*finished_));
            finished_.reset();
        }
        // Until a first result exists any picture may start a job; after that the even-numbered
        // ones do. If picture 0's job is done by picture 1, its result is blended there and the
        // next job starts at picture 2.
        start = !busy_ && (pictures_ % kBackgroundEvery == 0 || !smoothed_);
        // Claimed under the same lock as the test, before the job is handed over, which keeps
        // segment() on one thread at a time.
        busy_ = busy_ || start;
    }
    ++pictures_;
    if (start) {
        // Called with the lock released, because the job takes it to hand over its result. The
        // picture is captured by value so that it outlives this call, and the network runs outside
        // the lock so that rendering does not wait for it.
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
