#pragma once

#include "Analysis/VideoAnalysis.h"
#include "Math/ProjectTime.h"

#include <QFuture>
#include <QImage>

#include <filesystem>
#include <vector>

// Finds abrupt picture changes by comparing tiny renditions of frames sampled at a fixed
// rate. Stateless; make one per run.
class SceneChangeDetector {
public:
    struct SceneChange {
        ProjectTime time;         // the sampling time of the frame that differs from its predecessor
        double confidence = 0;    // 0...1
        friend bool operator==(const SceneChange&, const SceneChange&) = default;
    };

    // Frames at i / sampleRate, fitted in 320 × 180 and compared at a tenth of that; a
    // difference above threshold(sensitivity) is a change. In time order; fails only
    // when the movie cannot be read. Runs on the thread pool.
    QFuture<Result<std::vector<SceneChange>, VideoAnalysisError>> detect(const std::filesystem::path& movieFile,
                                                                          double sensitivity, double sampleRate);

    // 0.15 − 0.12 × sensitivity: a higher sensitivity finds more changes.
    static double threshold(double sensitivity);
    // The mean over pixels of (|ΔR| + |ΔG| + |ΔB|) / (3 × 255), alpha ignored; the two
    // images have the same size and format.
    static double difference(const QImage& a, const QImage& b);
    // min(difference / 0.3, 1)
    static double confidence(double difference);
};
