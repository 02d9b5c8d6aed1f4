#pragma once

#include "Compositor/PersonSegmenter.h"
#include "Platform/Vision/Tensor.h"

#include <QSize>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;
class SelfieSegmentationModel;

// The person mask from the selfie-segmentation network, loaded on first use. Each new
// mask is blended with the previous one (newest weighs kSmoothing), so its edges do not
// flicker from frame to frame. A model that cannot be loaded is logged once, with its
// file, and every later mask is "nothing": the picture is shown unchanged.
class ModelPersonSegmenter : public PersonSegmenter {
public:
    enum class Schedule {
        // The mask of each picture is made before personMask returns: an export's
        // frames are the same on every run.
        everyFrame,
        // For the preview: the network runs on another thread, started on every second
        // picture while it is idle; personMask returns at once with the newest mask
        // finished so far (nothing before the first).
        background,
    };
    // Runs a job on another thread, before the segmenter is destroyed; the default is one
    // worker of this segmenter's own.
    using Runner = std::function<void(std::function<void()> job)>;

    static constexpr float kSmoothing = 0.6f;
    static constexpr int kBackgroundEvery = 2;

    explicit ModelPersonSegmenter(Schedule schedule, std::filesystem::path modelFile = defaultModelFile(),
                                  Runner runner = {});
    // Waits for a job in flight.
    ~ModelPersonSegmenter() override;
    ModelPersonSegmenter(const ModelPersonSegmenter&) = delete;
    ModelPersonSegmenter& operator=(const ModelPersonSegmenter&) = delete;

    using PersonSegmenter::personMask;
    std::optional<QImage> personMask(const Image& picture, QRect area) override;
    std::optional<QImage> personMask(const Image& picture, QRectF area, QSize size) override;

    static std::filesystem::path defaultModelFile();

private:
    // The network's probabilities of one picture; nothing when the model is unusable.
    // Runs on one thread at a time.
    std::optional<Tensor> segment(const Image& picture);
    void blend(Tensor fresh);
    std::optional<QImage> currentMask(QSize size, QRectF area, QSize maskSize);

    const Schedule schedule_;
    const std::filesystem::path modelFile_;
    std::unique_ptr<QThreadPool> worker_;
    Runner runner_;

    // Used by segment() only. The last picture is kept with its probabilities: a camera
    // slower than the output shows each picture on several frames. Its cache key changes
    // with every write, so an equal key is the same picture.
    std::unique_ptr<SelfieSegmentationModel> model_;
    bool loadTried_ = false;
    std::optional<Image> segmentedPicture_;
    std::optional<Tensor> segmented_;

    // The rendering thread's: the blended probabilities, their mask of the last area at
    // the last picture size, stretched to the last mask size, and the pictures seen.
    std::optional<Tensor> smoothed_;
    std::optional<QImage> mask_;
    QSize pictureSize_;
    QRectF maskArea_;
    QSize maskSize_;
    long pictures_ = 0;

    // Guards what the background job hands over.
    std::mutex lock_;
    bool busy_ = false;
    bool failed_ = false;
    std::optional<Tensor> finished_;
};
