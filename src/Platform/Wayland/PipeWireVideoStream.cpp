/*
 * Connects to one PipeWire video node and turns its shared-memory buffers into QImages that borrow
 * the pixels. connect() builds loop, context, core and stream in that order, then offers a format;
 * the rest happens in callbacks on the loop's thread. onParamChanged settles the picture size,
 * onStateChanged announces streaming or failure, and onProcess reads that size to check and wrap
 * buffers. A buffer handed out returns through giveBack, which queues it again under the loop's
 * lock. The callbacks share one Impl, and tearDown releases its parts in nearly the reverse order.
 */
#include "Platform/Wayland/PipeWireVideoStream.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <fcntl.h>

#include <mutex>

// The address of this object is the data pointer of both listeners and is kept in each lent
// buffer, so it stays in one heap allocation while the owning unique_ptr moves.
struct PipeWireVideoStream::Impl {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    // PipeWire links these hooks into its own listener lists, so they must outlive the core and
    // the stream they are attached to.
    spa_hook coreListener{};
    spa_hook streamListener{};
    Handlers handlers;
    int width = 0;
    int height = 0;
    spa_video_format format = SPA_VIDEO_FORMAT_UNKNOWN;
    bool streaming = false;
    bool failed = false;   // under the loop's lock

    // Stream errors, core errors and bad formats can follow one another for a single cause; the
    // flag lets only the first message reach onFailure.
    void fail(const std::string& message)
    {
        if (failed)
            return;
        failed = true;
        handlers.onFailure(message);
    }
    void tearDown();
};

