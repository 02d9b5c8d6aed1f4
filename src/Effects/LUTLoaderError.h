#pragma once

#include <cstdint>
#include <string>

// Why a ".cube" table could not be read. message() is the text the colour grade
// inspector shows.
struct LUTLoaderError {
    enum class Code { invalidSize, invalidFloat, wrongRowCount, readFailed, missingSize, invalidDomain };

    Code code;
    std::int64_t size = 0;      // invalidSize: the size the file asked for
    std::string text;           // invalidFloat: the offending line; readFailed: the reason
    std::int64_t expected = 0;  // wrongRowCount
    std::int64_t got = 0;       // wrongRowCount

    static LUTLoaderError invalidSize(std::int64_t size) { return {Code::invalidSize, size, {}, 0, 0}; }
    static LUTLoaderError invalidFloat(std::string line) { return {Code::invalidFloat, 0, std::move(line), 0, 0}; }
    static LUTLoaderError wrongRowCount(std::int64_t expected, std::int64_t got)
    {
        return {Code::wrongRowCount, 0, {}, expected, got};
    }
    static LUTLoaderError readFailed(std::string reason) { return {Code::readFailed, 0, std::move(reason), 0, 0}; }
    static LUTLoaderError missingSize() { return {Code::missingSize, 0, {}, 0, 0}; }
    static LUTLoaderError invalidDomain() { return {Code::invalidDomain, 0, {}, 0, 0}; }

    std::string message() const;

    bool operator==(const LUTLoaderError&) const = default;
};
