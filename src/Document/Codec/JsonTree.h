#pragma once

#include "Document/Codec/Json.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Deeper than any document of ours nests (a project is about a dozen levels): a file that
// nests further is refused before it costs memory or stack.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Builds one JSON value from parser events, as the library's own parser would, but refuses
// nesting deeper than `maxDepth` before anything of that level is kept.
class JsonTreeBuilder {
public:
    explicit JsonTreeBuilder(std::size_t maxDepth = kMaxJsonDepth);

    // Each returns false once the value is refused; refusal() then says why.
    bool value(Json value);
    bool key(std::string& key);
    bool open(Json container);
    bool close();

    const std::optional<std::string>& refusal() const { return refusal_; }
    Json take();

private:
    Json* place(Json value);
    bool refuse(std::string reason);

    Json root_;
    std::vector<Json*> open_;
    std::string key_;
    std::size_t maxDepth_;
    bool started_ = false;
    std::optional<std::string> refusal_;
};

// The parser's events for a JsonTreeBuilder; keeps the parser's own error text.
class JsonTreeEvents : public nlohmann::json_sax<Json> {
public:
    explicit JsonTreeEvents(JsonTreeBuilder& builder) : builder_(builder) {}

    bool null() override { return builder_.value(Json(nullptr)); }
    bool boolean(bool value) override { return builder_.value(Json(value)); }
    bool number_integer(number_integer_t value) override { return builder_.value(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return builder_.value(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return builder_.value(Json(value)); }
    bool string(string_t& value) override { return builder_.value(Json(std::move(value))); }
    bool binary(binary_t& value) override { return builder_.value(Json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return builder_.open(Json::object()); }
    bool key(string_t& value) override { return builder_.key(value); }
    bool end_object() override { return builder_.close(); }
    bool start_array(std::size_t) override { return builder_.open(Json::array()); }
    bool end_array() override { return builder_.close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override;

    // The parser's message, when it stopped on a syntax error.
    const std::optional<std::string>& syntaxError() const { return syntaxError_; }

private:
    JsonTreeBuilder& builder_;
    std::optional<std::string> syntaxError_;
};
