/*
 * Reads JSON as a stream of tokens, holding only a sliding window of the text. A source callback
 * supplies the pieces, and next() skips whitespace and punctuation and returns one token, whose
 * decoded value sits in members until a later token overwrites it. The grammar is kept by expect_,
 * which says what may come next, and by stack_, which holds the open brackets. Positions are
 * offsets into buffer_, and more() shifts them whenever it fetches text, so a local offset must
 * not be used across a peek(). After a failure, next() keeps returning the error token.
 */
#include "Document/Codec/JsonPull.h"

#include "Support/HexDigit.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// Takes an int so that the -1 peek() gives at the end of input simply counts as no digit.
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Does not check its argument: code must be at most 0x10FFFF and no surrogate, which scanEscape
// ensures. 0xE9 takes the two-byte branch and becomes C3 A9.
void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

} // namespace

JsonPull::JsonPull(Source source, std::size_t maxDepth) : source_(std::move(source)), maxDepth_(maxDepth) {}

// Drops what no token, capture or scan still needs, then appends the next piece.
void JsonPull::compact()
{
    // The current token stays whole in the buffer even when part of it has been scanned, because
    // scanNumber and startCapture go back to tokenStart_.
    std::size_t keep = std::min(at_, tokenStart_);
    // Captured text must be saved before the erase below. With captureFrom_ 20, tokenStart_ 90 and
    // at_ 100, bytes 20 to 89 move to captured_, 90 bytes are dropped, and the offsets become 0, 0
    // and 10.
    if (capturing_) {
        if (!captureOverflow_) {
            captured_.append(buffer_, captureFrom_, keep - captureFrom_);
            if (captured_.size() > captureMax_) {
                // Once over the limit the saved text is released and no more is collected, so a
                // huge value costs no further capture memory while parsing goes on.
                captureOverflow_ = true;
                captured_ = std::string();
            }
        }
        captureFrom_ = keep;
    }
    buffer_.erase(0, keep);
    // Counts the bytes already erased, so that dropped_ + at_ is a position in the whole input for
    // error messages.
    dropped_ += keep;
    at_ -= keep;
    tokenStart_ -= keep;
    // Outside a capture captureFrom_ is stale, and subtracting from it could wrap around.
    captureFrom_ -= capturing_ ? keep : 0;
}

// Returns true only when text was added. Any call may move the buffer's contents, so pointers into
// it and offsets held in locals are invalid afterwards.
bool JsonPull::more()
{
    if (sourceDone_)
        return false;
    compact();
    const std::string_view piece = source_();
    // An empty piece means the end of input, so a source with nothing ready yet must not return
    // one. The flag keeps the source from being called again.
    if (piece.empty()) {
        sourceDone_ = true;
        return false;
    }
    buffer_.append(piece);
    return true;
}

// Looks at the next byte without consuming it, fetching more text if needed. The cast to unsigned
// char keeps a byte 0xFF at 255, distinct from the -1 that marks the end.
int JsonPull::peek()
{
    if (at_ < buffer_.size()) [[likely]]
        return static_cast<unsigned char>(buffer_[at_]);
    return more() ? static_cast<unsigned char>(buffer_[at_]) : -1;
}

// Keeps the first message if called again. It also sets last_, so callers may return its result
// directly or ignore it and return false.
JsonPull::Token JsonPull::fail(std::string_view what)
{
    if (expect_ != Expect::failed)
        error_ = fmt::format("The given data was not valid JSON. Syntax error at byte {}: {}.", dropped_ + at_, what);
    expect_ = Expect::failed;
    return last_ = Token::error;
}

JsonPull::Token JsonPull::open(char bracket, Token token, Expect then)
{
    // Tested before the push, so maxDepth_ levels are allowed: with a limit of 2, "[[1]]" passes
    // and the third bracket of "[[[" fails. The message is written here because this is a limit,
    // not a syntax error.
    if (stack_.size() >= maxDepth_) {
        error_ = fmt::format("The document is nested deeper than {} levels.", maxDepth_);
        expect_ = Expect::failed;
        return last_ = Token::error;
    }
    ++at_;
    stack_.push_back(bracket);
    expect_ = then;
    return last_ = token;
}

// Reached only from states in which a container is open, so the stack is not empty. The pop comes
// before afterValue(), which must see the enclosing level: the closed container is itself a
// finished value there.
JsonPull::Token JsonPull::close(Token token)
{
    ++at_;
    stack_.pop_back();
    afterValue();
    return last_ = token;
}

void JsonPull::afterValue()
{
    expect_ = stack_.empty() ? Expect::done : Expect::commaOrEnd;
}

