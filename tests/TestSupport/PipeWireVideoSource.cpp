/*
 * Runs a PipeWire output stream on a thread loop of its own and pushes single-colour frames
 * through it on request. The callbacks run on the loop's thread, record how far the stream has got
 * and signal; the public methods run on the caller's thread, take the loop's lock and wait for
 * those signals. send() only works while the stream is streaming, so a test calls
 * waitUntilStreaming() once its consumer has connected.
 */
#include "TestSupport/PipeWireVideoSource.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Room for the cursor header, the bitmap header and a square image at four bytes a pixel: an edge
// of 64 adds 16384 bytes to the two headers.
constexpr std::int32_t cursorMetaSize(std::int32_t edge)
{
    return std::int32_t(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + edge * edge * 4;
}
// A limit for a test that fails, never a pause.
constexpr int kWaitSeconds = 60;

}   // namespace

struct PipeWireVideoSource::Impl {
    int width = 0;
    int height = 0;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    // Under the loop's lock.
    pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;
    // Set once a format has arrived and been answered with the buffer and metadata params; nothing
    // clears it.
    bool formatAgreed = false;
    struct Frame {
        QRgb color;
        int x;
        int y;
        // Without a value the frame only moves the pointer and carries no bitmap.
        std::optional<PointerImage> image;
    };
    // Starts true and can only fall: one frame without room for its pointer or its pointer image
    // turns it false for good.
    bool carriedPointer = true;

    void fill(spa_buffer* buffer, const Frame& frame);
};

namespace {

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*)
{
    auto* impl = static_cast<PipeWireVideoSource::Impl*>(data);
    impl->state = state;
    // Waiters test their own condition again after each wake, so any change may signal; `false`
    // means this thread does not wait for them to respond.
    pw_thread_loop_signal(impl->loop, false);
}

void onParamChanged(void* data, uint32_t id, const spa_pod* param)
{
    auto* impl = static_cast<PipeWireVideoSource::Impl*>(data);
    // A null param means the format was cleared, which needs no answer.
    if (id != SPA_PARAM_Format || !param)
        return;
    // The pods are built inside this array, so it has to live until pw_stream_update_params has
    // returned.
    std::uint8_t storage[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage, sizeof storage);
    const int stride = impl->width * 4;
    const spa_pod* params[2];
    // Six buffers by preference, 2 to 16 accepted, each one block: a 64x36 source asks for a
    // stride of 256 and 9216 bytes.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(6, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(stride * impl->height), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    // The consumer may settle on room for a pointer image of 1 to 256 pixels square, with 64 as
    // the default.
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
        SPA_PARAM_META_size, SPA_POD_CHOICE_RANGE_Int(cursorMetaSize(64), cursorMetaSize(1), cursorMetaSize(256))));
    pw_stream_update_params(impl->stream, params, 2);
    impl->formatAgreed = true;
    pw_thread_loop_signal(impl->loop, false);
}

// A cycle went by: a buffer the consumer had may be free again.
void onProcess(void* data)
{
    auto* impl = static_cast<PipeWireVideoSource::Impl*>(data);
    // Wakes send(), which may be waiting for a buffer to come back.
    pw_thread_loop_signal(impl->loop, false);
}

// The stream keeps a pointer to this table while the listener is attached, hence the static
// storage.
const pw_stream_events kEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = onStateChanged;
    events.param_changed = onParamChanged;
    events.process = onProcess;
    return events;
}();

}   // namespace

