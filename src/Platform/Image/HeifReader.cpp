/*
 * Decodes the primary image of a HEIF file held in memory into an RGBA8888 QImage. The steps run
 * from the file type test through context, handle and claimed size to decoding, and the first that
 * fails ends the read with nullopt. Each libheif object goes into a unique_ptr, so early returns
 * release it too. The pixels are copied last, so the picture outlives the decoder's objects and
 * the input bytes.
 */
#include "Platform/Image/HeifReader.h"

#include "Platform/Image/Image.h"

#include <libheif/heif.h>

#include <climits>
#include <cstring>
#include <memory>

namespace {

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

}  // namespace

namespace HeifReader {

bool recognizes(std::span<const std::uint8_t> bytes)
{
    // The file type box comes first; a few dozen bytes tell.
    const int length = static_cast<int>(std::min<std::size_t>(bytes.size(), 64));
    // Twelve bytes hold the box's size, type and major brand, four bytes each.
    return length >= 12 && heif_check_filetype(bytes.data(), length) == heif_filetype_yes_supported;
}

std::optional<QImage> read(std::span<const std::uint8_t> bytes)
{
    if (!recognizes(bytes))
        return std::nullopt;
    const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    // The context refers to the caller's bytes, which must stay in place until read returns.
    if (!context
        || heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code
               != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok)
        return std::nullopt;
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);
    // A small file may claim a huge picture: refused before anything is decoded.
    const QSize claimed(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    if (claimed.isEmpty() || !bitmapSizeAllowed(claimed))
        return std::nullopt;

    heif_image* decodedImage = nullptr;
    if (heif_decode_image(handle.get(), &decodedImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
        != heif_error_Ok)
        return std::nullopt;
    const std::unique_ptr<heif_image, ImageRelease> decoded(decodedImage);
    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    // The decoded size is checked separately from the claimed one, and the stride must cover a
    // full row or the copy below would read past it.
    if (!plane || width <= 0 || height <= 0 || stride < width * 4 || !bitmapSizeAllowed(QSize(width, height)))
        return std::nullopt;
    QImage picture(width, height, QImage::Format_RGBA8888);
    if (picture.isNull())
        return std::nullopt;
    // Copied row by row, as the two bitmaps may pad their rows differently.
    for (int y = 0; y < height; ++y)
        std::memcpy(picture.scanLine(y), plane + static_cast<std::ptrdiff_t>(y) * stride, static_cast<std::size_t>(width) * 4);
    return picture;
}

}  // namespace HeifReader
