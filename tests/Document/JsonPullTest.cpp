/*
 * Tests a JSON reader that asks a callback for its text piece by piece and hands out one token at
 * a time. pullAll drives it to the end or to an error and gathers what it read, while collect
 * gathers the same from the tree of nlohmann::json, which serves as the reference for what is
 * accepted and which values come out. The other tests cover the nesting limit, the capture of a
 * single value's source text, and the amount of text held while long whitespace passes through.
 */
#include "Document/Codec/JsonPull.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

struct Pulled {
    bool accepted = false;
    std::vector<std::string> strings;  // every key and string, decoded
    std::vector<double> numbers;
};

// Pulls the whole text, handed over `pieceSize` bytes at a time.
Pulled pullAll(const std::string& text, std::size_t pieceSize)
{
    std::size_t at = 0;
    JsonPull pull(
        [&]() -> std::string_view {
            // An empty piece tells the reader that the text is over. Once at reaches the size,
            // substr returns just that, and further calls stay at the end. The pieces are views
            // into text, which outlives the reader.
            const std::string_view piece = std::string_view(text).substr(at, pieceSize);
            at += piece.size();
            return piece;
        },
        64);
    Pulled pulled;
    for (;;) {
        switch (pull.next()) {
        case JsonPull::Token::end:
            pulled.accepted = true;
            return pulled;
        case JsonPull::Token::error:
            EXPECT_FALSE(pull.error().empty());
            return pulled;
        case JsonPull::Token::key:
        case JsonPull::Token::string:
            pulled.strings.push_back(pull.text());
            break;
        // All three number tokens are read as double, like the numbers in collect, so large
        // integers are compared after the same rounding.
        case JsonPull::Token::integer:
        case JsonPull::Token::unsignedInteger:
        case JsonPull::Token::floating:
            pulled.numbers.push_back(pull.number());
            break;
        // Brackets, true, false and null leave no trace in the result, so the comparison covers
        // keys, strings and numbers but not the structure.
        default:
            break;
        }
    }
}

// Walks the tree depth first and notes a key before its value, the order in which pullAll meets
// them in the text.
void collect(const nlohmann::json& json, Pulled& out)
{
    if (json.is_object()) {
        for (const auto& [key, value] : json.items()) {
            out.strings.push_back(key);
            collect(value, out);
        }
    } else if (json.is_array()) {
        for (const auto& value : json)
            collect(value, out);
    } else if (json.is_string()) {
        out.strings.push_back(json.get<std::string>());
    } else if (json.is_number()) {
        out.numbers.push_back(json.get<double>());
    }
}

// The token reader accepts exactly the texts the library's parser accepts, and reads the
// same strings and numbers from them, however the text is cut into pieces.
TEST(JsonPull, AcceptsWhatTheLibraryAcceptsAndReadsTheSameValues)
{
    // Texts with NUL bytes are built with an explicit length, because a plain literal would end at
    // the first one. When such a text is changed, its length has to be changed with it.
    const std::vector<std::string> texts = {
        R"({"a": [1, -2, 3.5, 1e3, -0.25E-2, 0, 18446744073709551615, 9223372036854775808, -9223372036854775809]})",
        R"({"s": "plain \"quoted\" \\ \/ \b\f\n\r\t \u00e9 \ud83d\ude00 é 😀 中"})",
        R"(  [true, false, null, {}, [], {"k": {}}]  )",
        R"("just a string")",
        "12",
        "1e-400",
        "[1e400]",
        R"({"a" 1})",
        R"({"a": 1,})",
        "[1,]",
        "[01]",
        "[1.]",
        "[.5]",
        "[-]",
        "[1e]",
        "[+1]",
        "[tru]",
        "[nul]",
        R"(["\x"])",
        R"(["\u12"])",
        R"(["\ud83d"])",
        R"(["\ude00"])",
        "[\"tab\there\"]",
        "[\"\xff\"]",
        "[\"\xc0\xaf\"]",
        "[\"\xed\xa0\x80\"]",
        "[\"\xf4\x90\x80\x80\"]",
        "[\"\xe2\x82\"]",
        "{} {}",
        "",
        "   ",
        "[1] x",
        R"({"a": 1 "b": 2})",
        "[\"unterminated",
        // A byte order mark is passed over at the start only; a NUL byte where a token may
        // start ends the text.
        "\xEF\xBB\xBF{\"a\": [1]}",
        "\xEF\xBB\xBF",
        "\xEF\xBB{}",
        "\xEF{}",
        " \xEF\xBB\xBF{}",
        "{}\xEF\xBB\xBF",
        std::string("{\"a\": 1}\0", 9),
        std::string("{\"a\": 1}  \0\0\0\0", 14),
        std::string("\xEF\xBB\xBF[1]\0", 7),
        std::string("[1]\0 trailing", 14),
        std::string("[1,\0]", 5),
        std::string("{\"a\"\0: 1}", 9),
        std::string("[\"a\0\"]", 6),
        std::string("\0", 1),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const bool accepted = nlohmann::json::accept(text);
        Pulled expected;
        if (accepted)
            collect(nlohmann::json::parse(text), expected);
        // Single bytes split each longer token, escape and multi-byte character at every possible
        // place; the last size hands over the whole text at once.
        for (std::size_t pieceSize : {std::size_t{1}, std::size_t{3}, text.size() + 1}) {
            SCOPED_TRACE(pieceSize);
            const Pulled pulled = pullAll(text, pieceSize);
            EXPECT_EQ(pulled.accepted, accepted);
            if (!accepted || !pulled.accepted)
                continue;
            // The library keeps object members sorted; compare as multisets.
            std::vector<std::string> strings = pulled.strings;
            std::sort(strings.begin(), strings.end());
            std::sort(expected.strings.begin(), expected.strings.end());
            EXPECT_EQ(strings, expected.strings);
            // Numbers are compared in order, without sorting. This works because no accepted text
            // here has numbers under more than one key; otherwise the library's sorted members
            // could give another order.
            EXPECT_EQ(pulled.numbers, expected.numbers);
        }
    }
}