// Called with the loop's lock held. Pixels and cursor metadata are written independently, so a
// plane that is unmapped or too small still leaves the cursor to be filled in.
void PipeWireVideoSource::Impl::fill(spa_buffer* buffer, const Frame& frame)
{
    spa_data& plane = buffer->datas[0];
    const int stride = width * 4;
    if (plane.data && std::uint64_t(stride) * height <= plane.maxsize) {
        auto* pixels = static_cast<std::uint32_t*>(plane.data);
        // On a little-endian machine a QRgb word lies in memory as B, G, R, A, which is the BGRx
        // order the stream offers; the fourth byte is forced to 0xff.
        std::fill(pixels, pixels + std::size_t(width) * height, frame.color | 0xff000000u);
        plane.chunk->offset = 0;
        plane.chunk->size = std::uint32_t(stride * height);
        plane.chunk->stride = stride;
        plane.chunk->flags = SPA_CHUNK_FLAG_NONE;
    }
    const spa_meta* meta = spa_buffer_find_meta(buffer, SPA_META_Cursor);
    if (!meta || meta->size < sizeof(spa_meta_cursor)) {
        carriedPointer = false;
        return;
    }
    auto* cursor = static_cast<spa_meta_cursor*>(meta->data);
    // An id of 0 would mark the cursor data as invalid.
    cursor->id = 1;
    cursor->flags = 0;
    cursor->position = spa_point{frame.x, frame.y};
    cursor->hotspot = spa_point{0, 0};
    // Buffers are reused, so an offset left by an earlier frame must be cleared: 0 tells the
    // consumer there is no new bitmap.
    cursor->bitmap_offset = 0;
    if (!frame.image)
        return;
    const std::size_t bytes = std::size_t(frame.image->width) * frame.image->height * 4;
    // A 32x32 image needs 4096 bytes after the two headers. One that does not fit is left out,
    // while the position written above still goes out.
    if (sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + bytes > meta->size) {
        carriedPointer = false;
        return;
    }
    cursor->hotspot = spa_point{frame.image->hotspotX, frame.image->hotspotY};
    // The block holds cursor header, bitmap header, then pixels; each offset counts from the start
    // of the structure that contains it.
    cursor->bitmap_offset = sizeof(spa_meta_cursor);
    auto* bitmap = SPA_PTROFF(cursor, cursor->bitmap_offset, spa_meta_bitmap);
    bitmap->format = SPA_VIDEO_FORMAT_BGRA;
    bitmap->size = spa_rectangle{std::uint32_t(frame.image->width), std::uint32_t(frame.image->height)};
    bitmap->stride = frame.image->width * 4;
    bitmap->offset = sizeof(spa_meta_bitmap);
    // Every byte 0xff makes the pointer image an opaque white rectangle.
    std::memset(SPA_PTROFF(bitmap, bitmap->offset, void), 0xff, bytes);
}

PipeWireVideoSource::PipeWireVideoSource(int width, int height) : impl_(std::make_unique<Impl>())
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    Impl& impl = *impl_;
    impl.width = width;
    impl.height = height;
    impl.loop = pw_thread_loop_new("test-video-source", nullptr);
    impl.context = pw_context_new(pw_thread_loop_get_loop(impl.loop), nullptr, 0);
    // Returning here leaves `stream` null, which node(), waitUntilStreaming() and send() check
    // before they use it.
    if (!impl.context || pw_thread_loop_start(impl.loop) < 0)
        return;
    // The loop's thread is already running, so the connection and the stream are made under its
    // lock.
    pw_thread_loop_lock(impl.loop);
    impl.core = pw_context_connect(impl.context, nullptr, 0);
    if (impl.core)
        impl.stream = pw_stream_new(impl.core, "test-screen",
                                    pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                                      PW_KEY_MEDIA_CATEGORY, "Source", nullptr));
    if (impl.stream) {
        // Attached before connecting, so that no state change is missed.
        pw_stream_add_listener(impl.stream, &impl.listener, &kEvents, &impl);
        std::uint8_t storage[1024];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, storage, sizeof storage);
        spa_rectangle size{std::uint32_t(width), std::uint32_t(height)};
        // A rate of 0/1 stands for a variable frame rate: frames come when they are sent.
        spa_fraction rate{0, 1};
        const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
        // As the driver, the stream starts the graph's cycles itself, which send() relies on;
        // mapped buffers give fill() a pointer to write through.
        pw_stream_connect(impl.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), &format, 1);
    }
    pw_thread_loop_unlock(impl.loop);
}

