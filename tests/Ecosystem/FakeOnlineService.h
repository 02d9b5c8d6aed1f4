#pragma once

#include "TestSupport/LoopbackHttpServer.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Velnor Online as the client meets it, on 127.0.0.1: the sign-in page (which redirects
// to the application's callback with a code), the token endpoint (which checks the PKCE
// verifier against the code's challenge, the client id and the redirect URI), the health
// check and the upload. Tests change the answers between steps.
class FakeOnlineService {
public:
    using Request = LoopbackHttpServer::Request;
    using Response = LoopbackHttpServer::Response;

    // The token reply: which optional members it carries.
    struct TokenShape {
        bool refreshToken = true;
        std::optional<int> expiresIn = 3600;
        bool nullsForAbsent = false;  // write absent members as null
    };

    FakeOnlineService();

    QUrl baseUrl() const { return server_.baseUrl(); }
    const std::vector<Request>& requests() const { return server_.requests(); }
    std::vector<Request> requestsTo(const QByteArray& path) const;

    TokenShape tokenShape;
    std::optional<Response> tokenOverride;  // answers every token request instead
    Response healthResponse = Response::text(200, "ok");
    Response uploadResponse = Response::json(201, R"({"publicUrl":"https://online.example/v/1","trackId":"T-1"})");

    // Every secret the service handed out or received, for checks that none leaks.
    std::vector<std::string> secretsSeen() const;
    std::string lastAccessToken() const { return accessTokens_.empty() ? std::string{} : accessTokens_.back(); }
    std::string lastRefreshToken() const { return refreshTokens_.empty() ? std::string{} : refreshTokens_.back(); }
    // Makes the refresh token known to the service, as if it had issued it.
    void acceptRefreshToken(const std::string& token) { refreshTokens_.push_back(token); }

    // Form fields of a token request, decoded.
    static std::map<std::string, std::string> formFields(const QByteArray& body);

private:
    struct Grant {
        std::string challenge;
        std::string redirectUri;
    };
    Response handle(const Request& request);
    Response authorize(const Request& request);
    Response token(const Request& request);
    Response issueToken();

    std::map<std::string, Grant> grants_;  // by code, until used
    std::vector<std::string> codes_, states_, verifiers_, accessTokens_, refreshTokens_;
    LoopbackHttpServer server_;  // last: its handler uses the members above
};
