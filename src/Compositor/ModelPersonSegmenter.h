#pragma once

#include "Compositor/PersonSegmenter.h"
#include "Platform/Vision/Tensor.h"

#include <QSize>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;

// The person mask from the selfie-segmentation network, loaded on first use. An export's
// mask is that of its picture alone, so a frame never depends on the frames composed before
// it; the preview's new masks are blended with the previous one (newest weighs kSmoothing),
// so their edges do not flicker while it plays. A model that cannot be loaded is logged once,
// with its file, and every later mask is "nothing": the picture is shown unchanged.
class ModelPersonSegmenter : public PersonSegmenter {
public:
    enum class Schedule {
        // The mask of each picture is made before personMask returns, from that picture
        // alone: an export's frames are the same on every run and in any order.
        everyFrame,
        // For the preview: the network runs on another thread, started on every second
        // picture while it is idle; personMask returns at once with the newest mask
        // finished so far (nothing before the first).
        background,
    };
    // Runs a job on another thread, before the segmenter is destroyed; the default is one
    // worker of this segmenter's own.
    using Runner = std::function<void(std::function<void()> job)>;
    // The person probabilities of a picture; nothing when the network cannot run.
    using Network = std::function<std::optional<Tensor>(const Image& picture)>;

    static constexpr float kSmoothing = 0.6f;
    static constexpr int kBackgroundEvery = 2;

    explicit ModelPersonSegmenter(Schedule schedule, std::filesystem::path modelFile = defaultModelFile(),
                                  Runner runner = {});
    ModelPersonSegmenter(Schedule schedule, Network network, Runner runner = {});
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
    // Whether picture is the one segment() saw last (and segmented).
    bool segmentedLast(const Image& picture) const;
    void blend(Tensor fresh);
    std::optional<QImage> currentMask(QSize size, QRectF area, QSize maskSize);

    const Schedule schedule_;
    Network network_;
    std::unique_ptr<QThreadPool> worker_;
    Runner runner_;

    // Used by segment() and, for an export, the rendering thread. The last picture is kept
    // with its probabilities: a camera slower than the output shows each picture on several
    // frames. Its cache key changes with every write, so an equal key is the same picture.
    std::optional<Image> segmentedPicture_;
    std::optional<Tensor> segmented_;

    // The rendering thread's: the blended probabilities (an export's: its last picture's),
    // their mask of the last area at the last picture size, stretched to the last mask size,
    // and the pictures seen.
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
