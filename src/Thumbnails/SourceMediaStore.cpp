/*
 * Stores a source's filmstrip or waveform as one file in the bundle's "thumbnails" folder and
 * gives it back only while the source's path, size and modification time are unchanged. Those
 * three form the SourceStamp, which both names the file and is repeated in its header. Writing
 * encodes the pictures, puts them behind the header, appends a SHA-256 digest and moves a
 * temporary file into place. Reading goes the other way: the digest is checked first, then the
 * header, and only then are pictures decoded. A store that fails a check is reported as absent, so
 * the caller simply makes the pictures again.
 */
#include "Thumbnails/SourceMediaStore.h"

#include "Support/RegularFile.h"
#include "Support/TempFile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace SourceMediaStore {

namespace {

constexpr std::string_view kMagic = "VELNORMS";
// parse refuses other versions, so this must change whenever the layout does. The version is not
// part of the file name, so a store in the new layout replaces the old one of the same source
// contents.
constexpr std::uint32_t kFormatVersion = 1;
constexpr std::size_t kDigestBytes = 32;   // SHA-256
// 32 frames of a few tens of kilobytes, or one waveform picture.
constexpr std::uintmax_t kMaxStoreBytes = std::uintmax_t{64} << 20;
// Applies to writing and reading alike; a strip written with more frames could not be read back.
constexpr std::uint32_t kMaxFrames = 32;
constexpr int kJpegQuality = 78;
// Larger than any picture of ours: a frame is 288 high, a waveform 96 high and 8192 wide.
constexpr int kMaxPictureSide = 8192;

std::string digestOf(std::string_view bytes)
{
    const QByteArray digest = QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                                       QCryptographicHash::Sha256);
    return digest.toStdString();
}

// 16 hexadecimal digits of the text's digest.
std::string hexKey(std::string_view text)
{
    // Eight bytes are enough for a file name: should two keys ever coincide, parse still compares
    // the full path, size and time in the header.
    return QByteArray::fromStdString(digestOf(text).substr(0, 8)).toHex().toStdString();
}

// The source's file name with only plain characters, for a person reading the folder.
std::string plainName(const std::string& path)
{
    // The cut counts bytes and may split a UTF-8 character. That does no harm, because the loop
    // below turns every byte from 0x80 up into an underscore.
    std::string name = fs::path(path).filename().string();
    if (name.size() > 48)
        name.resize(48);
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || !(std::isalnum(u) != 0 || c == '.' || c == '_' || c == '-'))
            c = '_';
    }
    return name.empty() ? std::string("source") : name;
}

// The two stores of one source differ in this suffix alone, which also lets removeOlder tell them
// apart.
std::string kindSuffix(Kind kind) { return kind == Kind::filmstrip ? "-strip.store" : "-wave.store"; }

// "clip-<name>-<path key>-": what every store of the path's contents begins with.
std::string pathPrefix(const SourceStamp& source)
{
    // The key keeps apart paths whose plain names are equal: "a b.mov" and "a_b.mov" both become
    // "a_b.mov".
    return "clip-" + plainName(source.path) + "-" + hexKey("path\n" + source.path) + "-";
}

std::string contentKey(const SourceStamp& source)
{
    // The line breaks keep the numbers apart: size 12 with time 3 would otherwise give the same
    // text as size 1 with time 23.
    return hexKey("content\n" + source.path + "\n" + std::to_string(source.size) + "\n" + std::to_string(source.modified));
}

// Builds a store in memory: numbers at fixed width, and byte strings behind a 32-bit length, so
// "abc" takes seven bytes.
class Writer {
public:
    void u32(std::uint32_t value) { raw(&value, sizeof value); }
    void u64(std::uint64_t value) { raw(&value, sizeof value); }
    void bytes(std::string_view value)
    {
        u32(static_cast<std::uint32_t>(value.size()));
        out_.append(value);
    }
    std::string& out() { return out_; }

private:
    // Little-endian, as every machine this runs on.
    void raw(const void* data, std::size_t size) { out_.append(static_cast<const char*>(data), size); }
    std::string out_;
};

// Walks over bytes it does not own; the views it hands out last only as long as those bytes. After
// a failed read the position may already have moved, so the caller must give up.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool u32(std::uint32_t& value) { return raw(&value, sizeof value); }
    bool u64(std::uint64_t& value) { return raw(&value, sizeof value); }
    bool bytes(std::string_view& value)
    {
        std::uint32_t size = 0;
        // Compared with what is left rather than added to at_, so a huge stored length cannot wrap
        // around. at_ never passes the end, which keeps the subtraction from going below zero.
        if (!u32(size) || size > in_.size() - at_)
            return false;
        value = in_.substr(at_, size);
        at_ += size;
        return true;
    }
    bool atEnd() const { return at_ == in_.size(); }

private:
    bool raw(void* data, std::size_t size)
    {
        if (size > in_.size() - at_)
            return false;
        // Copied, because a number after a string of odd length is not aligned.
        std::memcpy(data, in_.data() + at_, size);
        at_ += size;
        return true;
    }
    std::string_view in_;
    std::size_t at_ = 0;
};