TEST(JsonPull, RefusesNestingDeeperThanItsLimitAndCapturesOneValue)
{
    const std::string deep = std::string(65, '[') + std::string(65, ']');
    std::size_t at = 0;
    // Hands over the whole text on the first call and an empty view, meaning the end, on later
    // ones.
    JsonPull tooDeep([&]() -> std::string_view { return at++ ? std::string_view() : std::string_view(deep); }, 64);
    JsonPull::Token token = JsonPull::Token::null;
    // Takes the opening brackets until another token turns up; the closing ones are not reached,
    // since the 65th opening bracket is the error.
    while ((token = tooDeep.next()) == JsonPull::Token::arrayStart) {
    }
    EXPECT_EQ(token, JsonPull::Token::error);
    EXPECT_EQ(tooDeep.error(), "The document is nested deeper than 64 levels.");

    const std::string text = R"([ {"a": [1, 2]} , 3])";
    std::size_t offset = 0;
    JsonPull pull(
        [&]() -> std::string_view {
            const std::string_view piece = std::string_view(text).substr(offset, 2);
            offset += piece.size();
            return piece;
        },
        64);
    ASSERT_EQ(pull.next(), JsonPull::Token::arrayStart);
    ASSERT_EQ(pull.next(), JsonPull::Token::objectStart);
    // The capture begins with the token just read, so the opening brace is part of it. skipValue
    // then runs to the matching brace, and the space and comma after it stay out. The 13
    // characters are well within the 100 allowed.
    pull.startCapture(100);
    ASSERT_TRUE(pull.skipValue());
    EXPECT_EQ(pull.stopCapture(), R"({"a": [1, 2]})");
    ASSERT_EQ(pull.next(), JsonPull::Token::integer);
    // Even the single character 3 exceeds a limit of 0, so the capture yields nothing, but reading
    // goes on undisturbed.
    pull.startCapture(0);
    EXPECT_EQ(pull.stopCapture(), std::nullopt) << "longer than allowed";
    EXPECT_EQ(pull.next(), JsonPull::Token::arrayEnd);
    EXPECT_EQ(pull.next(), JsonPull::Token::end);
}

// Whitespace between tokens goes as it is read: however much of it a text holds, the reader
// keeps no more than about two of the pieces it is handed.
TEST(JsonPull, HoldsBoundedTextAcrossAnyRunOfWhitespace)
{
    constexpr std::size_t pieceSize = 64 << 10;
    constexpr std::size_t piecesPerRun = 128;   // 8 MiB of whitespace in each run
    const std::string spaces(pieceSize, ' ');
    const std::string newlines(pieceSize, '\n');
    // The text: each part, with a run of whitespace after every one but the last.
    const std::vector<std::string> parts = {"{", R"("key")", ":", "[1,", "2", "]", "}"};
    std::size_t part = 0, run = 0;
    bool inRun = false;
    std::size_t largest = 0;
    // Switches between a part and the run after it. When run has reached piecesPerRun, the call
    // resets it and goes on to the next part at once, since an empty piece would end the text.
    // part has already moved on when a run starts, so spaces follow the first part, newlines the
    // second, and so on in turn.
    JsonPull pull(
        [&]() -> std::string_view {
            if (inRun) {
                if (run++ < piecesPerRun)
                    return part % 2 ? spaces : newlines;
                inRun = false;
                run = 0;
            }
            if (part == parts.size())
                return {};
            inRun = part + 1 < parts.size();
            return parts[part++];
        },
        64);
    std::vector<JsonPull::Token> tokens;
    for (;;) {
        const JsonPull::Token token = pull.next();
        // Measured after each token, the last one included, because the whitespace before a token
        // has been read by then.
        largest = std::max(largest, pull.buffered());
        if (token == JsonPull::Token::end || token == JsonPull::Token::error)
            break;
        tokens.push_back(token);
    }
    EXPECT_EQ(pull.error(), "");
    using T = JsonPull::Token;
    EXPECT_EQ(tokens, (std::vector<T>{T::objectStart, T::key, T::arrayStart, T::integer, T::integer, T::arrayEnd,
                                      T::objectEnd}));
    // The six runs add up to 50331648 bytes, while the bound is 131072, so a reader that kept the
    // whitespace would exceed it by far.
    EXPECT_LE(largest, 2 * pieceSize) << "of " << (parts.size() - 1) * piecesPerRun * pieceSize << " bytes";
}

} // namespace
