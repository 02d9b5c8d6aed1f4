/*
 * Checks streaming, opening and copying of files, where a regular file is the one accepted input
 * and anything else ends in an error code. Each test builds its own files in a fresh temporary
 * folder, and the tables run good and bad inputs through the same loop. FIFOs matter because a
 * plain open for reading waits until a writer comes, so the copy table goes through copyWithin,
 * which turns such a wait into a failure.
 */
#include "Support/RegularFile.h"

#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies on another thread so that a copy that blocks fails the test instead of hanging it.
Result<void, RegularFileError> copyWithin(const fs::path& from, const fs::path& to, std::chrono::seconds limit)
{
    auto copying = std::async(std::launch::async, [from, to] { return copyRegularFile(from, to); });
    if (copying.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "the copy of " << from << " blocked";
        // Opening the FIFO for writing completes the reader's pending open, and closing it at the
        // end of the statement gives that reader end of file. Without this the get below would
        // wait forever.
        std::ofstream(from) << "";   // lets a reader blocked on a FIFO go
    }
    return copying.get();
}

// Read a piece at a time, a file comes back whole; what the whole read refuses, the
// stream refuses when it opens.
TEST(RegularFileTest, StreamsAFileInPiecesAndRefusesWhatIsNoRegularFile)
{
    TempDir dir;
    // Large enough that the stream needs more than one piece, which the check after the loop
    // demands.
    const std::string content(200'000, 'v');
    std::ofstream(dir / "file.json", std::ios::binary) << content;
    // The limit equals the file's size, so a file of exactly the limit must still open; the limit
    // of 1000 further down is the refused side.
    Result<RegularFileStream, RegularFileError> stream = RegularFileStream::open(dir / "file.json", content.size());
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->size(), content.size());
    std::string read;
    int pieces = 0;
    for (;;) {
        Result<std::string_view, RegularFileError> piece = stream->next();
        ASSERT_TRUE(piece);
        // An empty piece marks the end of the file, not an error.
        if (piece->empty())
            break;
        read.append(*piece);
        ++pieces;
    }
    EXPECT_EQ(read, content);
    EXPECT_GT(pieces, 1);

    const Result<RegularFileStream, RegularFileError> small = RegularFileStream::open(dir / "file.json", 1000);
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error().code, RegularFileError::Code::tooLarge);
    // The error carries the file's real size, 200000, not the limit that was passed.
    EXPECT_EQ(small.error().size, content.size());

    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Nobody opens the pipe for writing, so an ordinary blocking open would hang here.
    const Result<RegularFileStream, RegularFileError> pipe = RegularFileStream::open(dir / "pipe", 1000);
    ASSERT_FALSE(pipe);
    EXPECT_EQ(pipe.error().code, RegularFileError::Code::notRegular);
}

// The descriptor for a reader of its own (a demuxer): what it reads is the file that was
// checked, and a link is followed to what it names.
TEST(RegularFileTest, OpensOnlyARegularFileForAReaderOfItsOwn)
{
    TempDir dir;
    std::ofstream(dir / "movie.mov", std::ios::binary) << "moov";
    fs::create_symlink(dir / "movie.mov", dir / "link.mov");
    ASSERT_EQ(::mkfifo((dir / "fifo.mov").c_str(), 0600), 0);
    fs::create_symlink(dir / "fifo.mov", dir / "link-to-fifo.mov");
    fs::create_directory(dir / "folder.mov");

    using Code = RegularFileError::Code;
    struct Case {
        const char* name;
        fs::path file;
        // No value means that the open must succeed.
        std::optional<Code> error;
    };
    const Case cases[] = {
        {"a regular file", dir / "movie.mov", std::nullopt},
        {"a link to one", dir / "link.mov", std::nullopt},
        {"a FIFO, refused at once", dir / "fifo.mov", Code::notRegular},
        {"a link to a FIFO", dir / "link-to-fifo.mov", Code::notRegular},
        {"a device", "/dev/zero", Code::notRegular},
        {"a folder", dir / "folder.mov", Code::notRegular},
        {"nothing there", dir / "missing.mov", Code::cannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<FileDescriptor, RegularFileError> opened = openRegularFile(c.file);
        if (c.error) {
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error().code, *c.error);
            continue;
        }
        ASSERT_TRUE(opened) << opened.error().reason();
        // Zero-filled and longer than the content, so the four bytes read are followed by a
        // terminator and the array can be taken as a C string.
        char bytes[8] = {};
        EXPECT_EQ(::read(opened->get(), bytes, sizeof bytes), 4);
        EXPECT_EQ(std::string(bytes), "moov");
    }
}

TEST(RegularFileTest, CopiesOnlyRegularFilesAndLeavesNothingOfAFailedCopy)
{
    TempDir dir;
    // 200003 bytes with a distinct tail, so a copy that loses its last piece does not compare
    // equal.
    std::ofstream(dir / "source.bin", std::ios::binary) << std::string(200000, 'v') << "end";
    std::ofstream(dir / "old.bin") << "an older copy, longer than nothing";
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "device");
    fs::create_directory(dir / "folder");

    using Code = RegularFileError::Code;
    struct Case {
        const char* name;
        fs::path from;
        fs::path to;
        std::optional<Code> error;
        std::string reason;
    };
    // /proc/self/mem passes as a regular file and opens, but reading from offset 0 fails because
    // nothing is mapped there, which gives a read error without special hardware.
    const Case cases[] = {
        {"a regular file", dir / "source.bin", dir / "copy.bin", std::nullopt, ""},
        {"over an older file", dir / "source.bin", dir / "old.bin", std::nullopt, ""},
        {"a FIFO, refused at once", dir / "fifo", dir / "fifo-copy", Code::notRegular, "not a regular file"},
        {"a device", dir / "device", dir / "device-copy", Code::notRegular, "not a regular file"},
        {"a folder", dir / "folder", dir / "folder-copy", Code::notRegular, "not a regular file"},
        {"nothing there", dir / "missing", dir / "missing-copy", Code::cannotOpen, "No such file or directory"},
        {"into a missing folder", dir / "source.bin", dir / "nowhere" / "copy.bin", Code::writeFailed,
         "No such file or directory"},
        {"a file that fails to read", "/proc/self/mem", dir / "mem-copy", Code::readFailed, "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<void, RegularFileError> copied = copyWithin(c.from, c.to, 10s);
        if (!c.error) {
            ASSERT_TRUE(copied) << copied.error().reason();
            EXPECT_EQ(bytesOf(c.to), bytesOf(c.from));
            continue;
        }
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().code, *c.error);
        EXPECT_EQ(copied.error().reason(), c.reason);
        EXPECT_FALSE(fs::exists(c.to));
    }
}

} // namespace
