/*
 * Pins the values a sign-in puts on the wire: the challenge derived from a verifier, the form of
 * the random verifiers and states, and the encoding of form bodies.
 */
#include "Ecosystem/OAuthValues.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

TEST(OAuthValues, TheChallengeIsTheRfc7636Example)
{
    EXPECT_EQ(s256Challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(OAuthValues, VerifiersChallengesAndStatesAreUnpaddedBase64UrlOfTheirLength)
{
    const std::regex alphabet("[A-Za-z0-9_-]+");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string verifier = generatePKCEVerifier();
        const std::string state = generateState();
        const std::string challenge = s256Challenge(verifier);
        // Base64url carries 6 bits a character, so 43 characters hold 32 bytes (256 / 6, rounded
        // up) and 22 hold 16 bytes (128 / 6, rounded up).
        ASSERT_EQ(verifier.size(), 43u);
        ASSERT_EQ(challenge.size(), 43u);
        ASSERT_EQ(state.size(), 22u);
        for (const std::string* value : {&verifier, &challenge, &state})
            ASSERT_TRUE(std::regex_match(*value, alphabet)) << *value;  // no "=", "+" or "/"
        seen.insert(verifier);
        seen.insert(state);
    }
    // 200 rounds add two values each, so a single repeat would leave fewer than 400.
    EXPECT_EQ(seen.size(), 400u) << "fresh random values every time";
}

TEST(OAuthValues, FormFieldsArePercentEncodedOutsideTheQuerySafeSet)
{
    struct Case {
        const char* name;
        FormFields fields;
        std::string encoded;
    };
    // "=", "&", "+", "#" and "%" are escaped inside names and values because they would change how
    // the form is read. ":", "/" and "?" stay, and "é" becomes its two UTF-8 bytes, C3 A9.
    const Case cases[] = {
        {"space and plus", {{"value", "a b+c"}}, "value=a%20b%2Bc"},
        {"fields joined with &", {{"grant_type", "refresh_token"}, {"client_id", "velnor-screen"}},
         "grant_type=refresh_token&client_id=velnor-screen"},
        {"separators inside values", {{"a&b", "c=d"}}, "a%26b=c%3Dd"},
        {"kept as they are", {{"redirect_uri", "velnor-screen://oauth/callback?x=!$'()*,;@~._-"}},
         "redirect_uri=velnor-screen://oauth/callback?x%3D!$'()*,;@~._-"},
        {"UTF-8 in upper-case hex", {{"name", "é#%"}}, "name=%C3%A9%23%25"},
        {"empty value", {{"code", ""}}, "code="},
        {"no fields", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formURLEncoded(c.fields), c.encoded);
    }
}

}  // namespace