// parse reads these fields in the same order and widths; change both together, and kFormatVersion
// with them.
void writeHeader(Writer& out, Kind kind, const SourceStamp& source, double duration, std::size_t pictures)
{
    out.out().append(kMagic);
    out.u32(kFormatVersion);
    out.u32(kind == Kind::filmstrip ? 1 : 2);
    out.bytes(source.path);
    out.u64(source.size);
    out.u64(static_cast<std::uint64_t>(source.modified));
    // The bit pattern is stored, so the duration comes back exactly as it was.
    out.u64(std::bit_cast<std::uint64_t>(duration));
    out.u32(static_cast<std::uint32_t>(pictures));
}

// Gives an empty string for a null image or a failed save. In a filmstrip that becomes a slot of
// length zero.
std::string encoded(const QImage& image, const char* format, int quality = -1)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        return {};
    return bytes.toStdString();
}

// A picture of the expected format and a sane size; a null image for anything else.
QImage decoded(std::string_view bytes, const char* format)
{
    if (bytes.empty())
        return {};
    // fromRawData does not copy, so the bytes must stay alive until read() below has returned.
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer, format);
    // Without this, Qt would look at the content and might read a format other than the one asked
    // for.
    reader.setDecideFormatFromContent(false);
    // The size is asked for before the pixels are decoded, so an oversized picture is refused
    // before memory is taken for it.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        return {};
    return reader.read();
}

// The pictures' bytes of a store that is whole, of our format and of this source and kind.
struct Content {
    double duration = 0;
    std::vector<std::string_view> pictures;
};

// The pictures returned are views into file, so the caller must keep that string until it has
// decoded them.
std::optional<Content> parse(std::string_view file, Kind kind, const SourceStamp& source)
{
    // At least 40 bytes, the magic and the digest; this also keeps the subtraction below from
    // wrapping around.
    if (file.size() < kMagic.size() + kDigestBytes || !file.starts_with(kMagic))
        return std::nullopt;
    const std::string_view body = file.substr(0, file.size() - kDigestBytes);
    // Done before any field is read, so a cut-off or altered file ends here.
    if (digestOf(body) != file.substr(body.size()))
        return std::nullopt;
    Reader in(body.substr(kMagic.size()));
    std::uint32_t version = 0;
    std::uint32_t storedKind = 0;
    std::string_view path;
    std::uint64_t size = 0;
    std::uint64_t modified = 0;
    std::uint64_t duration = 0;
    std::uint32_t count = 0;
    // The version is tested as soon as it is read, since the fields after it have this meaning in
    // this version only.
    if (!in.u32(version) || version != kFormatVersion || !in.u32(storedKind)
        || storedKind != (kind == Kind::filmstrip ? 1u : 2u) || !in.bytes(path) || !in.u64(size)
        || !in.u64(modified) || !in.u64(duration) || !in.u32(count))
        return std::nullopt;
    if (path != source.path || size != source.size || static_cast<std::int64_t>(modified) != source.modified)
        return std::nullopt;
    // A waveform store may pass with no picture at all; readWaveform then asks for exactly one.
    if (count > (kind == Kind::filmstrip ? kMaxFrames : 1u))
        return std::nullopt;
    Content content;
    content.duration = std::bit_cast<double>(duration);
    if (!std::isfinite(content.duration) || content.duration < 0)
        return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view picture;
        if (!in.bytes(picture))
            return std::nullopt;
        content.pictures.push_back(picture);
    }
    if (!in.atEnd())
        return std::nullopt;
    return content;
}

std::optional<std::string> readStore(const fs::path& file)
{
    auto bytes = readRegularFile(file, kMaxStoreBytes);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

// Drops the stores of this kind that earlier contents of the path left.
void removeOlder(const fs::path& bundle, const SourceStamp& source, Kind kind, const fs::path& kept)
{
    const std::string prefix = pathPrefix(source);
    const std::string suffix = kindSuffix(kind);
    std::error_code error;
    std::vector<fs::path> older;
    // Files are collected first and removed afterwards, since removing entries during the
    // iteration leaves it unspecified what the iterator still returns.
    for (const fs::directory_entry& entry : fs::directory_iterator(bundle / "thumbnails", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix) && entry.path() != kept)
            older.push_back(entry.path());
    }
    for (const fs::path& file : older)
        fs::remove(file, error);
}

