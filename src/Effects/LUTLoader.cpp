/*
 * Reads .cube text into a table of RGBA floats. Loading takes a size-limited file, checks that it
 * is UTF-8 and passes the text to the parser, which goes line by line, recording headers and
 * collecting rows. Whether a size was given, the domain's order and the row count are judged after
 * the last line, so headers may stand anywhere; then the rows are copied out with an alpha of 1.
 * Bundled tables are found by matching a name against a folder listing, and an identity table can
 * be made without a file.
 */
#include "Effects/LUTLoader.h"

#include "Support/RegularFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

std::string LUTLoaderError::message() const
{
    switch (code) {
    case Code::invalidSize:
        return fmt::format("LUT_3D_SIZE {} is not supported (use 17, 33, or 65).", size);
    case Code::invalidFloat:
        return fmt::format("Could not parse '{}' as a floating-point number.", text);
    case Code::wrongRowCount:
        return fmt::format("LUT has {} data rows, expected {}.", got, expected);
    case Code::readFailed:
        return "Could not read LUT file: " + text;
    case Code::missingSize:
        return "LUT file is missing the required LUT_3D_SIZE header.";
    case Code::invalidDomain:
        return "LUT has an invalid DOMAIN_MIN / DOMAIN_MAX header.";
    }
    return {};
}

namespace LUTLoader {
namespace {

constexpr int kLargestSize = 65;
// Bounds what Rows stores: 65 cubed is 274,625.
constexpr std::size_t kLargestRowCount = std::size_t{kLargestSize} * kLargestSize * kLargestSize;

bool isSupportedSize(std::int64_t size)
{
    return size == 17 || size == 33 || size == 65;
}

// Length of a Unicode space separator (or tab) encoded in UTF-8 at the start of `s`, else 0.
std::size_t leadingSpaceLength(std::string_view s)
{
    if (s.empty())
        return 0;
    if (s[0] == ' ' || s[0] == '\t')
        return 1;
    // Plain char may be signed, so bytes of 0x80 and up are compared as unsigned.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.size() >= 2 && byte(0) == 0xC2 && byte(1) == 0xA0)  // U+00A0
        return 2;
    if (s.size() >= 3) {
        // Decodes three bytes as one code point: E3 80 80 gives 0x3000. The lead byte is checked
        // just below, before the result counts.
        const unsigned cp = ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
        if ((byte(0) & 0xF0) == 0xE0 &&
            (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F || cp == 0x3000))
            return 3;
    }
    return 0;
}

std::size_t trailingSpaceLength(std::string_view s)
{
    // The separator has to fill the whole suffix tried. U+2009, E2 80 89, fails at lengths 1 and 2
    // and is found at 3.
    for (std::size_t length : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        if (s.size() >= length && leadingSpaceLength(s.substr(s.size() - length)) == length)
            return length;
    }
    return 0;
}

std::string_view trim(std::string_view s)
{
    while (std::size_t n = leadingSpaceLength(s))
        s.remove_prefix(n);
    while (std::size_t n = trailingSpaceLength(s))
        s.remove_suffix(n);
    return s;
}

// Splits at spaces and tabs, dropping empty tokens. Fills at most `out.size()` tokens and
// returns how many there are, counting one more if there are more than fit.
template <std::size_t N>
std::size_t tokens(std::string_view s, std::array<std::string_view, N>& out)
{
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        if (i == start)
            continue;
        // Checked before storing, so out is never overrun; callers compare the count with the
        // number they want, and N + 1 fails that test.
        if (count == N)
            return N + 1;
        out[count++] = s.substr(start, i - start);
    }
    return count;
}

// A whole token read as a C-locale double: optional sign, decimal or hexadecimal
// ("0x…") notation, "inf"/"infinity"/"nan".
std::optional<double> parseDouble(std::string_view token)
{
    bool negative = false;
    // from_chars takes a minus but no plus, so the sign is handled here. A second sign is refused
    // below, or "+-1" would pass.
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    if (token.empty() || token[0] == '+' || token[0] == '-')
        return std::nullopt;
    auto format = std::chars_format::general;
    // The hexadecimal format of from_chars expects no prefix, so 0x is cut off. A bare "0x" stays
    // general, reads the 0, stops at the x and fails the whole-token test.
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        format = std::chars_format::hex;
        token.remove_prefix(2);
        if (token[0] == '+' || token[0] == '-')
            return std::nullopt;
    }
    const char* const last = token.data() + token.size();
    double value = 0;
    std::from_chars_result read = std::from_chars(token.data(), last, value, format);
    if (read.ec == std::errc::result_out_of_range) {
        // Beyond double's range strtod still gives a number (infinity or a tiny value):
        // read it wider and let the conversion saturate.
        long double wide = 0;
        read = std::from_chars(token.data(), last, wide, format);
        value = static_cast<double>(wide);
    }
    // Covers both attempts. The pointer test rejects leftovers, as in "1.5abc".
    if (read.ec != std::errc{} || read.ptr != last)
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<std::array<double, 3>> parseThreeFloats(std::string_view text)
{
    std::array<std::string_view, 3> parts;
    if (tokens(text, parts) != 3)
        return std::nullopt;
    std::array<double, 3> values{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::optional<double> v = parseDouble(parts[i]);
        if (!v)
            return std::nullopt;
        values[i] = *v;
    }
    return values;
}

std::optional<std::int64_t> parseDecimalInteger(std::string_view token)
{
    std::string_view digits = token;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-'))
        digits.remove_prefix(1);
    // Only digits may follow the sign, so "33.0" and "1e2" give nothing.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return token[0] == '-' ? -magnitude : magnitude;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    // substr stops at the end of s, so a line shorter than the prefix simply compares unequal.
    return s.substr(0, prefix.size()) == prefix;
}

bool isValidUTF8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07u;
        } else {
            return false;
        }
        // The last byte needed sits at i + extra, so a sequence cut off by the end of the text is
        // refused before it is read.
        if (i + extra >= s.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        // The smallest code point each length may carry, which rejects overlong forms: C0 80
        // decodes to 0, below 0x80. Surrogates are refused too.
        const unsigned minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Stored in the table's own order as read, at most the largest table's row count:
// a file with more rows fails with wrongRowCount anyway, so the rest are only counted.
struct Rows {
    std::vector<std::array<double, 3>> values;
    std::size_t count = 0;

    void add(const std::array<double, 3>& row)
    {
        // Storage stops at the cap but the count goes on, so the error can report the true number
        // of rows.
        if (values.size() < kLargestRowCount)
            values.push_back(row);
        ++count;
    }
};

// Entries beyond this magnitude (infinities included) are held at it, so that blending
// two neighbours stays finite; anything past 1 renders the same once clamped.
constexpr double kLargestEntry = 1e30;

float entryValue(double written)
{
    // clamp would let a NaN through, so it is replaced first.
    if (std::isnan(written))
        return 1.0f;
    return static_cast<float>(std::clamp(written, -kLargestEntry, kLargestEntry));
}

// The entries as written; the domain says which inputs the lattice spans and is applied
// to the input when the table is used, never to the entries.
CubeLUT build(int size, const Rows& rows, const std::array<double, 3>& lower, const std::array<double, 3>& upper,
              std::optional<std::string> title)
{
    CubeLUT lut;
    lut.size = size;
    lut.title = std::move(title);
    lut.domainMin = lower;
    lut.domainMax = upper;
    // Room for count rows, while the loop writes the stored ones; the two agree because parse()
    // has matched the count to a supported size, at most the storage cap.
    lut.data.assign(rows.count * 4, 0.0f);
    float* out = lut.data.data();
    for (const std::array<double, 3>& row : rows.values) {
        for (std::size_t c = 0; c < 3; ++c)
            out[c] = entryValue(row[c]);
        out[3] = 1.0f;
        out += 4;
    }
    return lut;
}

} // namespace

