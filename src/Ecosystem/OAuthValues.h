#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The values of a browser sign-in with PKCE (RFC 7636, method S256) and the form body
// of the token requests.

// 32 bytes from the system's secure random generator as unpadded base64url: 43 characters
// of A-Z, a-z, 0-9, "-" and "_".
std::string generatePKCEVerifier();
// base64url(SHA-256(verifier)), unpadded: 43 characters.
std::string s256Challenge(std::string_view verifier);
// 16 bytes from the system's secure random generator as unpadded base64url: 22 characters.
std::string generateState();

// name=value pairs joined by "&". Names and values are percent-encoded (UTF-8, upper-case
// hex) except letters, digits and ! $ ' ( ) * , - . / : ; ? @ _ ~, so a space is %20 and
// "+" is %2B.
using FormFields = std::vector<std::pair<std::string, std::string>>;
std::string formURLEncoded(const FormFields& fields);
