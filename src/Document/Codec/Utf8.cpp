#include "Document/Codec/Utf8.h"

#include <cstdint>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadByte {
    int length;                   // 0: not a valid first byte
    std::uint8_t secondLow, secondHigh;
};

// Well-formed sequences by their first byte (Unicode table 3-7): this range check on
// the second byte rules out overlong forms, surrogates and code points above U+10FFFF.
LeadByte classify(std::uint8_t b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return {2, 0x80, 0xBF};
    if (b == 0xE0)
        return {3, 0xA0, 0xBF};
    if (b == 0xED)
        return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF)
        return {3, 0x80, 0xBF};
    if (b == 0xF0)
        return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return {4, 0x80, 0xBF};
    if (b == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// The sequence that starts with a non-ASCII byte at `i`: whether it is well-formed, and
// the length of its maximal well-formed part (0 when the first byte cannot start one).
struct Sequence {
    bool wellFormed;
    std::size_t validLength;
};

Sequence readSequence(std::string_view text, std::size_t i)
{
    const LeadByte lead = classify(static_cast<std::uint8_t>(text[i]));
    std::size_t valid = lead.length == 0 ? 0 : 1;
    for (int k = 1; valid == static_cast<std::size_t>(k) && k < lead.length && i + k < text.size(); ++k) {
        const auto b = static_cast<std::uint8_t>(text[i + k]);
        const bool ok = k == 1 ? (b >= lead.secondLow && b <= lead.secondHigh) : (b >= 0x80 && b <= 0xBF);
        if (ok)
            ++valid;
    }
    return {lead.length != 0 && valid == static_cast<std::size_t>(lead.length), valid};
}

} // namespace

std::string makeValidUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<std::uint8_t>(text[i]) < 0x80) {
            out.push_back(text[i++]);
            continue;
        }
        // A broken sequence is replaced by one U+FFFD for its maximal valid part, and
        // reading resumes at the offending byte.
        const Sequence sequence = readSequence(text, i);
        if (sequence.wellFormed)
            out.append(text.substr(i, sequence.validLength));
        else
            out.append(kReplacement);
        i += sequence.validLength == 0 ? 1 : sequence.validLength;
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<std::uint8_t>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const Sequence sequence = readSequence(text, i);
        if (!sequence.wellFormed)
            return false;
        i += sequence.validLength;
    }
    return true;
}
