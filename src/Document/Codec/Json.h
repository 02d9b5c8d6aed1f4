#pragma once

// The light half of the project-file codec: what a record's header needs to declare
// its toJson/fromJson pair (see JsonCodec.h for the pattern and the helpers).

#include "Support/Result.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using Json = nlohmann::json;

// Why a value could not be encoded or decoded, and where: a JSON path from the
// document's root, such as "$.stops[1].color.a".
struct CodecError {
    std::string message;
    std::string path = "$";

    // "message (at path)", for logs and error reports.
    std::string description() const;

    // Errors are made where they happen and gain their path on the way out.
    CodecError& nestedIn(std::string_view key);
    CodecError& nestedAt(std::size_t index);

    friend bool operator==(const CodecError&, const CodecError&) = default;
};

using DecodeResult = Result<void, CodecError>;

// Dates keep their full precision in memory; the file holds whole seconds.
using Date = std::chrono::system_clock::time_point;
// Raw bytes, written as standard Base64.
using Bytes = std::vector<std::uint8_t>;

struct Uuid;
struct Size;

// The leaf forms every record is built from.
Json toJson(double value);
Json toJson(float value);
Json toJson(bool value);
Json toJson(std::int64_t value);
Json toJson(const std::string& value);
Json toJson(const char* value);
Json toJson(const Uuid& value);
Json toJson(Date value);
Json toJson(const Bytes& value);
Json toJson(const Size& value);

DecodeResult fromJson(const Json& json, double& value);
DecodeResult fromJson(const Json& json, float& value);
DecodeResult fromJson(const Json& json, bool& value);
// Strict: a fraction, a Boolean or a value outside the 64-bit range fails; nothing is
// truncated or wrapped. A whole number written with a fraction part (30.0) reads as 30
// when it lies within ±2^53, where every such double is exact.
DecodeResult fromJson(const Json& json, std::int64_t& value);
DecodeResult fromJson(const Json& json, std::string& value);
DecodeResult fromJson(const Json& json, Uuid& value);
DecodeResult fromJson(const Json& json, Date& value);
DecodeResult fromJson(const Json& json, Bytes& value);
DecodeResult fromJson(const Json& json, Size& value);

// Dates as the file writes them: "2025-03-14T09:26:53Z", UTC, the fraction dropped.
std::string iso8601String(Date date);
Result<Date, CodecError> dateFromIso8601(std::string_view text);

std::string base64String(const Bytes& bytes);
// Standard alphabet with padding; anything else fails.
Result<Bytes, CodecError> bytesFromBase64(std::string_view text);