// A UTF-8 byte order mark at the very start is passed over, as the library's parser does.
void JsonPull::skipByteOrderMark()
{
    // Set first, so the check runs once whatever it finds.
    startChecked_ = true;
    // The mark may be split over several pieces, so three bytes are gathered first. A shorter
    // input compares unequal and is parsed from its start.
    while (buffer_.size() < 3 && more()) {
    }
    if (buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0)
        at_ = 3;
}

// Commas and colons only change expect_ and go round the loop again; the caller sees values, keys,
// brackets, the end and errors.
JsonPull::Token JsonPull::next()
{
    if (!startChecked_)
        skipByteOrderMark();
    for (;;) {
        if (expect_ == Expect::failed)
            return last_ = Token::error;
        int c = -1;
        // The outer loop runs again only when the buffer held nothing but whitespace and another
        // piece arrived.
        do {
            while (at_ < buffer_.size()) {
                const char here = buffer_[at_];
                if (here != ' ' && here != '\n' && here != '\r' && here != '\t') {
                    c = static_cast<unsigned char>(here);
                    break;
                }
                ++at_;
            }
            // The whitespace read so far goes with the next piece: nothing before the next
            // token is needed again.
            tokenStart_ = at_;
        } while (c < 0 && more());
        // A NUL byte where a token may start ends the text, as it ends it for the library's
        // parser (files padded with zeros after their end).
        if (c <= 0)
            return expect_ == Expect::done ? last_ = Token::end : fail("unexpected end of input");
        switch (expect_) {
        case Expect::failed:
            return last_ = Token::error;
        case Expect::done:
            return fail("unexpected text after the value");
        case Expect::colon:
            if (c != ':')
                return fail("expected ':'");
            ++at_;
            expect_ = Expect::value;
            continue;
        case Expect::commaOrEnd: {
            const bool inObject = stack_.back() == '{';
            if (c == ',') {
                ++at_;
                // After a comma the closing bracket is no longer accepted, since only the "first"
                // states allow it. This is what refuses "[1,]" and {"a":1,}.
                expect_ = inObject ? Expect::key : Expect::value;
                continue;
            }
            if (c == (inObject ? '}' : ']'))
                return close(inObject ? Token::objectEnd : Token::arrayEnd);
            return fail(inObject ? "expected ',' or '}'" : "expected ',' or ']'");
        }
        case Expect::firstKeyOrEnd:
            if (c == '}')
                return close(Token::objectEnd);
            [[fallthrough]];
        case Expect::key:
            if (c != '"')
                return fail("expected a member name");
            // On success the member's name is in text_, where the next string token will overwrite
            // it.
            if (scanString(Token::key) == Token::error)
                return Token::error;
            expect_ = Expect::colon;
            return last_ = Token::key;
        case Expect::firstValueOrEnd:
            if (c == ']')
                return close(Token::arrayEnd);
            [[fallthrough]];
        case Expect::value:
            return value(static_cast<char>(c));
        }
    }
}

// Starts the value whose first byte is c, still unconsumed at at_. Containers only open here;
// their contents come from later calls to next().
JsonPull::Token JsonPull::value(char c)
{
    switch (c) {
    case '{':
        return open('{', Token::objectStart, Expect::firstKeyOrEnd);
    case '[':
        return open('[', Token::arrayStart, Expect::firstValueOrEnd);
    case '"':
        if (scanString(Token::string) == Token::error)
            return Token::error;
        // Done here and not in scanString, which also reads keys, and a key must be followed by a
        // colon instead.
        afterValue();
        return last_ = Token::string;
    case 't':
        // Set before the word is checked, so it means something only when the returned token is
        // boolean.
        boolean_ = true;
        return scanLiteral("true", Token::boolean);
    case 'f':
        boolean_ = false;
        return scanLiteral("false", Token::boolean);
    case 'n':
        return scanLiteral("null", Token::null);
    default:
        if (c == '-' || isDigit(c))
            return scanNumber();
        return fail("expected a value");
    }
}

// Goes through peek() for each character, so a word split as "tr" and "ue" still matches. What
// follows is not examined: "truex" yields a boolean, and the x fails on the next call.
JsonPull::Token JsonPull::scanLiteral(std::string_view word, Token kind)
{
    for (char expected : word) {
        if (peek() != expected)
            return fail("invalid literal");
        ++at_;
    }
    afterValue();
    return last_ = kind;
}