namespace {

// Room for the pointer's position and an image of up to 256x256 (64x64 preferred) in BGRA.
constexpr std::int32_t cursorMetaSize(std::int32_t edge)
{
    // The size is the two headers plus four bytes a pixel: an edge of 64 adds 64 * 64 * 4 = 16384
    // bytes, an edge of 256 adds 262144.
    return std::int32_t(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + edge * edge * 4;
}

// A stream buffer lent out as a frame; it goes back when the frame's last copy goes.
struct LentBuffer {
    PipeWireVideoStream::Impl* impl;
    pw_buffer* buffer;
};

// QImage calls this as its cleanup function on whichever thread drops the last copy, hence the
// lock around the stream call. It owns the LentBuffer that onProcess allocated and deletes it.
void giveBack(void* info)
{
    auto* lent = static_cast<LentBuffer*>(info);
    // The loop's lock is recursive: the frame may also go on PipeWire's own thread.
    pw_thread_loop_lock(lent->impl->loop);
    if (lent->impl->stream)
        pw_stream_queue_buffer(lent->impl->stream, lent->buffer);
    pw_thread_loop_unlock(lent->impl->loop);
    delete lent;
}

// The pointer as the buffer carries it, when it carries any.
void reportCursor(const PipeWireVideoStream::Impl& impl, spa_buffer* buffer)
{
    const spa_meta* meta = spa_buffer_find_meta(buffer, SPA_META_Cursor);
    // The size is checked before the header is read, since the other side decides how large the
    // metadata is.
    if (!meta || meta->size < sizeof(spa_meta_cursor))
        return;
    const auto* cursor = static_cast<const spa_meta_cursor*>(meta->data);
    if (!spa_meta_cursor_is_valid(cursor))
        return;
    StreamCursor report{double(cursor->position.x), double(cursor->position.y), impl.width, impl.height, std::nullopt};
    // An offset below the header's size, such as 0, means no new image came and only the position
    // is reported. The sum is made in 64 bits so that a huge 32-bit offset cannot wrap round and
    // pass the test.
    if (cursor->bitmap_offset >= sizeof(spa_meta_cursor) &&
        std::uint64_t(cursor->bitmap_offset) + sizeof(spa_meta_bitmap) <= meta->size) {
        const auto* bitmap = SPA_PTROFF(cursor, cursor->bitmap_offset, const spa_meta_bitmap);
        if (spa_meta_bitmap_is_valid(bitmap))
            report.bitmap = StreamCursor::Bitmap{int(bitmap->size.width), int(bitmap->size.height), cursor->hotspot.x,
                                                 cursor->hotspot.y};
    }
    impl.handlers.onCursor(report);
}

bool carriesPicture(const PipeWireVideoStream::Impl& impl, const spa_data& plane)
{
    // A missing or non-positive stride is taken as tightly packed rows: 1920 pixels give 7680
    // bytes. onProcess repeats this rule, and the two must agree or the bounds checked here are
    // not those of the image built there.
    const int stride = plane.chunk && plane.chunk->stride > 0 ? plane.chunk->stride : impl.width * 4;
    // The size stays 0 until a format is agreed, so earlier buffers are turned down. The last test
    // keeps the whole image inside the mapping: at 1920x1080 with stride 7680, offset + 8294400
    // must not exceed maxsize.
    return plane.data && plane.chunk && plane.chunk->size > 0 && !(plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) &&
           impl.width > 0 && impl.height > 0 && stride >= impl.width * 4 &&
           std::uint64_t(plane.chunk->offset) + std::uint64_t(stride) * std::uint64_t(impl.height) <= plane.maxsize;
}

void onProcess(void* data)
{
    auto* impl = static_cast<PipeWireVideoStream::Impl*>(data);
    // Every buffer's pointer is reported, but only the newest picture matters: older ones
    // waiting, and buffers that carry only the pointer, are handed straight back.
    pw_buffer* newest = nullptr;
    while (pw_buffer* next = pw_stream_dequeue_buffer(impl->stream)) {
        if (impl->handlers.onCursor)
            reportCursor(*impl, next->buffer);
        if (!carriesPicture(*impl, next->buffer->datas[0])) {
            pw_stream_queue_buffer(impl->stream, next);
            continue;
        }
        // A later picture replaces the one held, which goes back at once; at most one buffer
        // leaves the loop still dequeued.
        if (newest)
            pw_stream_queue_buffer(impl->stream, newest);
        newest = next;
    }
    if (!newest)
        return;
    const spa_data& plane = newest->buffer->datas[0];
    const int stride = plane.chunk->stride > 0 ? plane.chunk->stride : impl->width * 4;
    const auto* pixels = static_cast<const uchar*>(plane.data) + plane.chunk->offset;
    // The const pixel pointer makes the QImage read-only over the shared memory, so writing to a
    // copy detaches it instead of changing the stream's buffer. Ownership of the LentBuffer passes
    // to giveBack.
    QImage frame(pixels, impl->width, impl->height, stride, QImage::Format_RGB32, giveBack,
                 new LentBuffer{impl, newest});
    impl->handlers.onFrame(std::move(frame));
}

void onParamChanged(void* data, uint32_t id, const spa_pod* param)
{
    auto* impl = static_cast<PipeWireVideoStream::Impl*>(data);
    // A null param means the format was cleared; the last size is then kept until a new format
    // arrives.
    if (id != SPA_PARAM_Format || !param)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) {
        impl->fail("the screen-sharing stream sent a format that cannot be read");
        return;
    }
    // Both accepted formats put blue first in four bytes, which is what lets onProcess wrap either
    // as Format_RGB32 without converting.
    if (info.format != SPA_VIDEO_FORMAT_BGRx && info.format != SPA_VIDEO_FORMAT_BGRA) {
        impl->fail("the screen-sharing stream chose a pixel format other than BGRx or BGRA");
        return;
    }
    impl->format = info.format;
    impl->width = static_cast<int>(info.size.width);
    impl->height = static_cast<int>(info.size.height);

    // Shared memory only: mapped by PipeWire, read in place.
    std::uint8_t storage[512];
    // The params built below point into storage on this stack frame, so they must be passed on
    // before the function returns.
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage, sizeof storage);
    const spa_pod* params[2];
    // The data types are a bit mask, one bit for each memory kind. DMA buffers are left out
    // because onProcess reads pixels through a plain pointer.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    std::uint32_t count = 1;
    if (impl->handlers.onCursor)
        params[count++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
            SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(cursorMetaSize(64), cursorMetaSize(1), cursorMetaSize(256))));
    pw_stream_update_params(impl->stream, params, count);
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
{
    auto* impl = static_cast<PipeWireVideoStream::Impl*>(data);
    if (state == PW_STREAM_STATE_ERROR)
        impl->fail(std::string("the screen-sharing stream failed: ") + (error ? error : "no reason given"));
    else if (state == PW_STREAM_STATE_STREAMING && !impl->streaming) {
        impl->streaming = true;
        impl->handlers.onStreaming();
    }
    else if (state == PW_STREAM_STATE_UNCONNECTED && impl->streaming)
        impl->fail("the screen-sharing stream ended");
}

void onCoreError(void* data, uint32_t id, int, int, const char* message)
{
    // Only errors on the core itself mean the connection is lost; errors reported for other ids
    // are ignored here.
    if (id == PW_ID_CORE)
        static_cast<PipeWireVideoStream::Impl*>(data)->fail(std::string("PipeWire connection failed: ") +
                                                            (message ? message : "no reason given"));
}

// The listener keeps a pointer to this table, so it has static lifetime; callbacks not set stay
// null and are skipped.
const pw_stream_events kStreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = onStateChanged;
    events.param_changed = onParamChanged;
    events.process = onProcess;
    return events;
}();

const pw_core_events kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = onCoreError;
    return events;
}();

}   // namespace

