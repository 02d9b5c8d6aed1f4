/*
 * Converts colours between hexadecimal text, doubles, floats and JSON, and blends and hashes them.
 * Parsing runs in steps: fromHex drops a leading "#", checks the length in perceived characters,
 * scans one number out of the text and cuts it into bytes with channel(). The JSON functions use
 * the same four keys for writing and reading, so they must change together.
 */
#include "Document/RGBAColor.h"

#include "Document/Codec/JsonCodec.h"
#include "Math/Hashing.h"
#include "Math/Numeric.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace {

// Characters as a reader sees them (grapheme clusters), not bytes or code points.
int perceivedLength(const QString& text)
{
    // The finder starts at position 0 and returns -1 once no boundary is left, so each step counts
    // one cluster and empty text gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    // -1 marks a character that is no hexadecimal digit; scanHexNumber stops on it.
    return -1;
}

// Leading white space and an optional 0x are skipped, then the longest run of
// hexadecimal digits is read; characters after it are ignored.
std::optional<std::uint64_t> scanHexNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    // The prefix counts towards the length fromHex has checked: "0x1234" has six characters but
    // yields only 0x1234, so red becomes 0.
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X'))
        i += 2;
    std::uint64_t value = 0;
    int digits = 0;
    for (; i < text.size() && hexDigitValue(text[i]) >= 0; ++i, ++digits)
        value = value << 4 | static_cast<std::uint64_t>(hexDigitValue(text[i]));
    // Without this test, text with no leading digit would pass as the number 0, which is black.
    if (digits == 0)
        return std::nullopt;
    return value;
}

// Takes the byte that starts at bit `shift` and maps 0...255 to 0...1; 0x80 gives 128 / 255, about
// 0.502.
double channel(std::uint64_t value, int shift)
{
    return static_cast<double>((value >> shift) & 255) / 255.0;
}

} // namespace

std::optional<RGBAColor> RGBAColor::fromHex(std::string_view text)
{
    QString digits = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (digits.startsWith(u'#'))
        digits.remove(0, 1);
    const int length = perceivedLength(digits);
    if (length != 6 && length != 8)
        return std::nullopt;
    // At most eight characters, so the number cannot overflow.
    const std::optional<std::uint64_t> value = scanHexNumber(digits);
    if (!value)
        return std::nullopt;
    // Six digits carry no alpha, so it is set to 1: "FF8000" gives red 1, green 0.502, blue 0.
    // With eight digits alpha is the lowest byte and the others sit 8 bits higher.
    if (length == 6)
        return RGBAColor{channel(*value, 16), channel(*value, 8), channel(*value, 0), 1};
    return RGBAColor{channel(*value, 24), channel(*value, 16), channel(*value, 8), channel(*value, 0)};
}

std::array<float, 4> RGBAColor::simd() const
{
    return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a)};
}

RGBAColor lerp(const RGBAColor& from, const RGBAColor& to, double t)
{
    return {lerp(from.r, to.r, t), lerp(from.g, to.g, t), lerp(from.b, to.b, t), lerp(from.a, to.a, t)};
}

std::size_t hashValue(const RGBAColor& color) { return hashFields(color.r, color.g, color.b, color.a); }

Json toJson(const RGBAColor& color)
{
    JsonObjectWriter out;
    out.write("r", color.r);
    out.write("g", color.g);
    out.write("b", color.b);
    out.write("a", color.a);
    return out.take();
}

DecodeResult fromJson(const Json& json, RGBAColor& color)
{
    // The reads are not checked one by one; finish() gives the outcome for all four.
    JsonObjectReader in(json);
    in.required("r", color.r);
    in.required("g", color.g);
    in.required("b", color.b);
    in.required("a", color.a);
    return in.finish();
}