// Decodes into text_ and returns kind, leaving expect_ and last_ to the caller unless it fails.
// The raw string stays in the buffer until its token is done, so a long one makes the buffer grow
// with it.
JsonPull::Token JsonPull::scanString(Token kind)
{
    ++at_;  // the opening quote
    text_.clear();
    for (;;) {
        const std::size_t run = at_;
        while (at_ < buffer_.size()) {
            const auto c = static_cast<unsigned char>(buffer_[at_]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++at_;
        }
        // The run of plain characters must be copied before peek(), which may fetch a piece and
        // shift the buffer under the offset run.
        text_.append(buffer_, run, at_ - run);
        const int c = peek();
        if (c < 0)
            return fail("unexpected end of input in a string");
        if (c == '"') {
            ++at_;
            return kind;
        }
        // Control characters are allowed in a string only as escapes, so a raw line break ends up
        // here.
        if (c < 0x20)
            return fail("control character in a string");
        if (c == '\\') {
            ++at_;
            if (!scanEscape())
                return Token::error;
        } else if (c >= 0x80) {
            if (!scanUtf8(static_cast<unsigned char>(c)))
                return Token::error;
        }
    }
}

// Entered with the backslash already consumed. On failure it has called fail(), so the caller only
// passes the error on.
bool JsonPull::scanEscape()
{
    const int c = peek();
    ++at_;
    switch (c) {
    case '"': text_.push_back('"'); return true;
    case '\\': text_.push_back('\\'); return true;
    case '/': text_.push_back('/'); return true;
    case 'b': text_.push_back('\b'); return true;
    case 'f': text_.push_back('\f'); return true;
    case 'n': text_.push_back('\n'); return true;
    case 'r': text_.push_back('\r'); return true;
    case 't': text_.push_back('\t'); return true;
    case 'u': break;
    default: fail("invalid escape in a string"); return false;
    }
    // Reads four hex digits into a value from 0 to 0xFFFF, or gives -1 at the first character that
    // is not one.
    const auto unit = [&]() -> int {
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigitValue(peek());
            if (digit < 0)
                return -1;
            ++at_;
            value = value * 16 + digit;
        }
        return value;
    };
    const int first = unit();
    if (first < 0) {
        fail("invalid \\u escape");
        return false;
    }
    std::uint32_t code = static_cast<std::uint32_t>(first);
    // A low surrogate is valid only as the second half of a pair, and the pair is consumed as a
    // whole below.
    if (first >= 0xDC00 && first <= 0xDFFF) {
        fail("lone low surrogate");
        return false;
    }
    if (first >= 0xD800 && first <= 0xDBFF) {
        if (peek() != '\\') {
            fail("high surrogate without its low half");
            return false;
        }
        ++at_;
        if (peek() != 'u') {
            fail("high surrogate without its low half");
            return false;
        }
        ++at_;
        const int second = unit();
        // Also catches the -1 of a malformed second escape, which is below the range.
        if (second < 0xDC00 || second > 0xDFFF) {
            fail("high surrogate without its low half");
            return false;
        }
        code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint32_t>(second) - 0xDC00);
    }
    appendUtf8(text_, code);
    return true;
}

// One UTF-8 sequence, checked as strictly as the library does: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool JsonPull::scanUtf8(unsigned char lead)
{
    int count = 0;
    // These bounds apply to the first continuation byte only, where a narrower range is enough to
    // exclude the forbidden forms: E0 80 would be overlong, ED A0 a surrogate and F4 90 above
    // U+10FFFF.
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // Lands here for a stray continuation byte (80 to BF), for C0 and C1, which could only
        // start overlong forms, and for F5 and above.
        fail("invalid UTF-8 in a string");
        return false;
    }
    text_.push_back(static_cast<char>(lead));
    ++at_;
    for (int i = 0; i < count; ++i) {
        const int c = peek();
        if (c < 0 || static_cast<unsigned>(c) < low || static_cast<unsigned>(c) > high) {
            fail("invalid UTF-8 in a string");
            return false;
        }
        // From the second continuation byte on, the full range 80 to BF applies.
        low = 0x80;
        high = 0xBF;
        text_.push_back(static_cast<char>(c));
        ++at_;
    }
    return true;
}