Result<CubeLUT, LUTLoaderError> parse(std::string_view text)
{
    std::optional<std::int64_t> size;
    std::optional<std::string> title;
    std::array<double, 3> lower{0, 0, 0};
    std::array<double, 3> upper{1, 1, 1};
    Rows rows;

    std::size_t position = 0;
    while (position < text.size()) {
        // A CR LF pair ends the line twice; the empty line between them is skipped below. Without
        // a line end the rest of the text is the line.
        const std::size_t lineEnd = std::min(text.find_first_of("\r\n", position), text.size());
        std::string_view line = text.substr(position, lineEnd - position);
        position = lineEnd + 1;

        line = trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;

        if (startsWith(line, "TITLE")) {
            // Takes what lies between the first and last quote, inner quotes included. A title
            // without two quotes is ignored, not an error.
            const std::size_t first = line.find('"');
            const std::size_t last = line.rfind('"');
            if (first != std::string_view::npos && last != first)
                title = std::string(line.substr(first + 1, last - first - 1));
        } else if (startsWith(line, "LUT_3D_SIZE")) {
            // Two slots suffice, since a third token makes tokens() return 3. A value that is no
            // integer counts as a missing size, one outside the set as an invalid size.
            std::array<std::string_view, 2> parts;
            const std::optional<std::int64_t> number =
                tokens(line, parts) == 2 ? parseDecimalInteger(parts[1]) : std::nullopt;
            if (!number)
                return fail(LUTLoaderError::missingSize());
            if (!isSupportedSize(*number))
                return fail(LUTLoaderError::invalidSize(*number));
            size = *number;
        } else if (startsWith(line, "DOMAIN_MIN") || startsWith(line, "DOMAIN_MAX")) {
            // Both keywords are 10 characters long. Exactly three numbers must follow.
            const std::optional<std::array<double, 3>> bound = parseThreeFloats(trim(line.substr(10)));
            if (!bound)
                return fail(LUTLoaderError::invalidDomain());
            (startsWith(line, "DOMAIN_MIN") ? lower : upper) = *bound;
        } else if (startsWith(line, "LUT_1D_SIZE")) {
            return fail(LUTLoaderError::invalidSize(0));
        } else {
            // Whatever is not a known header must be a row of three numbers, so an unknown keyword
            // fails here with the line as its text.
            const std::optional<std::array<double, 3>> row = parseThreeFloats(line);
            if (!row)
                return fail(LUTLoaderError::invalidFloat(std::string(line)));
            rows.add(*row);
        }
    }

    if (!size)
        return fail(LUTLoaderError::missingSize());
    for (std::size_t c = 0; c < 3; ++c) {
        // Negated so that a NaN bound fails as well as an empty or reversed range.
        if (!(lower[c] < upper[c]))
            return fail(LUTLoaderError::invalidDomain());
    }
    // The size is one of three small values, so the cube fits easily: 33 gives 35,937.
    const std::int64_t expected = *size * *size * *size;
    if (static_cast<std::int64_t>(rows.count) != expected)
        return fail(LUTLoaderError::wrongRowCount(expected, static_cast<std::int64_t>(rows.count)));
    return build(static_cast<int>(*size), rows, lower, upper, std::move(title));
}

