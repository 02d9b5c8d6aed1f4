/*
 * Creates random identifiers and converts them to and from the grouped hexadecimal text. The bytes
 * are kept in text order, high digit first, so uuidString() and fromString() undo each other apart
 * from letter case.
 */
#include "Document/Uuid.h"

#include "Math/Hashing.h"
#include "Support/HexDigit.h"

#include <random>

namespace {

// Text indexes of the hyphens: 8 digits fill 0 to 7, the hyphen sits at 8, the next group fills 9
// to 12, and so on.
constexpr std::size_t kGroupEnds[] = {8, 13, 18, 23};

bool isHyphenPosition(std::size_t i)
{
    for (std::size_t end : kGroupEnds) {
        if (i == end)
            return true;
    }
    return false;
}

} // namespace

Uuid Uuid::random()
{
    // One generator per thread, seeded on that thread's first call, so concurrent calls need no
    // lock.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    Uuid uuid;
    for (std::size_t i = 0; i < uuid.bytes.size(); i += 8) {
        const std::uint64_t word = generator();
        for (std::size_t k = 0; k < 8; ++k)
            uuid.bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    // Must follow the fill, which would overwrite these bits. The low four bits stay random: 0xAB
    // becomes 0x4B.
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40); // version 4
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return uuid;
}

std::optional<Uuid> Uuid::fromString(std::string_view text)
{
    // With 36 characters and four hyphens exactly 32 digits remain, so `nibble / 2` never passes
    // byte 15.
    if (text.size() != 36)
        return std::nullopt;
    Uuid uuid;
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-')
                return std::nullopt;
            continue;
        }
        const int value = hexDigitValue(text[i]);
        if (value < 0)
            return std::nullopt;
        std::uint8_t& byte = uuid.bytes[nibble / 2];
        // An even nibble sets the high half and an odd one adds the low half: "3F" gives 0x30,
        // then 0x3F.
        byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? value << 4 : byte | value);
        ++nibble;
    }
    return uuid;
}

std::string Uuid::uuidString() const
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

std::size_t hashValue(const Uuid& uuid)
{
    std::size_t seed = 0;
    for (std::uint8_t byte : uuid.bytes)
        hashCombine(seed, byte);
    return seed;
}
