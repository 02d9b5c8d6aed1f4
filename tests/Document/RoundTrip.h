#pragma once

#include "Document/Codec/JsonCodec.h"
#include "Math/Hashing.h"

#include <gtest/gtest.h>

// value -> project-file text -> value: the decoded value is equal and hashes alike.
template <class T>
void expectRoundTrip(const T& value)
{
    const auto text = encodeDocument(value);
    ASSERT_TRUE(text) << text.error().description();
    const auto decoded = decodeDocument<T>(*text);
    ASSERT_TRUE(decoded) << decoded.error().description() << "\n" << *text;
    EXPECT_TRUE(*decoded == value) << *text;
    EXPECT_EQ(hashValue(*decoded), hashValue(value));
}

// Decoding this JSON text as T fails, and the error points at `path`.
template <class T>
void expectDecodeFails(std::string_view text, std::string_view path)
{
    const auto decoded = decodeDocument<T>(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error().path, path) << decoded.error().message;
}
