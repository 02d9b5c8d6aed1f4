#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a sign-in redirect carries, read from the URL's raw text: QUrl lower-cases the
// scheme and host, and the redirect must match "velnor-screen://oauth/callback" exactly.
struct OAuthCallback {
    // Scheme "velnor-screen", host "oauth" and path "/callback", compared case-sensitively.
    bool matchesRedirect = false;
    // The first query item of each name, percent-decoded; std::nullopt when there is none
    // or it was written without "=".
    std::optional<std::string> code;
    std::optional<std::string> state;
    std::optional<std::string> error;

    static OAuthCallback parse(std::string_view url);
};
