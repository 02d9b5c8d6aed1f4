/*
 * Feeds cube table text to the parser and the file loader and compares the whole result, either
 * the table or the exact error. Small helpers build texts with a chosen header and number of rows,
 * so a case can be wrong in one respect only. The parse tests work on strings in memory; the later
 * ones write files to a temporary folder and check what loading adds: file checks, text encoding,
 * and the lookup of bundled tables by name. Entries are stored as four floats, red, green, blue
 * and a fourth value of 1, which is why indexes step by 4.
 */
#include "Effects/LUTLoader.h"

#include "TestSupport/TempDir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// `count` rows of a grey ramp, each on its own line.
std::string rows(int count, const char* lineEnd = "\n")
{
    // Red alternates between 0 and 1 while green stays at 0.5 and blue at 0.25, so neighbouring
    // rows differ and a skipped or doubled row shows up in the data.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += fmt::format("{} {} {}{}", i % 2, 0.5, 0.25, lineEnd);
    return text;
}

// Makes a complete table of 17 × 17 × 17 = 4913 rows: the given first row and 4912 from rows().
// The header must end with a line break, or the first row would join its last line.
std::string cube17(const std::string& header, const std::string& firstRow = "0 0 0")
{
    return header + firstRow + "\n" + rows(17 * 17 * 17 - 1);
}

struct ErrorCase {
    const char* name;
    std::string text;
    LUTLoaderError expected;
};

TEST(LUTLoader, MalformedTablesGiveTheirError)
{
    // The cases also pin the order of the checks. A bad line is reported where it stands, before a
    // later bad size; then comes a missing size, and only then the domain, so "DOMAIN_MIN 2 2 2"
    // alone gives missingSize. Row errors quote the line without its comment and outer blanks.
    // wrongRowCount takes the expected count first, then the count found: 33 × 33 × 33 = 35937
    // against 35936. Rows past the largest table, 65 × 65 × 65 = 274625, are still counted, up to
    // 274630 here.
    const ErrorCase cases[] = {
        {"size 32", "LUT_3D_SIZE 32\n", LUTLoaderError::invalidSize(32)},
        {"negative size", "LUT_3D_SIZE -33\n", LUTLoaderError::invalidSize(-33)},
        {"size with fraction", "LUT_3D_SIZE 33.0\n", LUTLoaderError::missingSize()},
        {"size without number", "LUT_3D_SIZE\n", LUTLoaderError::missingSize()},
        {"size with two numbers", "LUT_3D_SIZE 17 17\n", LUTLoaderError::missingSize()},
        {"size beyond any integer", "LUT_3D_SIZE 99999999999999999999999\n", LUTLoaderError::missingSize()},
        {"no size line", rows(17 * 17 * 17), LUTLoaderError::missingSize()},
        {"empty file", "", LUTLoaderError::missingSize()},
        {"one-dimensional table", "LUT_1D_SIZE 1024\n", LUTLoaderError::invalidSize(0)},
        {"unknown keyword is a row", "LUT_3D_SIZE 17\nLUT_3D_INPUT_RANGE 0.0 1.0\n",
         LUTLoaderError::invalidFloat("LUT_3D_INPUT_RANGE 0.0 1.0")},
        {"two values", "LUT_3D_SIZE 17\n0.1 0.2\n", LUTLoaderError::invalidFloat("0.1 0.2")},
        {"four values", "LUT_3D_SIZE 17\n 0.1 0.2 0.3 0.4  # note\n", LUTLoaderError::invalidFloat("0.1 0.2 0.3 0.4")},
        {"text in a number", "LUT_3D_SIZE 17\n0.1 abc 0.3\n", LUTLoaderError::invalidFloat("0.1 abc 0.3")},
        {"number with trailing text", "LUT_3D_SIZE 17\n0.1 0.2f 0.3\n", LUTLoaderError::invalidFloat("0.1 0.2f 0.3")},
        {"double sign", "LUT_3D_SIZE 17\n+-1 0 0\n", LUTLoaderError::invalidFloat("+-1 0 0")},
        {"comma decimal", "LUT_3D_SIZE 17\n0,5 0 0\n", LUTLoaderError::invalidFloat("0,5 0 0")},
        {"first bad line wins", "0 0\nLUT_3D_SIZE 4\n", LUTLoaderError::invalidFloat("0 0")},
        {"domain with two numbers", "DOMAIN_MIN 0 0\n", LUTLoaderError::invalidDomain()},
        {"domain with text", "DOMAIN_MAX 1 one 1\n", LUTLoaderError::invalidDomain()},
        {"upper equal to lower", cube17("LUT_3D_SIZE 17\nDOMAIN_MAX 1 1 0\n"), LUTLoaderError::invalidDomain()},
        {"lower above upper", cube17("LUT_3D_SIZE 17\nDOMAIN_MIN 0 2 0\n"), LUTLoaderError::invalidDomain()},
        {"not-a-number bound", cube17("LUT_3D_SIZE 17\nDOMAIN_MIN nan 0 0\n"), LUTLoaderError::invalidDomain()},
        {"size checked before domain", "DOMAIN_MIN 2 2 2\n", LUTLoaderError::missingSize()},
        {"one row missing", "LUT_3D_SIZE 33\n" + rows(33 * 33 * 33 - 1), LUTLoaderError::wrongRowCount(35937, 35936)},
        {"one row too many", "LUT_3D_SIZE 17\n" + rows(17 * 17 * 17 + 1), LUTLoaderError::wrongRowCount(4913, 4914)},
        {"more rows than the largest table", "LUT_3D_SIZE 17\n" + rows(65 * 65 * 65 + 5),
         LUTLoaderError::wrongRowCount(4913, 65 * 65 * 65 + 5)},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = LUTLoader::parse(c.text);
        // Must stop the test here, since error() has a meaning only when parsing failed.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.expected);
    }
}

