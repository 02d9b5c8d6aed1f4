#pragma once

#include <array>
// Qt 6.4's moc cannot read <compare>; it needs none of it to read a header that uses Uuid.
#ifndef Q_MOC_RUN
#include <compare>
#endif
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A 128-bit identifier, written as 36 upper-case hexadecimal characters in groups
// of 8, 4, 4, 4 and 12 separated by hyphens.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // A fresh random (version 4) identifier.
    static Uuid random();
    // Exactly 36 characters in the grouped form; either letter case is accepted.
    static std::optional<Uuid> fromString(std::string_view text);
    // Upper case, as file names and the project file use it.
    std::string uuidString() const;

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

std::size_t hashValue(const Uuid& uuid);