Result<CubeLUT, LUTLoaderError> load(const fs::path& path)
{
    const Result<std::string, RegularFileError> text = readRegularFile(path, maxFileBytes);
    if (!text) {
        if (text.error().code == RegularFileError::Code::tooLarge)
            return fail(LUTLoaderError::readFailed(fmt::format("the file is larger than {} MiB", maxFileBytes >> 20)));
        return fail(LUTLoaderError::readFailed(text.error().reason()));
    }
    // Checked here and not in parse(), which takes its text as given.
    if (!isValidUTF8(*text))
        return fail(LUTLoaderError::readFailed("the file is not UTF-8 text"));
    return parse(*text);
}

Result<CubeLUT, LUTLoaderError> loadBundled(const std::string& name, const fs::path& resources)
{
    // A name comes from a project file: it is matched against the shipped tables and
    // never joined into a path as it is, so "../x" reaches nothing.
    const std::vector<std::string> shipped = bundledLUTNames(resources);
    if (std::find(shipped.begin(), shipped.end(), name) != shipped.end()) {
        const std::string fileName = name + ".cube";
        // The LUTs folder wins when both places hold the name.
        for (const fs::path& candidate : {resources / "LUTs" / fileName, resources / fileName}) {
            std::error_code error;
            if (fs::is_regular_file(candidate, error))
                return load(candidate);
        }
    }
    return fail(LUTLoaderError::readFailed(fmt::format("bundled LUT '{}' not found", name)));
}

std::vector<std::string> bundledLUTNames(const fs::path& resources)
{
    // A set, so a name present in both folders appears once and the result is sorted.
    std::set<std::string> names;
    const auto collect = [&](const fs::path& folder, bool anyLetterCase) {
        std::error_code error;
        // The error-code overloads report through error, so a missing folder adds no names.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            std::string extension = it->path().extension().string();
            if (anyLetterCase)
                std::transform(extension.begin(), extension.end(), extension.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (extension == ".cube")
                names.insert(it->path().stem().string());
        }
    };
    // Only the LUTs folder accepts other letter cases, such as .CUBE; directly in resources the
    // extension must be lower case.
    collect(resources / "LUTs", true);
    collect(resources, false);
    return {names.begin(), names.end()};
}

Result<CubeLUT, LUTLoaderError> identityLUT(int size)
{
    if (!isSupportedSize(size))
        return fail(LUTLoaderError::invalidSize(size));
    CubeLUT lut;
    lut.size = size;
    lut.title = "Identity";
    lut.data.reserve(std::size_t(4) * size * size * size);
    // The highest index, so the lattice runs from 0 to 1 inclusive: at size 17, index 8 gives 8 /
    // 16 = 0.5.
    const float last = static_cast<float>(size - 1);
    // Red changes fastest and blue slowest, the row order of a .cube file.
    for (int b = 0; b < size; ++b) {
        for (int g = 0; g < size; ++g) {
            for (int r = 0; r < size; ++r)
                lut.data.insert(lut.data.end(), {r / last, g / last, b / last, 1.0f});
        }
    }
    return lut;
}

} // namespace LUTLoader
