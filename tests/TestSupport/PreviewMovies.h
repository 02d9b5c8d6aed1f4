#pragma once

#include "Playback/PreviewRenderer.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/GuiApplication.h"
#include "TestSupport/ProjectSamples.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

// Records what it is asked to compose and hands back the recording's frame itself, so the
// picture's colour tells the frame it was composed from. The preview composes on a worker:
// the records are read under the lock.
struct ComposeLog {
    int composersMade = 0;   // composers are made on the main thread
    std::vector<double> times;
    std::vector<int> sourceFrames;
    std::vector<bool> withCamera;
    std::vector<double> cornerRadii;
    mutable std::mutex lock;

    std::size_t count() const
    {
        std::lock_guard guard(lock);
        return times.size();
    }
    double lastTime() const
    {
        std::lock_guard guard(lock);
        return times.empty() ? -1 : times.back();
    }
    int lastSourceFrame() const
    {
        std::lock_guard guard(lock);
        return sourceFrames.empty() ? -2 : sourceFrames.back();
    }
    bool lastWithCamera() const
    {
        std::lock_guard guard(lock);
        return !withCamera.empty() && withCamera.back();
    }
    double lastCornerRadius() const
    {
        std::lock_guard guard(lock);
        return cornerRadii.empty() ? -1 : cornerRadii.back();
    }
};

class PassThroughComposer : public PreviewComposer {
public:
    PassThroughComposer(ComposeLog& log, QSize canvas) : log_(log), canvas_(canvas) {}
    Image composeFrame(const Image& source, const Clip& clip, ProjectTime sourceTime, const CursorTrack&, const EventTrack&,
                       const std::optional<Image>& cameraFrame) override
    {
        std::lock_guard guard(log_.lock);
        log_.cornerRadii.push_back(clip.frame.cornerRadius);
        log_.times.push_back(sourceTime.seconds);
        log_.sourceFrames.push_back(frameIndexOf(source.qimage()));
        log_.withCamera.push_back(cameraFrame.has_value());
        return source.resized(canvas_);
    }

private:
    ComposeLog& log_;
    QSize canvas_;
};

PreviewComposers loggingComposers(ComposeLog& log)
{
    return [&log](QSize canvas, LookScales) {
        ++log.composersMade;
        return std::make_unique<PassThroughComposer>(log, canvas);
    };
}

// The frame-index movie (and a camera movie) in a bundle's media folder, made once.
class PreviewMovies : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ensureGuiApplication();
        folder_ = new TempDir;
        std::filesystem::create_directories(*folder_ / "media");
        ASSERT_TRUE(makeFrameIndexMovie(*folder_ / "media" / "index.mov"));
        ASSERT_TRUE(makeColorMovie((*folder_ / "media" / "camera.mov").string(), {"red"}, "64x36", 2.0));
    }
    static void TearDownTestSuite() { delete folder_; }
    static const std::filesystem::path& bundleFolder() { return folder_->path(); }

    // A clip of the movie at timeline 10 from source 0.5 to 2, at speed 2.
    static Clip indexClip()
    {
        Clip clip = sampleClip("index", 10, 0.5, 2.0, 2);
        clip.sourceVideoPath = "media/index.mov";
        clip.sourceSize = Size{64, 36};
        return clip;
    }

    inline static TempDir* folder_ = nullptr;
};