// A null loop marks an Impl already torn down or never started, so stop() followed by the
// destructor does the work once. Members still null from a connect() that gave up halfway are
// passed over.
void PipeWireVideoStream::Impl::tearDown()
{
    if (!loop)
        return;
    pw_thread_loop_lock(loop);
    if (stream) {
        pw_stream_disconnect(stream);
        pw_stream_destroy(stream);
        stream = nullptr;
    }
    if (core) {
        pw_core_disconnect(core);
        core = nullptr;
    }
    // The lock must be released before the stop, which waits for the thread to finish; the thread
    // needs the lock to leave its loop.
    pw_thread_loop_unlock(loop);
    pw_thread_loop_stop(loop);
    // The context uses the loop, so it goes after the thread has ended and before the loop is
    // destroyed.
    if (context)
        pw_context_destroy(context);
    context = nullptr;
    pw_thread_loop_destroy(loop);
    loop = nullptr;
}

PipeWireVideoStream::PipeWireVideoStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PipeWireVideoStream::~PipeWireVideoStream() { stop(); }

void PipeWireVideoStream::stop() { impl_->tearDown(); }

// Success means only that the connection was requested; the format, the streaming state and later
// failures arrive through the handlers.
Result<std::unique_ptr<PipeWireVideoStream>, PipeWireError> PipeWireVideoStream::connect(int fd, std::uint32_t nodeID,
                                                                                         int width, int height,
                                                                                         Handlers handlers)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });

    auto impl = std::make_unique<Impl>();
    impl->handlers = std::move(handlers);
    impl->loop = pw_thread_loop_new("velnor-screencast", nullptr);
    if (!impl->loop)
        return fail(PipeWireError{"PipeWire's thread could not be made"});
    // From here on the stream object tears down whatever was made.
    std::unique_ptr<PipeWireVideoStream> stream(new PipeWireVideoStream(std::move(impl)));
    Impl& made = *stream->impl_;
    made.context = pw_context_new(pw_thread_loop_get_loop(made.loop), nullptr, 0);
    if (!made.context || pw_thread_loop_start(made.loop) < 0)
        return fail(PipeWireError{"PipeWire could not be started"});

    // The thread is running now, so PipeWire calls need its lock. Holding it to the end of the
    // setup also keeps callbacks from seeing a half-built Impl.
    pw_thread_loop_lock(made.loop);
    auto unlock = [&made] { pw_thread_loop_unlock(made.loop); };
    // The copy gets a number of 3 or above, clear of the standard streams, and is closed on exec.
    // A failed copy leaves core null and takes the same error path as a failed connection.
    const int ownFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    made.core = ownFd >= 0 ? pw_context_connect_fd(made.context, ownFd, nullptr, 0) : nullptr;   // takes the fd
    if (!made.core) {
        // Returning destroys the stream object, whose tearDown joins the loop's thread, so the
        // lock has to be given up first.
        unlock();
        return fail(PipeWireError{"the screen-sharing PipeWire connection could not be opened"});
    }
    pw_core_add_listener(made.core, &made.coreListener, &kCoreEvents, &made);
    made.stream = pw_stream_new(made.core, "velnor-screen",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                  PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!made.stream) {
        unlock();
        return fail(PipeWireError{"the screen-sharing stream could not be made"});
    }
    pw_stream_add_listener(made.stream, &made.streamListener, &kStreamEvents, &made);

    std::uint8_t storage[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage, sizeof storage);
    // Each side falls back by itself: a hint of 0 by 1440 prefers 1920x1440. It is only a
    // preference, and onParamChanged takes the size really agreed.
    spa_rectangle preferred{static_cast<uint32_t>(width > 0 ? width : 1920), static_cast<uint32_t>(height > 0 ? height : 1080)};
    spa_rectangle smallest{1, 1};
    spa_rectangle largest{16384, 16384};
    // A rate of 0/1 stands for a variable frame rate, fitting a source that sends pictures only on
    // change.
    spa_fraction anyRate{0, 1};
    spa_fraction lowestRate{0, 1};
    spa_fraction highestRate{1000, 1};
    // The first entry of a choice is its default, so BGRx appears twice: once as the preference,
    // once among the alternatives.
    const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&preferred, &smallest, &largest),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&anyRate, &lowestRate, &highestRate)));
    // MAP_BUFFERS is what fills the data pointer carriesPicture tests. Without the RT_PROCESS
    // flag, onProcess runs on the loop's thread like the other callbacks, so they share Impl
    // without further locking.
    const int connected =
        pw_stream_connect(made.stream, PW_DIRECTION_INPUT, nodeID,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), &format, 1);
    unlock();
    if (connected < 0)
        return fail(PipeWireError{"the screen-sharing stream could not be connected"});
    return stream;
}