bool writeStore(const fs::path& bundle, const SourceStamp& source, Kind kind, std::string content)
{
    const fs::path destination = fileFor(bundle, source, kind);
    std::error_code error;
    fs::create_directories(destination.parent_path(), error);
    // The digest covers everything before it, header included, so nothing may be appended after
    // this.
    content.append(digestOf(content));
    // Written in the destination's own folder, so the finished file need not cross file systems
    // when it is moved.
    auto temp = TempFile::inFolder(destination.parent_path(), "clip-writing-", ".tmp");
    if (!temp)
        return false;
    {
        std::ofstream out(temp->path(), std::ios::binary | std::ios::trunc);
        out.write(content.data(), std::streamsize(content.size()));
        // Closing flushes the last bytes, so a full disk may show only now; the stream is tested
        // after it.
        out.close();
        if (!out)
            return false;
    }
    if (!temp->moveOver(destination))
        return false;
    // Comes last, so that a failed write leaves the earlier stores where they are.
    removeOlder(bundle, source, kind, destination);
    return true;
}

} // namespace

std::optional<SourceStamp> stampOf(const fs::path& bundle, const std::string& relativePath)
{
    if (relativePath.empty())
        return std::nullopt;
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is stamped with its target's size
    // and time.
    if (::stat((bundle / relativePath).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Time in nanoseconds: 2 s and 5 ns become 2000000005. Two edits within one second can thus
    // still differ where the file system keeps such times.
    return SourceStamp{relativePath, static_cast<std::uintmax_t>(info.st_size),
                       std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

fs::path fileFor(const fs::path& bundle, const SourceStamp& source, Kind kind)
{
    // Changed contents give another name, so a read after an edit finds no file; the old one stays
    // until the next write of its kind.
    return bundle / "thumbnails" / (pathPrefix(source) + contentKey(source) + kindSuffix(kind));
}

std::optional<Filmstrip> readFilmstrip(const fs::path& bundle, const SourceStamp& source, int frameCount)
{
    const std::optional<std::string> file = readStore(fileFor(bundle, source, Kind::filmstrip));
    if (!file)
        return std::nullopt;
    const std::optional<Content> content = parse(*file, Kind::filmstrip, source);
    // The frame count is not in the file name: a strip stored with 24 frames is no answer to a
    // request for 12, and storing 12 replaces it.
    if (!content || frameCount < 1 || content->pictures.size() != std::size_t(frameCount))
        return std::nullopt;
    Filmstrip strip{{}, content->duration};
    bool any = false;
    for (std::string_view picture : content->pictures) {
        QImage frame = decoded(picture, "jpeg");
        // A frame stored as made is never empty only to fail decoding now.
        if (frame.isNull() && !picture.empty())
            return std::nullopt;
        // Empty slots stay as null images so that each index keeps its time; a strip of nothing
        // but empty slots counts as not stored.
        any = any || !frame.isNull();
        strip.frames.push_back(std::move(frame));
    }
    if (!any)
        return std::nullopt;
    return strip;
}

std::optional<QImage> readFirstFrame(const fs::path& bundle, const SourceStamp& source)
{
    const std::optional<std::string> file = readStore(fileFor(bundle, source, Kind::filmstrip));
    if (!file)
        return std::nullopt;
    const std::optional<Content> content = parse(*file, Kind::filmstrip, source);
    if (!content)
        return std::nullopt;
    // Takes the first slot that holds a picture, whatever the strip's frame count, and decodes no
    // other. If that one fails to decode, later ones are not tried.
    for (std::string_view picture : content->pictures)
        if (!picture.empty()) {
            QImage frame = decoded(picture, "jpeg");
            return frame.isNull() ? std::nullopt : std::optional<QImage>(std::move(frame));
        }
    return std::nullopt;
}

std::optional<Waveform> readWaveform(const fs::path& bundle, const SourceStamp& source)
{
    const std::optional<std::string> file = readStore(fileFor(bundle, source, Kind::waveform));
    if (!file)
        return std::nullopt;
    const std::optional<Content> content = parse(*file, Kind::waveform, source);
    if (!content || content->pictures.size() != 1)
        return std::nullopt;
    QImage picture = decoded(content->pictures.front(), "png");
    if (picture.isNull())
        return std::nullopt;
    return Waveform{std::move(picture), content->duration};
}

bool writeFilmstrip(const fs::path& bundle, const SourceStamp& source, const Filmstrip& strip)
{
    if (strip.frames.empty() || strip.frames.size() > kMaxFrames)
        return false;
    Writer out;
    writeHeader(out, Kind::filmstrip, source, strip.duration, strip.frames.size());
    // A null frame is written with length zero rather than skipped, which keeps the later frames
    // in their slots.
    for (const QImage& frame : strip.frames)
        out.bytes(encoded(frame, "jpeg", kJpegQuality));
    return writeStore(bundle, source, Kind::filmstrip, std::move(out.out()));
}

bool writeWaveform(const fs::path& bundle, const SourceStamp& source, const Waveform& waveform)
{
    const std::string picture = encoded(waveform.picture, "png");
    // A waveform has just this one picture, so unlike a strip with a missing frame it is not
    // stored without it.
    if (picture.empty())
        return false;
    Writer out;
    writeHeader(out, Kind::waveform, source, waveform.duration, 1);
    out.bytes(picture);
    return writeStore(bundle, source, Kind::waveform, std::move(out.out()));
}

} // namespace SourceMediaStore
