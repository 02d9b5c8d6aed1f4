/*
 * Captures video from V4L2 devices through FFmpeg and hands each picture to a handler as a 32-bit
 * QImage. Opening a device finds its video stream and prepares a decoder; starting it launches a
 * thread that reads packets, decodes them, converts the frames and calls the handler directly. An
 * atomic flag ends that thread and also breaks off a blocking FFmpeg call. The functions at the
 * end list the device nodes and choose which one to open.
 */
#include "Platform/Camera/CameraDevice.h"
#include "Platform/Media/ScalerPicture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

class V4L2Camera : public CameraDevice {
public:
    // The thread must be gone before anything is freed, since it uses all four objects. The FFmpeg
    // calls accept null, so a camera whose opening failed halfway is cleaned up here too.
    ~V4L2Camera() override
    {
        stop();
        sws_freeContext(scaler_);
        av_frame_free(&frame_);
        avcodec_free_context(&decoder_);
        avformat_close_input(&format_);
    }

    static Result<std::unique_ptr<V4L2Camera>, CameraError> open(const std::string& path)
    {
        static std::once_flag registered;
        // Device formats have to be registered before av_find_input_format() can find them; once
        // per process is enough, whichever thread opens a camera first.
        std::call_once(registered, [] { avdevice_register_all(); });
        const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
        if (!v4l2)
            return fail(CameraError{CameraError::Code::failed, "FFmpeg was built without video4linux2"});

        auto camera = std::unique_ptr<V4L2Camera>(new V4L2Camera());
        camera->format_ = avformat_alloc_context();
        // Set before opening, so that it applies to every blocking call on this context. The
        // pointer stays valid when the unique_ptr is moved, because the camera itself does not
        // move.
        camera->format_->interrupt_callback = {&V4L2Camera::interrupted, camera.get()};
        // On failure FFmpeg frees the context and sets format_ to null, so the destructor does not
        // close it a second time.
        if (const int status = avformat_open_input(&camera->format_, path.c_str(), v4l2, nullptr); status < 0)
            return fail(CameraError{CameraError::Code::cannotOpen, path + ": " + errorText(status)});
        avformat_find_stream_info(camera->format_, nullptr);
        camera->stream_ = av_find_best_stream(camera->format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (camera->stream_ < 0)
            return fail(CameraError{CameraError::Code::cannotOpen, path + ": no video stream"});
        const AVCodecParameters* parameters = camera->format_->streams[camera->stream_]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        // A missing codec leaves decoder_ null, which the next check reports together with a
        // decoder that cannot be set up.
        camera->decoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!camera->decoder_ || avcodec_parameters_to_context(camera->decoder_, parameters) < 0
            || avcodec_open2(camera->decoder_, codec, nullptr) < 0)
            return fail(CameraError{CameraError::Code::cannotOpen, path + ": the camera's format cannot be decoded"});
        camera->frame_ = av_frame_alloc();
        camera->width_ = std::max(parameters->width, 0);
        camera->height_ = std::max(parameters->height, 0);
        return camera;
    }

    int width() const override { return width_; }
    int height() const override { return height_; }

    Result<void, CameraError> start(FrameHandler handler) override
    {
        // A thread that has ended by itself is still joinable, so stop() has to come before
        // another start().
        if (thread_.joinable())
            return fail(CameraError{CameraError::Code::failed, "already started"});
        handler_ = std::move(handler);
        // Cleared before the thread exists: a previous stop() left it set, and the loop would end
        // at once.
        stopping_ = false;
        thread_ = std::thread([this] { readLoop(); });
        return {};
    }

    // The flag goes first, so that interrupted() can break off a read that is waiting for a frame;
    // then the join waits for a running handler to return. Must not be called from the handler, as
    // a thread cannot join itself.
    void stop() override
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    V4L2Camera() = default;

    // FFmpeg polls this during blocking operations and gives up when it returns 1.
    static int interrupted(void* camera) { return static_cast<V4L2Camera*>(camera)->stopping_ ? 1 : 0; }

    // Reads, decodes and hands over one frame at a time: while the handler runs, the
    // driver's ring of buffers overwrites what comes in, so a late frame is dropped.
    void readLoop()
    {
        AVPacket* packet = av_packet_alloc();
        while (!stopping_) {
            // A negative result, be it a device error or a read broken off by interrupted(), ends
            // the thread.
            if (av_read_frame(format_, packet) < 0)
                break;
            if (packet->stream_index == stream_ && avcodec_send_packet(decoder_, packet) >= 0) {
                // One packet may yield no frame or several. Taking them all leaves the decoder
                // ready to accept the next packet.
                while (avcodec_receive_frame(decoder_, frame_) >= 0)
                    deliver();
            }
            // Reached for skipped and rejected packets as well, since each successful read gives
            // the packet new data to release.
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }

    void deliver()
    {
        // Taken before the conversion, so the time spent on that does not shift the frame's
        // timestamp.
        const auto taken = std::chrono::steady_clock::now().time_since_epoch();
        QImage image = scalerPicture(QSize(frame_->width, frame_->height), QImage::Format_RGB32);
        // Keeps the existing context while size and pixel format stay the same and replaces it
        // when they change. Source and destination sizes are equal, so only the pixel format is
        // converted.
        scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                       frame_->width, frame_->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                       nullptr);
        if (!scaler_ || image.isNull())
            return;
        std::uint8_t* destination[1] = {image.bits()};
        // The image's own line length is used because its rows may be padded beyond width times 4
        // bytes.
        const int destinationStride[1] = {static_cast<int>(image.bytesPerLine())};
        sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, destination, destinationStride);
        handler_(CameraFrame{std::move(image), taken});
    }

    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;   // reading thread only
    int stream_ = -1;
    int width_ = 0;
    int height_ = 0;
    FrameHandler handler_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}   // namespace

std::vector<std::string> videoDevicePaths()
{
    std::vector<std::string> paths;
    std::error_code error;
    // With the error code, a directory that cannot be read gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("video") && entry.is_character_file(error))
            paths.push_back(entry.path().string());
    }
    // Directory order is unspecified. The sort compares text, so "/dev/video10" comes before
    // "/dev/video2".
    std::sort(paths.begin(), paths.end());
    return paths;
}

Result<std::unique_ptr<CameraDevice>, CameraError> openV4L2Camera(const std::string& deviceUniqueID)
{
    if (!deviceUniqueID.empty()) {
        std::error_code error;
        // Separates a missing device from one that is there but fails to open, which is reported
        // with the error from open().
        if (!std::filesystem::exists(deviceUniqueID, error))
            return fail(CameraError{CameraError::Code::noCamera, "no camera at " + deviceUniqueID});
        auto camera = V4L2Camera::open(deviceUniqueID);
        if (!camera)
            return fail(camera.error());
        return std::unique_ptr<CameraDevice>(std::move(*camera));
    }
    // The first device that opens as a camera: metadata nodes beside it do not.
    std::optional<CameraError> firstError;
    for (const std::string& path : videoDevicePaths()) {
        auto camera = V4L2Camera::open(path);
        if (camera)
            return std::unique_ptr<CameraDevice>(std::move(*camera));
        // The first failure is kept: if /dev/video0 is in use and /dev/video1 has no video stream,
        // the caller hears about /dev/video0.
        if (!firstError)
            firstError = camera.error();
    }
    if (firstError)
        return fail(*firstError);
    return fail(CameraError{CameraError::Code::noCamera, "no camera is connected"});
}
