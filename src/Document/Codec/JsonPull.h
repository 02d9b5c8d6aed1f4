#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads JSON text one token at a time from pieces handed over by a source, checking the
// grammar as it goes (the same text the library's parser accepts), without building
// anything. For files read as they stream in: only the current token and, while a
// capture runs, the text of one value are held.
class JsonPull {
public:
    enum class Token {
        objectStart, objectEnd, arrayStart, arrayEnd,
        key,         // a member name: text()
        string,      // text()
        integer,     // fits a signed 64-bit number: integer(), also number()
        unsignedInteger,  // above the signed range, within the unsigned one: number()
        floating,    // number()
        boolean,     // boolean()
        null,
        end,         // the text is over and was complete
        error,       // error() says why; every later call returns error too
    };

    // The next piece of text, empty once there is no more.
    using Source = std::function<std::string_view()>;

    // Nesting deeper than `maxDepth` is an error, as soon as it is seen.
    JsonPull(Source source, std::size_t maxDepth);

    Token next();
    Token last() const { return last_; }

    const std::string& text() const { return text_; }
    double number() const { return number_; }
    std::int64_t integer() const { return integer_; }
    bool boolean() const { return boolean_; }
    // The whole message: "The given data was not valid JSON. …" or, for too deep a
    // nesting, "The document is nested deeper than N levels."
    const std::string& error() const { return error_; }
    // Bytes of text held now: the current token and, while a capture runs, its text.
    std::size_t buffered() const { return buffer_.size(); }
    // Containers open around the last token (after an objectStart it counts that object).
    std::size_t depth() const { return stack_.size(); }

    // Reads to the end of the value whose first token was the last one (nothing more after
    // a string, number or literal). False on a syntax error.
    bool skipValue();

    // Keeps the text from the start of the last token until stopCapture(), which returns
    // it, or std::nullopt when it grew past `maxBytes`.
    void startCapture(std::size_t maxBytes);
    std::optional<std::string> stopCapture();

private:
    enum class Expect { value, firstKeyOrEnd, key, colon, commaOrEnd, firstValueOrEnd, done, failed };

    bool more();
    int peek();
    Token fail(std::string_view what);
    Token open(char bracket, Token token, Expect then);
    Token close(Token token);
    bool scanEscape();
    bool scanUtf8(unsigned char lead);
    Token value(char c);
    Token scanString(Token kind);
    Token scanNumber();
    Token scanLiteral(std::string_view word, Token kind);
    void afterValue();
    void compact();
    void skipByteOrderMark();

    Source source_;
    std::size_t maxDepth_;
    std::string buffer_;
    std::uint64_t dropped_ = 0;  // bytes of text before buffer_
    std::size_t at_ = 0;
    bool sourceDone_ = false;
    bool startChecked_ = false;
    std::vector<char> stack_;  // '{' or '['
    Expect expect_ = Expect::value;
    Token last_ = Token::null;

    std::string text_;
    double number_ = 0;
    std::int64_t integer_ = 0;
    bool boolean_ = false;
    std::string error_;

    std::size_t tokenStart_ = 0;
    bool capturing_ = false;
    std::size_t captureFrom_ = 0;
    std::size_t captureMax_ = 0;
    bool captureOverflow_ = false;
    std::string captured_;
};

// Decoders that read straight from a JsonPull, for items of a usual shape. Each reads the
// value whose first token was the last one read and is false when that value is not of the
// kind asked for; the caller then leaves the item to the general decoder, which words the
// error. Numbers as the general decoder takes them: any JSON number for a double, only a
// whole one in the 64-bit range (no fraction written) for an integer.
bool pullValue(JsonPull& pull, double& value);
bool pullValue(JsonPull& pull, std::int64_t& value);
bool pullValue(JsonPull& pull, std::string& value);

// The next value, read and dropped (a member the record does not know).
bool pullSkip(JsonPull& pull);

// Reads the object whose start was the last token: `member` is called with each member's
// name before its value is read (the name is gone once the value's first token is read),
// and reads or skips the value. False as soon as `member` is, or on anything but a member.
template <class Member>
bool pullMembers(JsonPull& pull, Member&& member)
{
    if (pull.last() != JsonPull::Token::objectStart)
        return false;
    for (;;) {
        const JsonPull::Token token = pull.next();
        if (token == JsonPull::Token::objectEnd)
            return true;
        if (token != JsonPull::Token::key || !member(pull.text()))
            return false;
    }
}
