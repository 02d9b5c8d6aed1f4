/*
 * Stands in for the online service in tests: a loopback HTTP server that plays the OAuth code flow
 * with PKCE and answers health and upload requests with preset responses. Authorizing stores a
 * grant under a fresh code, and the token endpoint exchanges that code, or a refresh token issued
 * earlier, for new tokens. The codes, states, verifiers and tokens that pass through are recorded,
 * so a test can later search for them in places where they must not appear.
 */
#include "FakeOnlineService.h"

#include <QCryptographicHash>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>

namespace {

// Id128 gives 32 hex digits without braces or dashes, so the value needs no escaping in a URL or
// in JSON.
std::string fresh(const char* prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128).toStdString();
}

// The S256 transformation of PKCE. A SHA-256 digest has 32 bytes, which is 43 base64url characters
// once the padding is dropped; authorize checks for that length.
std::string base64UrlSha256(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

LoopbackHttpServer::Response invalidGrant()
{
    return LoopbackHttpServer::Response::json(400, R"({"error":"invalid_grant"})");
}

}  // namespace

// The handler captures this, so the object must stay at the same address for as long as the server
// can call it.
FakeOnlineService::FakeOnlineService() : server_([this](const Request& request) { return handle(request); }) {}

std::vector<FakeOnlineService::Request> FakeOnlineService::requestsTo(const QByteArray& path) const
{
    std::vector<Request> matching;
    std::copy_if(requests().begin(), requests().end(), std::back_inserter(matching),
                 [&](const Request& request) { return request.path() == path; });
    return matching;
}

// Includes values from refused exchanges too, because token records the verifier before it checks
// anything about the grant.
std::vector<std::string> FakeOnlineService::secretsSeen() const
{
    std::vector<std::string> all;
    for (const auto* list : {&codes_, &states_, &verifiers_, &accessTokens_, &refreshTokens_})
        all.insert(all.end(), list->begin(), list->end());
    return all;
}

std::map<std::string, std::string> FakeOnlineService::formFields(const QByteArray& body)
{
    std::map<std::string, std::string> fields;
    for (const QByteArray& pair : body.split('&')) {
        // Splits at the first equals sign, so "a=b=c" gives "b=c" for a. Pairs without a sign or
        // without a name are dropped, and a repeated name keeps its last value.
        const qsizetype equals = pair.indexOf('=');
        if (equals > 0)
            fields[QByteArray::fromPercentEncoding(pair.left(equals)).toStdString()] =
                QByteArray::fromPercentEncoding(pair.mid(equals + 1)).toStdString();
    }
    return fields;
}

// Method and path must both match; a POST to the health path, for example, gets the 404.
FakeOnlineService::Response FakeOnlineService::handle(const Request& request)
{
    const QByteArray path = request.path();
    if (request.method == "GET" && path == "/auth/oauth/authorize")
        return authorize(request);
    if (request.method == "POST" && path == "/auth/oauth/token")
        return tokenOverride ? *tokenOverride : token(request);
    // An override bypasses token entirely: no verifier is recorded and the code is not used up.
    if (request.method == "GET" && path == "/api/health")
        return healthResponse;
    if (request.method == "POST" && path == "/api/upload")
        return uploadResponse;
    return Response::text(404, "not found");
}

FakeOnlineService::Response FakeOnlineService::authorize(const Request& request)
{
    // The request target holds only path and query, so a placeholder host completes it for QUrl.
    const QUrlQuery query(QUrl::fromEncoded("http://host" + request.target));
    const auto item = [&](const char* name) { return query.queryItemValue(name, QUrl::FullyDecoded).toStdString(); };
    if (item("client_id") != "velnor-screen" || item("response_type") != "code" || item("code_challenge_method") != "S256"
        || item("code_challenge").size() != 43 || item("state").empty())
        return Response::text(400, "invalid_request");
    const std::string code = fresh("code-");
    codes_.push_back(code);
    states_.push_back(item("state"));
    // Keeps what the exchange must match later: the challenge for the verifier, and the redirect
    // address exactly as it was given.
    grants_[code] = Grant{item("code_challenge"), item("redirect_uri")};
    // The state is chosen by the client and may contain characters such as "&", so it is escaped;
    // the code consists of a plain prefix and hex digits.
    const QByteArray location = "velnor-screen://oauth/callback?code=" + QByteArray::fromStdString(code)
                                + "&state=" + QUrl::toPercentEncoding(QString::fromStdString(item("state")));
    return Response{302, {{"Location", location}}, {}};
}

FakeOnlineService::Response FakeOnlineService::token(const Request& request)
{
    if (request.header("content-type") != "application/x-www-form-urlencoded" || request.header("accept") != "application/json")
        return Response::text(415, "unsupported");
    // Not const, because operator[] adds an empty string for a missing field. An absent field
    // therefore fails the comparisons like a wrong one.
    auto fields = formFields(request.body);
    if (fields["client_id"] != "velnor-screen")
        return invalidGrant();
    if (fields["grant_type"] == "authorization_code") {
        verifiers_.push_back(fields["code_verifier"]);
        const auto grant = grants_.find(fields["code"]);
        // A refusal leaves the grant in place, so the same code can still be exchanged by a
        // correct request afterwards.
        if (grant == grants_.end() || fields["redirect_uri"] != grant->second.redirectUri
            || fields["redirect_uri"] != "velnor-screen://oauth/callback"
            || base64UrlSha256(fields["code_verifier"]) != grant->second.challenge)
            return invalidGrant();
        grants_.erase(grant);  // a code is good once
        return issueToken();
    }
    // A refresh token is not removed when used: the old one keeps working beside any new one.
    if (fields["grant_type"] == "refresh_token"
        && std::find(refreshTokens_.begin(), refreshTokens_.end(), fields["refresh_token"]) != refreshTokens_.end())
        return issueToken();
    return invalidGrant();
}

// Builds the body by hand so that a field can be present, null or left out. With no refresh token,
// nullsForAbsent set and expiresIn at 60, it ends in "refresh_token":null,"expires_in":60.
FakeOnlineService::Response FakeOnlineService::issueToken()
{
    accessTokens_.push_back(fresh("access-"));
    QByteArray body = R"({"token_type":"Bearer","access_token":")" + QByteArray::fromStdString(accessTokens_.back()) + '"';
    if (tokenShape.refreshToken) {
        refreshTokens_.push_back(fresh("refresh-"));
        body += R"(,"refresh_token":")" + QByteArray::fromStdString(refreshTokens_.back()) + '"';
    } else if (tokenShape.nullsForAbsent) {
        body += R"(,"refresh_token":null)";
    }
    if (tokenShape.expiresIn)
        body += R"(,"expires_in":)" + QByteArray::number(*tokenShape.expiresIn);
    else if (tokenShape.nullsForAbsent)
        body += R"(,"expires_in":null)";
    return Response::json(200, body + '}');
}
