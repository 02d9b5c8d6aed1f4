#include "Document/Recording/CursorTrack.h"
#include "Document/Recording/EventTrack.h"
#include "Document/Recording/TrackFile.h"

#include "TestSupport/MemoryLimit.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>

#include <cmath>
#include <fstream>
#include <limits>

namespace {

std::vector<std::string> entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TrackFile, ReplacesAFileWholeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    std::ofstream(dir / "track.json") << "old content that is longer than the new one";
    ASSERT_TRUE(TrackFile::writeAtomically(dir / "track.json", "new"));
    EXPECT_EQ(readTextFile(dir / "track.json"), "new");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"track.json"});
    // As readable as any other file of the bundle, not private like a typical temporary file.
    using std::filesystem::perms;
    const perms mode = std::filesystem::status(dir / "track.json").permissions();
    EXPECT_EQ(mode & (perms::owner_read | perms::owner_write | perms::others_read),
              perms::owner_read | perms::owner_write | perms::others_read);
}

TEST(TrackFile, AFailedWriteChangesNothing)
{
    TempDir dir;
    // A folder where the file should go: the rename fails and the folder stays as it was.
    std::filesystem::create_directories(dir / "track.json" / "inside");
    const auto intoFolder = TrackFile::writeAtomically(dir / "track.json", "data");
    ASSERT_FALSE(intoFolder);
    EXPECT_EQ(intoFolder.error().code, TrackError::Code::writeFailed);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "track.json" / "inside"));

    const auto noFolder = TrackFile::writeAtomically(dir / "missing" / "track.json", "data");
    ASSERT_FALSE(noFolder);
    EXPECT_EQ(noFolder.error().code, TrackError::Code::writeFailed);
    EXPECT_EQ(noFolder.error().message().rfind("Could not write track file: ", 0), 0u);
    EXPECT_NE(noFolder.error().message().find("No such file or directory"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    // A file written before keeps its content when a later write fails.
    ASSERT_TRUE(TrackFile::writeAtomically(dir / "kept.json", "first"));
    std::filesystem::create_directory(dir / "kept.json.new");  // the write cannot make its temporary file
    std::filesystem::create_directory(dir / "kept.json.new" / "busy");
    ASSERT_FALSE(TrackFile::writeAtomically(dir / "kept.json", "second"));
    EXPECT_EQ(readTextFile(dir / "kept.json"), "first");

    // A disk that fills during the write (a file-size limit) keeps the earlier file and
    // leaves no temporary file behind.
    ASSERT_TRUE(TrackFile::writeAtomically(dir / "full.json", "first"));
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &limited);
    const auto full = TrackFile::writeAtomically(dir / "full.json", std::string(64, 'x'));
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(full);
    EXPECT_NE(full.error().message().find("File too large"), std::string::npos) << full.error().message();
    EXPECT_EQ(readTextFile(dir / "full.json"), "first");
    EXPECT_FALSE(std::filesystem::exists(dir / "full.json.new"));
}

TEST(TrackFile, ReadsOnlyRegularFiles)
{
    TempDir dir;
    const TrackBound bound = TrackBound::forRecording(ProjectTime{60});
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    const auto pipe = CursorTrack::read(dir / "pipe.json", bound);  // would block if it were opened
    ASSERT_FALSE(pipe);
    EXPECT_EQ(pipe.error().message(), "Could not read track file: not a regular file");
    EXPECT_EQ(EventTrack::read(dir / "none.json", bound).error().message(),
              "Could not read track file: No such file or directory");
}