JsonPull::Token JsonPull::scanNumber()
{
    // Numbers are short: with enough text at hand the scan below never waits for more.
    constexpr std::size_t kLookahead = 64;
    while (buffer_.size() - at_ < kLookahead && more()) {
    }
    bool integral = true;
    if (peek() == '-')
        ++at_;
    // Nothing may follow a leading zero but a fraction or an exponent. "01" therefore reads as the
    // number 0, and the 1 is refused by the next call.
    if (peek() == '0') {
        ++at_;
    } else if (isDigit(peek())) {
        while (isDigit(peek()))
            ++at_;
    } else {
        return fail("invalid number");
    }
    if (peek() == '.') {
        integral = false;
        ++at_;
        if (!isDigit(peek()))
            return fail("invalid number");
        while (isDigit(peek()))
            ++at_;
    }
    if (peek() == 'e' || peek() == 'E') {
        integral = false;
        ++at_;
        if (peek() == '+' || peek() == '-')
            ++at_;
        if (!isDigit(peek()))
            return fail("invalid number");
        while (isDigit(peek()))
            ++at_;
    }
    // peek() may have fetched more text, but tokenStart_ is kept: the number is in one piece.
    const char* first = buffer_.data() + tokenStart_;
    // Both pointers are taken after the last peek(), because fetching text could reallocate the
    // buffer.
    const char* last = buffer_.data() + at_;
    afterValue();
    if (integral) {
        // Tries the narrowest type first: 9223372036854775807 is an integer, 9223372036854775808
        // an unsignedInteger, and 18446744073709551616 falls through to floating, as does
        // -9223372036854775809.
        if (std::from_chars(first, last, integer_).ec == std::errc()) {
            // number_ is filled for all three numeric tokens, so a reader of doubles need not care
            // which one it got.
            number_ = static_cast<double>(integer_);
            return last_ = Token::integer;
        }
        std::uint64_t wide = 0;
        if (*first != '-' && std::from_chars(first, last, wide).ec == std::errc()) {
            number_ = static_cast<double>(wide);
            return last_ = Token::unsignedInteger;
        }
    }
    const auto [end, ec] = std::from_chars(first, last, number_);
    if (ec == std::errc::result_out_of_range) {
        // Too small rounds to zero as strtod has it; too large is refused.
        const std::string copy(first, last);
        // from_chars reports both extremes alike and leaves number_ unset; strtod separates them.
        // 1e-400 comes back as zero and is accepted, 1e400 as infinity, which the test below
        // refuses. The copy supplies the terminating NUL that strtod needs.
        number_ = std::strtod(copy.c_str(), nullptr);
    } else if (ec != std::errc() || end != last) {
        return fail("invalid number");
    }
    if (!std::isfinite(number_))
        return fail("number overflow");
    return last_ = Token::floating;
}

// Expects the value's first token to be the last one read. A scalar is already consumed, so there
// is nothing left to do.
bool JsonPull::skipValue()
{
    if (last_ != Token::objectStart && last_ != Token::arrayStart)
        return last_ != Token::error && last_ != Token::end;
    // The opening bracket is already on the stack. If it made the depth 3, tokens are read until
    // the depth is back to 2, which passes over nested containers without recursion.
    const std::size_t outer = stack_.size() - 1;
    while (stack_.size() > outer) {
        const Token token = next();
        if (token == Token::error || token == Token::end)
            return false;
    }
    return true;
}

// Starts at the first byte of the token last returned, not at the read position, so it can be
// called after seeing what a value is and still include its opening bracket.
void JsonPull::startCapture(std::size_t maxBytes)
{
    capturing_ = true;
    captureFrom_ = tokenStart_;
    captureMax_ = maxBytes;
    captureOverflow_ = false;
    captured_.clear();
}

// Returns the raw text up to the end of the last token read, escapes and inner whitespace
// included. Call it right after skipValue() to get exactly one value.
std::optional<std::string> JsonPull::stopCapture()
{
    capturing_ = false;
    if (!captureOverflow_)
        captured_.append(buffer_, captureFrom_, at_ - captureFrom_);
    // Tested again because the tail just added may be what crosses the limit; exactly captureMax_
    // bytes still pass.
    if (captureOverflow_ || captured_.size() > captureMax_)
        return std::nullopt;
    return std::move(captured_);
}

// Judges the token already read and does not advance, so next() must have been called first. Whole
// numbers are accepted too, and a mismatch leaves value unchanged.
bool pullValue(JsonPull& pull, double& value)
{
    const JsonPull::Token token = pull.last();
    if (token != JsonPull::Token::integer && token != JsonPull::Token::unsignedInteger
        && token != JsonPull::Token::floating)
        return false;
    value = pull.number();
    return true;
}

bool pullValue(JsonPull& pull, std::int64_t& value)
{
    // Stricter than the fromJson for the same type: 30.0 is a floating token and is refused here,
    // as is anything above the signed 64-bit range.
    if (pull.last() != JsonPull::Token::integer)
        return false;
    value = pull.integer();
    return true;
}

bool pullValue(JsonPull& pull, std::string& value)
{
    // A key token does not count as a string, although its text is held in the same place.
    if (pull.last() != JsonPull::Token::string)
        return false;
    value = pull.text();
    return true;
}

bool pullSkip(JsonPull& pull)
{
    // Moves from a key onto its value. The returned token needs no check, since skipValue() looks
    // at last_ and gives false for an error or the end.
    pull.next();
    return pull.skipValue();
}