PipeWireVideoSource::~PipeWireVideoSource()
{
    Impl& impl = *impl_;
    if (!impl.loop)
        return;
    pw_thread_loop_lock(impl.loop);
    if (impl.stream)
        pw_stream_destroy(impl.stream);
    if (impl.core)
        pw_core_disconnect(impl.core);
    // Stopping joins the loop's thread, which may need the lock to finish, so the lock is released
    // first. The context goes only after that thread has ended.
    pw_thread_loop_unlock(impl.loop);
    pw_thread_loop_stop(impl.loop);
    if (impl.context)
        pw_context_destroy(impl.context);
    pw_thread_loop_destroy(impl.loop);
}

std::optional<std::uint32_t> PipeWireVideoSource::node()
{
    Impl& impl = *impl_;
    if (!impl.stream)
        return std::nullopt;
    pw_thread_loop_lock(impl.loop);
    // Paused is far enough for a node id, so this needs no consumer. Each signal starts the time
    // limit afresh.
    while (impl.state != PW_STREAM_STATE_PAUSED && impl.state != PW_STREAM_STATE_STREAMING &&
           impl.state != PW_STREAM_STATE_ERROR) {
        if (pw_thread_loop_timed_wait(impl.loop, kWaitSeconds) != 0)
            break;
    }
    const std::uint32_t id = pw_stream_get_node_id(impl.stream);
    pw_thread_loop_unlock(impl.loop);
    return id == SPA_ID_INVALID ? std::nullopt : std::optional(id);
}

int PipeWireVideoSource::connectionForConsumer()
{
    Impl& impl = *impl_;
    if (!impl.context)
        return -1;
    pw_thread_loop_lock(impl.loop);
    int fd = -1;
    if (pw_core* core = pw_context_connect(impl.context, nullptr, 0)) {
        // Takes the descriptor away from the core, so that disconnecting the core does not close
        // it.
        fd = pw_core_steal_fd(core);
        pw_core_disconnect(core);
    }
    pw_thread_loop_unlock(impl.loop);
    return fd;
}

bool PipeWireVideoSource::waitUntilStreaming()
{
    Impl& impl = *impl_;
    if (!impl.stream)
        return false;
    pw_thread_loop_lock(impl.loop);
    // The state and the format arrive through separate callbacks, and the wait ends early only
    // when both are in or the stream has failed.
    while (!(impl.state == PW_STREAM_STATE_STREAMING && impl.formatAgreed) && impl.state != PW_STREAM_STATE_ERROR) {
        if (pw_thread_loop_timed_wait(impl.loop, kWaitSeconds) != 0)
            break;
    }
    const bool streaming = impl.state == PW_STREAM_STATE_STREAMING;
    pw_thread_loop_unlock(impl.loop);
    return streaming;
}

bool PipeWireVideoSource::send(QRgb color, int x, int y, std::optional<PointerImage> image)
{
    Impl& impl = *impl_;
    if (!impl.stream)
        return false;
    pw_thread_loop_lock(impl.loop);
    bool sent = false;
    // The frame goes into a free buffer and out with the cycle the source drives at once;
    // while the consumer holds every buffer, cycles are driven until it gives one back.
    for (int cycle = 0; !sent && impl.state == PW_STREAM_STATE_STREAMING && cycle < kWaitSeconds; ++cycle) {
        if (pw_buffer* buffer = pw_stream_dequeue_buffer(impl.stream)) {
            impl.fill(buffer->buffer, Impl::Frame{color, x, y, image});
            pw_stream_queue_buffer(impl.stream, buffer);
            sent = true;
        }
        pw_stream_trigger_process(impl.stream);
        // onProcess or a state change ends this wait early; otherwise it lasts a second, so the 60
        // cycles take about a minute at most.
        if (!sent)
            pw_thread_loop_timed_wait(impl.loop, 1);
    }
    pw_thread_loop_unlock(impl.loop);
    return sent;
}

bool PipeWireVideoSource::carriesPointer() const
{
    pw_thread_loop_lock(impl_->loop);
    const bool carried = impl_->carriedPointer;
    pw_thread_loop_unlock(impl_->loop);
    return carried;
}