TEST(LUTLoader, ErrorMessages)
{
    // The texts are compared in full, so a change of wording has to be made here too.
    const std::pair<LUTLoaderError, std::string> cases[] = {
        {LUTLoaderError::invalidSize(32), "LUT_3D_SIZE 32 is not supported (use 17, 33, or 65)."},
        {LUTLoaderError::invalidSize(-33), "LUT_3D_SIZE -33 is not supported (use 17, 33, or 65)."},
        {LUTLoaderError::invalidFloat("0.1 0.2"), "Could not parse '0.1 0.2' as a floating-point number."},
        {LUTLoaderError::wrongRowCount(35937, 35936), "LUT has 35936 data rows, expected 35937."},
        {LUTLoaderError::readFailed("bundled LUT 'X' not found"), "Could not read LUT file: bundled LUT 'X' not found"},
        {LUTLoaderError::missingSize(), "LUT file is missing the required LUT_3D_SIZE header."},
        {LUTLoaderError::invalidDomain(), "LUT has an invalid DOMAIN_MIN / DOMAIN_MAX header."},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(error.message(), text);
}

// Reads the first four floats without a size check, so the table must hold at least one entry.
std::array<float, 4> firstEntry(const CubeLUT& lut)
{
    return {lut.data[0], lut.data[1], lut.data[2], lut.data[3]};
}

struct ValueCase {
    const char* name;
    std::string text;
    std::array<float, 4> first;
    std::optional<std::string> title;
    // Without DOMAIN lines a table spans 0 to 1 on each channel, so cases name the bounds only
    // when their header sets them.
    std::array<double, 3> domainMin{0, 0, 0};
    std::array<double, 3> domainMax{1, 1, 1};
};

TEST(LUTLoader, ParsesRowsTitlesAndDomains)
{
    // Two cases need a closer look. With rows before the header, 4912 rows come first and one
    // follows the size line, so the total is right and the first entry is the 0 0.5 0.25 of
    // rows(). With a hash in the title, the comment is cut off first; what is left, "No with a
    // single opening quote, is no longer a quoted title, so there is none. Among the number forms,
    // 0x1p-2 is 1 × 2^-2 = 0.25.
    const ValueCase cases[] = {
        {"entries outside 0...1 kept as written", cube17("LUT_3D_SIZE 17\n", "1.2 -0.1 0.5"), {1.2f, -0.1f, 0.5f, 1},
         std::nullopt},
        {"the domain leaves the entries alone", cube17("DOMAIN_MAX 2 2 2\nLUT_3D_SIZE 17\n", "1 1 1"), {1, 1, 1, 1},
         std::nullopt, {0, 0, 0}, {2, 2, 2}},
        {"both bounds", cube17("DOMAIN_MIN -1 0 0\nDOMAIN_MAX 1 4 2\nLUT_3D_SIZE 17\n", "0 1 1"), {0, 1, 1, 1},
         std::nullopt, {-1, 0, 0}, {1, 4, 2}},
        {"rows before the header", rows(17 * 17 * 17 - 1) + "LUT_3D_SIZE 17\n0.25 0 1\n", {0, 0.5f, 0.25f, 1},
         std::nullopt},
        {"comment after a row", cube17("# made by hand\nLUT_3D_SIZE 17\n", "0.25 0.5 0.75 # first"),
         {0.25f, 0.5f, 0.75f, 1}, std::nullopt},
        {"tabs and no-break spaces", cube17("LUT_3D_SIZE\t17\n", "\xC2\xA0\t0.25\t0.5 0.75\xE3\x80\x80"),
         {0.25f, 0.5f, 0.75f, 1}, std::nullopt},
        {"hexadecimal and exponent numbers", cube17("LUT_3D_SIZE 17\n", "0x1p-2 5e-1 +0.75"), {0.25f, 0.5f, 0.75f, 1},
         std::nullopt},
        // Held finite so that blending stays defined; not-a-number reads as 1.
        {"infinity and not-a-number", cube17("LUT_3D_SIZE 17\n", "inf -INFINITY nan"), {1e30f, -1e30f, 1, 1},
         std::nullopt},
        {"out-of-range exponents", cube17("LUT_3D_SIZE 17\n", "1e999 -1e999 1e-999"), {1e30f, -1e30f, 0, 1},
         std::nullopt},
        {"title", cube17("TITLE \"Warm look\"\nLUT_3D_SIZE 17\n"), {0, 0, 0, 1}, "Warm look"},
        {"later title wins", cube17("TITLE \"A\"\nTITLE \"B\"\nLUT_3D_SIZE 17\n"), {0, 0, 0, 1}, "B"},
        {"inner quotes kept", cube17("TITLE \"say \"hi\" twice\"\nLUT_3D_SIZE 17\n"), {0, 0, 0, 1},
         "say \"hi\" twice"},
        {"hash cuts a title", cube17("TITLE \"No #1\"\nLUT_3D_SIZE 17\n"), {0, 0, 0, 1}, std::nullopt},
        {"later size wins", cube17("LUT_3D_SIZE 33\nLUT_3D_SIZE 17\n"), {0, 0, 0, 1}, std::nullopt},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lut = LUTLoader::parse(c.text);
        ASSERT_TRUE(lut) << lut.error().message();
        EXPECT_EQ(lut->size, 17);
        // Four floats for each of the 4913 entries, 19652 in all; the fourth is added by the
        // parser, as the rows hold three numbers.
        EXPECT_EQ(lut->data.size(), 4u * 4913u);
        EXPECT_EQ(firstEntry(*lut), c.first);
        EXPECT_EQ(lut->title, c.title);
        EXPECT_EQ(lut->domainMin, c.domainMin);
        EXPECT_EQ(lut->domainMax, c.domainMax);
    }
}

TEST(LUTLoader, LineEndingsDoNotMatter)
{
    // The same table with the three usual line ends. A lone carriage return has to end a line as
    // well, or the whole text would be read as one line; a carriage return with a line feed must
    // not leave a stray character in the title or the last number of a row.
    const std::string lf = "TITLE \"T\"\nLUT_3D_SIZE 17\n" + rows(4913, "\n");
    const std::string crlf = "TITLE \"T\"\r\nLUT_3D_SIZE 17\r\n" + rows(4913, "\r\n");
    const std::string cr = "TITLE \"T\"\rLUT_3D_SIZE 17\r" + rows(4913, "\r");
    const auto fromLF = LUTLoader::parse(lf);
    ASSERT_TRUE(fromLF);
    EXPECT_EQ(LUTLoader::parse(crlf), fromLF);
    EXPECT_EQ(LUTLoader::parse(cr), fromLF);
    EXPECT_EQ(fromLF->data[4], 1.0f);  // second row's red
}

TEST(LUTLoader, IdentityTables)
{
    for (int size : {17, 33, 65}) {
        const auto lut = LUTLoader::identityLUT(size);
        ASSERT_TRUE(lut);
        EXPECT_EQ(lut->entryCount(), static_cast<std::size_t>(size * size * size));
        EXPECT_EQ(lut->title, "Identity");
    }
    // One step along an axis of 17 points is 1/16 = 0.0625, which a float holds exactly. Red runs
    // fastest, so entry 1 is a step in red and entry 17, at float 4 × 17 = 68, is the first step
    // in green.
    const auto lut = LUTLoader::identityLUT(17);
    EXPECT_EQ(firstEntry(*lut), (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ((std::array<float, 4>{lut->data[4], lut->data[5], lut->data[6], lut->data[7]}),
              (std::array<float, 4>{0.0625f, 0, 0, 1}));
    EXPECT_EQ((std::array<float, 4>{lut->data[4 * 17], lut->data[4 * 17 + 1]}), (std::array<float, 4>{0, 0.0625f}));
    // The last entry is the far corner, where all three channels reach 1.
    EXPECT_TRUE(std::equal(lut->data.end() - 4, lut->data.end(), std::array<float, 4>{1, 1, 1, 1}.begin()));
    EXPECT_EQ(LUTLoader::identityLUT(16).error(), LUTLoaderError::invalidSize(16));
}

TEST(LUTLoader, ReadsEverySupportedSizeInFileOrder)
{
    TempDir dir;
    for (int size : {17, 33, 65}) {
        SCOPED_TRACE(size);
        // An identity table written as a file would write it: red fastest, then green, then blue.
        std::string text = fmt::format("TITLE \"Identity\"\nLUT_3D_SIZE {}\n", size);
        for (int b = 0; b < size; ++b)
            for (int g = 0; g < size; ++g)
                for (int r = 0; r < size; ++r)
                    text += fmt::format("{} {} {}\n", r / double(size - 1), g / double(size - 1), b / double(size - 1));
        writeTextFile(dir / "identity.cube", text);
        const auto loaded = LUTLoader::load(dir / "identity.cube");
        ASSERT_TRUE(loaded) << loaded.error().message();
        EXPECT_EQ(*loaded, *LUTLoader::identityLUT(size));
    }
}

TEST(LUTLoader, LoadsOnlyReadableRegularFilesUnderTheCap)
{
    TempDir dir;
    const std::string good = cube17("TITLE \"Good\"\nLUT_3D_SIZE 17\n");
    writeTextFile(dir / "good.cube", good);
    const auto loaded = LUTLoader::load(dir / "good.cube");
    ASSERT_TRUE(loaded) << loaded.error().message();
    // Compares the file route with the string route, so loading may add checks but must not change
    // the result.
    EXPECT_EQ(loaded, LUTLoader::parse(good));

    writeTextFile(dir / "bad.cube", "LUT_3D_SIZE 32\n");
    // A parse error comes through load() as it is and is not turned into readFailed.
    EXPECT_EQ(LUTLoader::load(dir / "bad.cube").error(), LUTLoaderError::invalidSize(32));

    // The byte E9 followed by a quote is not a valid UTF-8 sequence. The text also lacks its rows,
    // so getting readFailed shows that the encoding is checked before the table is parsed.
    writeTextFile(dir / "latin1.cube", "TITLE \"caf\xE9\"\nLUT_3D_SIZE 17\n");
    std::filesystem::create_directory(dir / "folder.cube");
    writeTextFile(dir / "huge.cube", "LUT_3D_SIZE 17\n");
    // One byte over the cap, the smallest size that has to be refused.
    std::filesystem::resize_file(dir / "huge.cube", LUTLoader::maxFileBytes + 1);  // sparse: costs no disk

    const std::pair<const char*, std::string> failing[] = {
        {"missing.cube", "Could not read LUT file: No such file or directory"},
        {"folder.cube", "Could not read LUT file: not a regular file"},
        {"huge.cube", "Could not read LUT file: the file is larger than 64 MiB"},
        {"latin1.cube", "Could not read LUT file: the file is not UTF-8 text"},
    };
    for (const auto& [name, message] : failing) {
        SCOPED_TRACE(name);
        const auto result = LUTLoader::load(dir / name);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, LUTLoaderError::Code::readFailed);
        EXPECT_EQ(result.error().message(), message);
    }
}

TEST(LUTLoader, BundledTables)
{
    TempDir resources;
    // The tables differ in folder, title and letter case of the extension, so the checks below can
    // tell which file was picked.
    writeTextFile(resources / "LUTs/A.cube", cube17("TITLE \"in folder\"\nLUT_3D_SIZE 17\n"));
    writeTextFile(resources / "LUTs/b.CUBE", cube17("LUT_3D_SIZE 17\n"));
    writeTextFile(resources / "LUTs/notes.txt", "not a table");
    writeTextFile(resources / "A.cube", cube17("TITLE \"top level\"\nLUT_3D_SIZE 17\n"));
    writeTextFile(resources / "Top.cube", cube17("TITLE \"only top\"\nLUT_3D_SIZE 17\n"));
    writeTextFile(resources / "Upper.CUBE", cube17("LUT_3D_SIZE 17\n"));
    writeTextFile(resources / "Broken.cube", "LUT_3D_SIZE 3\n");

    // A name found in both places is listed once, and capitals sort before small letters, so b
    // comes last. Inside LUTs the extension may be in capitals, but at the top level Upper.CUBE is
    // not listed. Broken is listed, as names are gathered without parsing the tables.
    EXPECT_EQ(LUTLoader::bundledLUTNames(resources.path()), (std::vector<std::string>{"A", "Broken", "Top", "b"}));

    // The LUTs folder is searched before the top level, so its A hides the other one.
    EXPECT_EQ(LUTLoader::loadBundled("A", resources.path())->title, "in folder");
    EXPECT_EQ(LUTLoader::loadBundled("Top", resources.path())->title, "only top");
    EXPECT_EQ(LUTLoader::loadBundled("Broken", resources.path()).error(), LUTLoaderError::invalidSize(3));
    EXPECT_EQ(LUTLoader::loadBundled("Missing", resources.path()).error().message(),
              "Could not read LUT file: bundled LUT 'Missing' not found");

    // Names come from project files: only shipped tables are reachable.
    writeTextFile(resources / "secret.cube", cube17("LUT_3D_SIZE 17\n"));
    const std::filesystem::path inner = resources / "inner";
    writeTextFile(inner / "LUTs/Own.cube", cube17("LUT_3D_SIZE 17\n"));
    for (const char* name : {"../secret", "LUTs/../../secret", "/etc/passwd", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LUTLoader::loadBundled(name, inner).error().code, LUTLoaderError::Code::readFailed);
    }
    // The control case: a plain name in the same folder loads, so the failures above are not
    // caused by the folder.
    EXPECT_TRUE(LUTLoader::loadBundled("Own", inner));

    TempDir empty;
    // An empty folder and one that does not exist both give an empty list, with no error to
    // handle.
    EXPECT_TRUE(LUTLoader::bundledLUTNames(empty.path()).empty());
    EXPECT_TRUE(LUTLoader::bundledLUTNames(empty / "does-not-exist").empty());
}

} // namespace
