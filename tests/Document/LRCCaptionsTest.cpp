/*
 * Checks the conversion between caption tracks and LRC text, first on strings and then on files.
 * Import reads one caption per tagged line, sorts the captions by time and derives each duration
 * from the next start, while export writes the captions in stored order. The two are not exact
 * inverses: times are rounded to hundredths, surrounding spaces are trimmed on import, and times
 * that are not finite or are implausibly large are dropped. The file functions add a size limit, a
 * UTF-8 check and error messages that name the file.
 */
#include "Document/CaptionsTrack.h"
#include "Document/LRCFile.h"

#include "TestSupport/CommaLocale.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// The part of a caption that LRC text can carry. Ids differ on each import, so tests compare this
// instead of whole captions. Times are compared exactly.
struct Timed {
    double time;
    std::string text;
    friend bool operator==(const Timed&, const Timed&) = default;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show readable lines
// when a comparison fails.
void PrintTo(const Timed& line, std::ostream* out) { *out << "(" << line.time << ", \"" << line.text << "\")"; }

std::vector<Timed> timedLines(const CaptionsTrack& track)
{
    std::vector<Timed> lines;
    for (const Caption& caption : track.captions)
        lines.push_back({caption.time.seconds, caption.text});
    return lines;
}

// The random id and the duration of 1 s are fillers. Export writes only the start time and the
// text, so neither shows up in the expected strings.
Caption captionAt(double seconds, std::string text)
{
    return Caption{Uuid::random(), {seconds}, {1}, std::move(text), std::nullopt};
}

struct ImportCase {
    const char* name;
    std::string line;
    std::optional<Timed> expected; // std::nullopt: the line is skipped
};

// The tag's parts are split at colons, empty ones are dropped, and the first three at most are
// combined in base 60: 1:02:03.5 is 1 * 3600 + 2 * 60 + 3.5 = 3723.5. At least two parts are
// needed, so [5] is skipped. The limit is inclusive: 16666666 * 60 + 40 is exactly 1e9 and is
// kept, while 99999999 * 60 is about 6e9 and is skipped. The literal after \xFF is split because
// the b would otherwise be read as another hex digit of the escape.
const ImportCase kImportCases[] = {
    {"hours, minutes and seconds", "[1:02:03.5]x", Timed{3723.5, "x"}},
    {"minutes and seconds", "[02:30]x", Timed{150, "x"}},
    {"three decimals", "[00:12.345]x", Timed{12.345, "x"}},
    {"second tag stays in the text", "[00:01.00][00:05.00]Hi", Timed{1, "[00:05.00]Hi"}},
    {"text before the tag is ignored", "Intro [00:02.00] Hi", Timed{2, "Hi"}},
    {"empty text", "[00:03.00]", Timed{3, ""}},
    {"minutes past 99", "[123:04.50]x", Timed{7384.5, "x"}},
    {"empty parts dropped", "[1::30]x", Timed{90, "x"}},
    {"trailing colon adds no part", "[00:05:]x", Timed{5, "x"}},
    {"parts after the third ignored", "[0:0:7:junk]x", Timed{7, "x"}},
    {"exponent", "[1e1:00]x", Timed{600, "x"}},
    {"hexadecimal number", "[0x1:00]x", Timed{60, "x"}},
    {"signed later part", "[00:+5]x", Timed{5, "x"}},
    {"negative later part", "[00:-5]x", Timed{-5, "x"}},
    {"byte-order mark before the tag", "\xEF\xBB\xBF[00:01.00]x", Timed{1, "x"}},
    {"spaces and tabs trimmed", "[00:01.00] \t Hello world\t ", Timed{1, "Hello world"}},
    {"Unicode spaces trimmed", "[00:01.00]\u00A0\u3000\u2003Hi\u2009\u202F\u205F", Timed{1, "Hi"}},
    {"zero-width space is not a space", "[00:01.00]\u200BHi", Timed{1, "\u200BHi"}},
    {"ill-formed UTF-8 repaired", "[00:01.00]a\xFF" "b", Timed{1, "a\uFFFDb"}},
    {"leading space in the tag", "[ 00:01.00]x", std::nullopt},
    {"trailing space in the tag", "[00:01.00 ]x", std::nullopt},
    {"sign first", "[-00:01]x", std::nullopt},
    {"one part", "[5]x", std::nullopt},
    {"empty tag", "[]x", std::nullopt},
    {"part does not convert", "[00:0a]x", std::nullopt},
    {"no closing bracket", "[00:01.00", std::nullopt},
    {"no bracket", "just words", std::nullopt},
    {"metadata tag", "[ti:Song]", std::nullopt},
    {"offset tag applies nothing", "[offset:500]", std::nullopt},
    {"numeric digit of another script", "[\u0663:00]x", std::nullopt},
    {"infinite seconds", "[00:1e999]x", std::nullopt},
    {"not a number", "[00:nan]x", std::nullopt},
    {"infinity word", "[00:inf]x", std::nullopt},
    {"overflowing sum", "[1e308:1e308]x", std::nullopt},
    {"implausibly large", "[99999999:00]x", std::nullopt},
    {"implausibly negative", "[0:-1e12]x", std::nullopt},
    {"largest plausible time", "[16666666:40]x", Timed{1e9, "x"}},
};

TEST(LRCImport, ReadsEachKindOfLine)
{
    for (const ImportCase& c : kImportCases) {
        SCOPED_TRACE(c.name);
        const CaptionsTrack track = CaptionsTrack::fromLRC(c.line);
        // A skipped line must leave no caption at all, so the expected list holds either one entry
        // or none.
        const std::vector<Timed> expected = c.expected ? std::vector<Timed>{*c.expected} : std::vector<Timed>{};
        EXPECT_EQ(timedLines(track), expected);
        // The style is the standard one even when no line was accepted.
        EXPECT_EQ(track.style, CaptionsStyle::standard());
    }
}

struct TrackCase {
    const char* name;
    std::string text;
    std::vector<Timed> lines;
    std::vector<double> durations;
};

// A duration is the gap to the next caption, at least 0.25 s, and the last caption gets 3 s. With
// starts at 1, 4.5 and 4.6 the gaps are 3.5 and 0.1, which gives 3.5, 0.25 and 3. Two equal tags
// have a gap of 0 and so also meet the minimum. Durations are worked out after sorting, as the
// case with -2 s shows: it comes second in the text but lasts 3 s, up to the caption at 1 s.
const TrackCase kTrackCases[] = {
    {"sorted by time, metadata skipped", "[00:05.00]b\n[ti:Song]\n[00:01.00]a", {{1, "a"}, {5, "b"}}, {4, 3}},
    {"a caption lasts at least 0.25 s", "[00:01]a\n[00:04.5]b\n[00:04.6]c", {{1, "a"}, {4.5, "b"}, {4.6, "c"}},
     {3.5, 0.25, 3}},
    {"equal tags keep file order", "[00:02.00]first\n[00:02.00]second", {{2, "first"}, {2, "second"}}, {0.25, 3}},
    {"carriage return and line feed", "[00:01]a\r\n[00:02]b\r\n", {{1, "a"}, {2, "b"}}, {1, 3}},
    {"lone carriage returns", "[00:01]a\r[00:02]b", {{1, "a"}, {2, "b"}}, {1, 3}},
    {"empty lines dropped", "\n\n[00:01]a\n\n\n[00:02]b\n", {{1, "a"}, {2, "b"}}, {1, 3}},
    {"negative time sorts first", "[00:01]a\n[00:-2]b", {{-2, "b"}, {1, "a"}}, {3, 3}},
    {"empty text", "", {}, {}},
    {"only metadata and plain lines", "[ar:Someone]\nno tag here\n[length: 03:00]", {}, {}},
};

TEST(LRCImport, OrdersCaptionsAndDerivesDurations)
{
    for (const TrackCase& c : kTrackCases) {
        SCOPED_TRACE(c.name);
        const CaptionsTrack track = CaptionsTrack::fromLRC(c.text);
        EXPECT_EQ(timedLines(track), c.lines);
        std::vector<double> durations;
        for (const Caption& caption : track.captions) {
            durations.push_back(caption.duration.seconds);
            // LRC import has no timing for single words, so the field stays unset rather than
            // holding an empty list.
            EXPECT_FALSE(caption.words.has_value());
        }
        EXPECT_EQ(durations, c.durations);
        EXPECT_EQ(track.style, CaptionsStyle::standard());
    }
}

TEST(LRCImport, GivesEveryCaptionAFreshId)
{
    // The same text is imported twice and repeats a line within itself, so an id derived from the
    // content would collide. The set drops duplicates, hence 2 * 3 = 6 entries.
    const CaptionsTrack first = CaptionsTrack::fromLRC("[00:01]a\n[00:01]a\n[00:02]b");
    const CaptionsTrack second = CaptionsTrack::fromLRC("[00:01]a\n[00:01]a\n[00:02]b");
    std::set<Uuid> ids;
    for (const CaptionsTrack* track : {&first, &second}) {
        for (const Caption& caption : track->captions)
            ids.insert(caption.id);
    }
    EXPECT_EQ(ids.size(), 6u);
}

struct TagCase {
    const char* name;
    double seconds;
    const char* tag;
};

// Whole minutes are split off first and only the rest is rounded to hundredths. 119.999 s is 1
// minute and 59.999 s, which rounds to 60.00 and is written as [01:60.00]. The import reads that
// as 1 * 60 + 60 = 120, so nothing is lost by not carrying. Minutes may grow past two digits,
// since no hours field is written.
const TagCase kTagCases[] = {
    {"zero", 0, "[00:00.00]"},
    {"one and a half", 1.5, "[00:01.50]"},
    {"over a minute", 65.3, "[01:05.30]"},
    {"over an hour, no hours field", 3725.5, "[62:05.50]"},
    {"minutes past 99", 6000, "[100:00.00]"},
    {"rounds up to 60 without carrying", 59.999, "[00:60.00]"},
    {"rounds up to 60 in a later minute", 119.999, "[01:60.00]"},
    {"rounds half a hundredth", 1.006, "[00:01.01]"},
    {"negative writes as zero", -3, "[00:00.00]"},
    {"negative zero writes as zero", -0.0, "[00:00.00]"},
    {"NaN writes as zero", std::numeric_limits<double>::quiet_NaN(), "[00:00.00]"},
};

TEST(LRCExport, FormatsEachTag)
{
    for (const TagCase& c : kTagCases) {
        SCOPED_TRACE(c.name);
        const CaptionsTrack track{{captionAt(c.seconds, "x")}, CaptionsStyle::standard()};
        EXPECT_EQ(track.toLRC(), std::string(c.tag) + "x");
    }
}

TEST(LRCExport, WritesOneLinePerCaptionInStoredOrder)
{
    // The later caption stands first and must stay there, as export does not sort. The leading
    // space of a text is written as it is, and line feeds only separate the lines, so the last one
    // has none.
    const CaptionsTrack track{{captionAt(65.25, "World"), captionAt(1.5, " Hello"), captionAt(2, "")},
                              CaptionsStyle::standard()};
    EXPECT_EQ(track.toLRC(), "[01:05.25]World\n[00:01.50] Hello\n[00:02.00]");
    EXPECT_EQ((CaptionsTrack{{}, CaptionsStyle::standard()}.toLRC()), "");
}

TEST(LRCExport, WritesTimesBeyondWholeMinutesWithoutFailing)
{
    // Neither time can be split into minutes that fit an ordinary integer. Their tags are left
    // open here; what counts is that each caption still takes one line and that the normal one
    // after them is intact.
    const CaptionsTrack track{{captionAt(std::numeric_limits<double>::infinity(), "far"), captionAt(1e300, "huge"),
                               captionAt(1, "near")},
                              CaptionsStyle::standard()};
    const std::string text = track.toLRC();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_TRUE(text.ends_with("\n[00:01.00]near")) << text;
    // No import keeps such a time, so the file can always be saved again.
    EXPECT_EQ(timedLines(CaptionsTrack::fromLRC(text)), (std::vector<Timed>{{1, "near"}}));
}

TEST(LRCExport, ImportsBackTextsAndTimesToTheHundredth)
{
    const CaptionsTrack original{{captionAt(0.004, "zero"), captionAt(59.999, "sixty"), captionAt(61.25, "\tpadded "),
                                  captionAt(7384.5, "late")},
                                 CaptionsStyle::standard()};
    // 0.004 is written as 00.00 and comes back as 0, and 59.999 is written as 60.00 and comes back
    // as 60. The tab and the space around "padded" are written out but trimmed on the way in.
    const CaptionsTrack back = CaptionsTrack::fromLRC(original.toLRC());
    EXPECT_EQ(timedLines(back), (std::vector<Timed>{{0, "zero"}, {60, "sixty"}, {61.25, "padded"}, {7384.5, "late"}}));
}

TEST(LRCText, IgnoresTheUsersDecimalComma)
{
    // Has to stay in scope for both conversions below. The assertion after it makes sure the comma
    // is really in effect, because otherwise the test would pass without checking anything.
    CommaLocale comma;
    ASSERT_TRUE(CommaLocale::active());
    const CaptionsTrack track{{captionAt(12.345, "x")}, CaptionsStyle::standard()};
    EXPECT_EQ(track.toLRC(), "[00:12.35]x");
    // Under this locale "13,5" could be taken for 13.5. The line must be skipped instead, so that
    // a file reads the same for each user.
    EXPECT_EQ(timedLines(CaptionsTrack::fromLRC("[00:12.345]x\n[00:13,5]y")), (std::vector<Timed>{{12.345, "x"}}));
}

TEST(LRCFile, ImportsAFileAndExportsByReplacingIt)
{
    TempDir dir;
    const auto path = dir / "Demo.lrc";
    writeTextFile(path, "[ti:Demo]\r\n[00:02.00]second\r\n[00:01.00]first\r\n");
    const auto imported = importLRCFile(path);
    ASSERT_TRUE(imported) << imported.error().message;
    EXPECT_EQ(timedLines(*imported), (std::vector<Timed>{{1, "first"}, {2, "second"}}));

    ASSERT_TRUE(exportLRCFile(*imported, path));
    // Opened as binary so that no line ending is translated: the import took CR LF, and the export
    // must write bare line feeds.
    std::ifstream in(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(written, "[00:01.00]first\n[00:02.00]second");
    // One entry in the folder means the export replaced the file and left no temporary file beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(LRCFile, RefusesFilesOverTheSizeLimit)
{
    TempDir dir;
    const auto atLimit = dir / "at-limit.lrc";
    writeTextFile(atLimit, "[00:01.00]kept\n");
    // Growing the file pads it with zero bytes. They follow the line feed and so form a line
    // without a tag, which leaves one caption. A file of exactly the limit is accepted, and one
    // byte more is refused.
    std::filesystem::resize_file(atLimit, kLRCFileSizeLimit);
    const auto kept = importLRCFile(atLimit);
    ASSERT_TRUE(kept) << kept.error().message;
    ASSERT_EQ(kept->captions.size(), 1u);

    const auto over = dir / "huge song.lrc";
    writeTextFile(over, "[00:01.00]x\n");
    std::filesystem::resize_file(over, kLRCFileSizeLimit + 1);
    const auto refused = importLRCFile(over);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "The caption file \"huge song.lrc\" is larger than 10 MiB and was not imported.");

    // A device has no trustworthy size: it is not read at all.
    const auto endless = importLRCFile("/dev/zero");
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error().message, "The caption file \"zero\" could not be read: it is not a regular file.");
}

TEST(LRCFile, ReportsFilesThatCannotBeReadOrWritten)
{
    TempDir dir;
    const auto missing = importLRCFile(dir / "missing.lrc");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message,
              "The caption file \"missing.lrc\" could not be read: it does not exist or cannot be opened.");
    // Latin-1 text is refused rather than imported with replacement characters.
    const auto latin1 = dir / "chanson.lrc";
    // In UTF-8 the byte E9 opens a three-byte sequence, so a line feed after it is ill-formed.
    // fromLRC would repair such text, but the file import refuses it.
    writeTextFile(latin1, "[00:01.00]caf\xE9\n");
    const auto notUtf8 = importLRCFile(latin1);
    ASSERT_FALSE(notUtf8);
    EXPECT_EQ(notUtf8.error().message, "The caption file \"chanson.lrc\" could not be read: it is not UTF-8 text.");
    const auto folder = importLRCFile(dir.path());
    ASSERT_FALSE(folder);
    // Only the end is compared, as the message also contains the name of the temporary folder.
    EXPECT_TRUE(folder.error().message.ends_with("could not be read: it is a folder.")) << folder.error().message;

    // The export does not create missing parent folders. Only the fixed start of the message is
    // checked, and whatever follows the colon is left open.
    const auto written = exportLRCFile(CaptionsTrack{}, dir / "no-such-folder" / "out.lrc");
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().message.starts_with("The caption file \"out.lrc\" could not be written: "))
        << written.error().message;
}

} // namespace