TEST(TrackFile, BoundGrowsWithTheRecordingAndKeepsAMinuteOfSlack)
{
    const struct {
        double seconds;
        std::size_t items;
    } cases[] = {
        {0, 14'400},          // a minute at twice the trackers' 120 Hz
        {-5, 14'400},         // a length that makes no sense counts as none
        {std::nan(""), 14'400},
        {std::numeric_limits<double>::infinity(), 14'400},
        {3600, 878'400},      // an hour
        {1e300, 1'000'000'000'000},  // capped, never overflowing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const TrackBound bound = TrackBound::forRecording(ProjectTime{c.seconds});
        EXPECT_EQ(bound.maxItems, c.items);
        EXPECT_EQ(bound.maxBytes, c.items * 256u);
    }
}

// More samples than a minute's recording can have, each small enough that the file stays
// under the byte bound: the count is what refuses it, part-way through the file.
TEST(TrackFile, RefusesMoreItemsThanTheRecordingCanExplain)
{
    TempDir dir;
    const TrackBound bound = TrackBound::forRecording(ProjectTime{0});
    const auto writeSamples = [&](std::size_t count) {
        std::ofstream out(dir / "cursor.json");
        out << R"({"samples":[)";
        for (std::size_t i = 0; i < count; ++i)
            out << (i ? "," : "") << R"({"time":{"seconds":0},"x":1,"y":2,"pressure":0})";
        out << "]}";
    };
    writeSamples(bound.maxItems);
    const auto full = CursorTrack::read(dir / "cursor.json", bound);
    ASSERT_TRUE(full) << full.error().message();
    EXPECT_EQ(full->samples.size(), bound.maxItems);

    writeSamples(bound.maxItems + 1);
    ASSERT_LT(std::filesystem::file_size(dir / "cursor.json"), bound.maxBytes);
    const auto over = CursorTrack::read(dir / "cursor.json", bound);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().code, TrackError::Code::tooLarge);
    EXPECT_EQ(over.error().message(),
              "Track file is larger than its recording can explain: more than 14400 items under \"samples\"");
    EXPECT_TRUE(CursorTrack::load(dir / "cursor.json", bound).samples.empty());
}

// Read as it streams: members around the items, unknown members of any shape and size, a
// repeated items member (the later one counts, as a whole-file parse would have it), items
// that nest too deeply, and an item the usual shape does not fit that is too large to be
// read whole for its error.
TEST(TrackFile, StreamsTheItemsAndRefusesItemsThatCostTooMuch)
{
    TempDir dir;
    const TrackBound bound = TrackBound::forRecording(ProjectTime{60});
    const std::string sample = R"({"time":{"seconds":1},"x":2,"y":3,"pressure":0})";
    const std::string deep = std::string(70, '[') + std::string(70, ']');
    std::string manyValues = "[";
    for (int i = 0; i < 300; ++i)
        manyValues += (i ? ",0" : "0");
    manyValues += "]";
    const struct {
        std::string text;
        std::size_t samples;     // when it reads
        std::string errorPart;   // when it does not
    } cases[] = {
        {R"({"before":{"a":[1,{"b":2}]},"samples":[)" + sample + R"(],"after":"x"})", 1, {}},
        {R"({"samples":[)" + sample + "," + sample + R"(],"samples":[)" + sample + "]}", 1, {}},
        {R"({"samples":[{"time":{"seconds":1},"x":2,"y":3,"pressure":0,"extra":)" + deep + "}]}", 0,
         "The document is nested deeper than 64 levels."},
        {R"({"samples":[{"time":{"seconds":1},"x":2,"y":3,"pressure":0,"extra":)" + manyValues + "}]}", 1, {}},
        {R"({"samples":[{"time":{"seconds":1},"x":2,"y":3,"extra":")" + std::string(70'000, 'x') + "\"}]}", 0,
         "The item is larger than 65536 bytes. (at $.samples[0])"},
        {R"({"other":)" + deep + "}", 0, "nested deeper than 64 levels"},
        {R"({"samples":[)" + sample + R"(,{"time":{"seconds":1},"x":2,"y":3}]})", 0, "(at $.samples[1]"},
        {R"({"samples":"none"})", 0, "Expected an array but found a string. (at $.samples)"},
        {R"([{"samples":[]}])", 0, "Expected an object but found an array."},
        {R"({"samples":[)" + sample, 0, "The given data was not valid JSON."},
        {R"({"samples":[]} trailing)", 0, "The given data was not valid JSON."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        std::ofstream(dir / "cursor.json", std::ios::trunc) << c.text;
        const auto read = CursorTrack::read(dir / "cursor.json", bound);
        if (c.errorPart.empty()) {
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_EQ(read->samples.size(), c.samples);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().code, TrackError::Code::decodeFailed);
            EXPECT_NE(read.error().message().find(c.errorPart), std::string::npos) << read.error().message();
        }
    }
}

// A gigabyte track beside an hour's recording. Read whole it would need more memory than
// the child is given; refused by its size it costs none.
TEST(TrackFile, RefusesAGigabyteTrackAtBoundedMemory)
{
    if (!underMemoryLimit()) {
        EXPECT_EQ(runTestUnderMemoryLimit("TrackFile.RefusesAGigabyteTrackAtBoundedMemory", 768), 0);
        return;
    }
    TempDir dir;
    const std::filesystem::path file = dir / "clip-cursor.json";
    {
        std::ofstream out(file);
        out << R"({"samples":[)";
    }
    std::filesystem::resize_file(file, std::uintmax_t{1} << 30);  // sparse: no disk, no time
    const auto read = CursorTrack::read(file, TrackBound::forRecording(ProjectTime{3600}));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, TrackError::Code::tooLarge);
    EXPECT_EQ(read.error().message(),
              "Track file is larger than its recording can explain: 1073741824 bytes, the limit is 224870400");
    EXPECT_TRUE(EventTrack::load(file, TrackBound::forRecording(ProjectTime{3600})).events.empty());
}

// A file that starts with a byte order mark or ends in NUL bytes (as one padded with zeros
// after a crash does) reads as the whole-text reader reads it: the same track.
TEST(TrackFile, AByteOrderMarkAndTrailingNulBytesReadAsTheWholeTextReaderReadsThem)
{
    TempDir dir;
    const TrackBound bound = TrackBound::forRecording(ProjectTime{60});
    const CursorTrack cursor{{CursorSample{{0.5}, 10, 20, 0}, CursorSample{{1.0}, 30, 40, 0}}};
    const EventTrack events{{InputEvent::LeftMouseDown{{0.5}, 10, 20}, InputEvent::KeyDown{{1.0}, 36, "\r", 4}}};
    ASSERT_TRUE(cursor.writeAtomically(dir / "cursor.json"));
    ASSERT_TRUE(events.writeAtomically(dir / "events.json"));
    const std::string cursorText = readTextFile(dir / "cursor.json");
    const std::string eventsText = readTextFile(dir / "events.json");
    const std::string bom = "\xEF\xBB\xBF";
    const std::string nul(1, '\0');
    const struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"a byte order mark", bom, ""},
        {"a trailing NUL", "", nul},
        {"many trailing NULs after a line end", "", "\n" + std::string(4096, '\0')},
        {"both", bom, nul},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "cursor.json", std::ios::trunc | std::ios::binary) << c.before + cursorText + c.after;
        std::ofstream(dir / "events.json", std::ios::trunc | std::ios::binary) << c.before + eventsText + c.after;
        const auto wholeCursor = decodeDocument<CursorTrack>(readTextFile(dir / "cursor.json"));
        const auto wholeEvents = decodeDocument<EventTrack>(readTextFile(dir / "events.json"));
        ASSERT_TRUE(wholeCursor) << wholeCursor.error().description();
        ASSERT_TRUE(wholeEvents) << wholeEvents.error().description();

        const auto readCursor = CursorTrack::read(dir / "cursor.json", bound);
        const auto readEvents = EventTrack::read(dir / "events.json", bound);
        ASSERT_TRUE(readCursor) << readCursor.error().message();
        ASSERT_TRUE(readEvents) << readEvents.error().message();
        EXPECT_EQ(readCursor->samples, wholeCursor->samples);
        EXPECT_EQ(readCursor->samples, cursor.samples);
        EXPECT_EQ(readEvents->events, wholeEvents->events);
        EXPECT_EQ(readEvents->events, events.events);
    }
}

} // namespace
