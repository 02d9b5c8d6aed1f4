/*
 * Signs the user in through the browser, keeps the resulting token in memory and in the keyring,
 * and sends uploads with it. signIn() parks its coroutine in pendingContinuations_ until
 * handleCallback() or the deadline timer hands an outcome to resumePending(). Refresh and upload
 * read the token from token_, so loadStoredToken() or a finished sign-in has to fill it first.
 * upload() does not look at the expiry; a caller holding an older token awaits
 * refreshTokenIfNeeded() beforehand. There are no locks because everything runs on one thread, but
 * members may change across any co_await that suspends.
 */
#include "Ecosystem/VelnorOnlineClient.h"

#include "Document/Codec/JsonCodec.h"
#include "Ecosystem/HttpReply.h"
#include "Ecosystem/OAuthCallback.h"
#include "Ecosystem/OAuthValues.h"
#include "Ecosystem/UploadBody.h"
#include "Support/Log.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QUuid>


namespace {

const Log velnorOnlineClientLog{"VelnorOnlineClient"};

// Goes into the authorize request and both kinds of token request. No client secret accompanies
// it; the PKCE verifier ties the token request to the sign-in that began it.
constexpr const char* kClientId = "velnor-screen";
// OAuth wants the same value in the authorize request and in the code exchange, so both take it
// from here.
constexpr const char* kRedirectURI = "velnor-screen://oauth/callback";
constexpr const char* kAuthorizePath = "/auth/oauth/authorize";
constexpr const char* kTokenPath = "/auth/oauth/token";
constexpr const char* kHealthPath = "/api/health";
constexpr const char* kUploadPath = "/api/upload";
// A token this close to its end counts as expired, in signIn() and in refreshTokenIfNeeded()
// alike, so that it does not run out while a request is on its way.
constexpr std::chrono::seconds kRefreshMargin{60};
constexpr std::chrono::seconds kDefaultLifetime{3600};
// Counted in graphemes, not bytes, and applied only to the displayed text; ClientError::body stays
// whole.
constexpr int kServerTextCharacters = 200;

// Tokens of this form mark a stored token as not genuine; built at run time so that no
// token-shaped literal sits in the binary.
std::string placeholderAccessToken()
{
    return std::string("demo") + "-" + "token";
}
std::string placeholderRefreshToken()
{
    return std::string("demo") + "-" + "refresh";
}

// The body as UTF-8 text, or the empty string when it is not valid UTF-8.
std::string utf8OrEmpty(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the data an error too, instead of a
    // remainder kept for a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() works lazily: the conversion to QString is what runs the decoder, so hasError()
    // means nothing without this otherwise unused variable.
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return decoder.hasError() ? std::string{} : bytes.toStdString();
}

// Parse errors carry no excerpt of the text: a malformed token reply must not end up in
// an error text.
Result<Json, std::string> parseQuietly(const QByteArray& bytes)
{
    // The last argument turns exceptions off; malformed text then gives a discarded value, and the
    // parser's own message, which can quote the input, is never made.
    Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded())
        return fail(std::string("The given data was not valid JSON."));
    return json;
}

// Cuts at grapheme boundaries, so an accent or a joined emoji is not split from its base. With
// count 2, "abc" gives "ab"; "a" runs out of boundaries in the second round and comes back
// unchanged.
std::string firstCharacters(const std::string& text, int count)
{
    const QString whole = QString::fromStdString(text);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, whole);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return whole.left(end).toStdString();
}

}  // namespace

// ---- errors

std::string VelnorOnlineClient::ClientError::message() const
{
    switch (code) {
    case Code::server:
        return "Server error (" + std::to_string(status) + "): " + firstCharacters(body, kServerTextCharacters);
    case Code::decoding:
        return "Could not decode the server response: " + underlying;
    case Code::transport:
        return "Network error: " + underlying;
    case Code::fileUnavailable:
        return "Could not read file at " + path.toStdString() + ".";
    case Code::notAuthenticated:
        return "You are not signed in to Velnor Online.";
    case Code::invalidResponse:
        return "The server returned an unexpected response.";
    case Code::unauthorized:
        return "Your session has expired. Please sign in again.";
    }
    return {};
}

// ---- waiting sign-ins

struct VelnorOnlineClient::Waiter {
    // The suspended signIn() coroutine, set in await_suspend() and resumed by resumePending().
    std::coroutine_handle<> handle;
    // Has to be filled before the handle is resumed, since await_resume() dereferences it
    // unchecked.
    std::optional<Result<AuthToken, ClientError>> outcome;
};

// The awaitable that suspends signIn(). The waiter is shared between this object, which lives in
// the coroutine's frame, and the client's list, so it stays valid for resumePending() even when
// the resumed coroutine finishes and its frame goes.
class VelnorOnlineClient::WaitForSignIn {
public:
    explicit WaitForSignIn(VelnorOnlineClient& client) : client_(client), waiter_(std::make_shared<Waiter>()) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        waiter_->handle = handle;
        client_.pendingContinuations_.push_back(waiter_);
    }
    Result<AuthToken, ClientError> await_resume() { return std::move(*waiter_->outcome); }

private:
    VelnorOnlineClient& client_;
    std::shared_ptr<Waiter> waiter_;
};

// Resumes the waiters in the order they came, each with its own copy of the outcome. The callers'
// code runs inside resume(), up to its next suspension, so the members must be in their final
// state before this is called.
void VelnorOnlineClient::resumePending(const Result<AuthToken, ClientError>& outcome)
{
    std::vector<std::shared_ptr<Waiter>> waiters;
    // Emptying the member first lets a resumed caller start another signIn() at once: its waiter
    // joins the new list and not the one being walked.
    waiters.swap(pendingContinuations_);
    for (const auto& waiter : waiters)
        waiter->outcome = outcome;
    for (const auto& waiter : waiters)
        waiter->handle.resume();
}

void VelnorOnlineClient::clearPending()
{
    pendingPKCEVerifier_.reset();
    pendingState_.reset();
    signInDeadline_.stop();
}

void VelnorOnlineClient::signInTimedOut()
{
    velnorOnlineClientLog.info("sign-in timed out");
    // Comes before the resume, or a caller that retries at once would have its new verifier, state
    // and deadline wiped.
    clearPending();
    resumePending(fail(ClientError::transport("Sign-in timed out.")));
}

// ---- the client

QUrl VelnorOnlineClient::defaultBaseURL()
{
    return QUrl(QStringLiteral("https://online.tarnwick.tech"));
}

VelnorOnlineClient& VelnorOnlineClient::shared()
{
    // Owned by the application object, so it goes before Qt's network layer does.
    static VelnorOnlineClient* client = new VelnorOnlineClient(Options{}, QCoreApplication::instance());
    return *client;
}

VelnorOnlineClient::VelnorOnlineClient(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), network_(std::make_unique<QNetworkAccessManager>())
{
    // Missing options get their defaults here, so the other methods call them without checking.
    if (!options_.openInBrowser)
        options_.openInBrowser = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!options_.keyring)
        options_.keyring = std::make_shared<KeyringStore>();
    signInDeadline_.setSingleShot(true);
    connect(&signInDeadline_, &QTimer::timeout, this, &VelnorOnlineClient::signInTimedOut);
}

// Defined here because the header only forward-declares QNetworkAccessManager, and destroying the
// unique_ptr needs the complete type.
VelnorOnlineClient::~VelnorOnlineClient() = default;

QUrl VelnorOnlineClient::endpoint(const QString& path) const
{
    QUrl url = options_.baseURL;
    QString basePath = url.path();
    // The paths begin with a slash, so those at the end of the base path go: "/v1/" and
    // "/api/health" give "/v1/api/health", and a bare "/" does not lead to a double slash.
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

// ---- sign-in

QCoro::Task<Result<VelnorOnlineClient::AuthToken, VelnorOnlineClient::ClientError>> VelnorOnlineClient::signIn()
{
    const auto stored = loadStoredTokenInternal();
    // An unreadable keyring counts like an empty one and leads on to the browser. The comparison
    // is strict: a token with exactly 60 seconds left is not reused.
    if (stored && *stored && (*stored)->expiresAt > options_.now() + kRefreshMargin) {
        token_ = **stored;
        co_return **stored;
    }

    // A call made while another waits replaces the verifier and the state, so only the newest
    // page's redirect is accepted; its outcome still goes to every waiter.
    pendingPKCEVerifier_ = generatePKCEVerifier();
    pendingState_ = generateState();
    QUrl url = endpoint(QString::fromLatin1(kAuthorizePath));
    // The query is already percent-encoded; StrictMode takes it as it stands instead of correcting
    // it.
    url.setQuery(QString::fromStdString(formURLEncoded({
                     {"client_id", kClientId},
                     {"response_type", "code"},
                     {"code_challenge", s256Challenge(*pendingPKCEVerifier_)},
                     {"code_challenge_method", "S256"},
                     {"redirect_uri", kRedirectURI},
                     {"state", *pendingState_},
                 })),
                 QUrl::StrictMode);
    if (!url.isValid())
        co_return fail(ClientError::invalidResponse());

    // Starting a running timer restarts it, so a second signIn() gives the earlier waiters the
    // full wait again.
    signInDeadline_.start(options_.signInWait);
    velnorOnlineClientLog.info("opening the sign-in page in the browser");
    options_.openInBrowser(url);
    co_return co_await WaitForSignIn(*this);
}

QCoro::Task<void> VelnorOnlineClient::handleCallback(QString url)
{
    const OAuthCallback callback = OAuthCallback::parse(url.toStdString());
    // Only a redirect that carries the pending state may end a sign-in; anything else could
    // come from any program that opens a "velnor-screen" URL. Its query is not logged.
    if (!pendingState_ || !callback.state || *callback.state != *pendingState_) {
        velnorOnlineClientLog.info("ignored a sign-in callback without the pending sign-in's state");
        co_return;
    }
    if (!callback.matchesRedirect) {
        resumePending(fail(ClientError::invalidResponse()));
        co_return;
    }
    if (callback.error) {
        // Status 0 marks an error that came in the redirect and not in an HTTP reply:
        // "access_denied" is shown as "Server error (0): access_denied".
        resumePending(fail(ClientError::server(0, *callback.error)));
        co_return;
    }
    if (!callback.code || callback.code->empty() || !pendingPKCEVerifier_) {
        resumePending(fail(ClientError::invalidResponse()));
        co_return;
    }

    // From here the token request's own time-out bounds the sign-in.
    signInDeadline_.stop();
    Result<AuthToken, ClientError> token = co_await exchangeAuthorizationCode(*callback.code, *pendingPKCEVerifier_);
    // Done after a failed exchange as well, and before the waiters resume, because a resumed
    // caller may begin a new sign-in whose values must survive.
    clearPending();
    if (token) {
        // Set before the waiters resume, so a caller that goes straight on to upload() finds the
        // token.
        token_ = *token;
        storeToken(*token);
    }
    resumePending(token);
}

QNetworkRequest VelnorOnlineClient::tokenRequest() const
{
    QNetworkRequest request(endpoint(QString::fromLatin1(kTokenPath)));
    request.setTransferTimeout(static_cast<int>(options_.tokenRequestTimeout.count()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    return request;
}

QCoro::Task<Result<VelnorOnlineClient::AuthToken, VelnorOnlineClient::ClientError>>
VelnorOnlineClient::exchangeAuthorizationCode(std::string code, std::string verifier)
{
    const std::string form = formURLEncoded({
        {"grant_type", "authorization_code"},
        {"code", code},
        {"code_verifier", verifier},
        {"client_id", kClientId},
        {"redirect_uri", kRedirectURI},
    });
    const HttpReply reply = co_await finished(network_->post(tokenRequest(), QByteArray::fromStdString(form)));
    if (reply.failure)
        co_return fail(ClientError::transport(*reply.failure));
    // The status is optional; this check has to precede the dereference below.
    if (!reply.status)
        co_return fail(ClientError::invalidResponse());
    if (!reply.isSuccess())
        co_return fail(ClientError::server(*reply.status, utf8OrEmpty(reply.body)));
    co_return decodeTokenResponse(reply.body);
}

Result<VelnorOnlineClient::AuthToken, VelnorOnlineClient::ClientError>
VelnorOnlineClient::decodeTokenResponse(const QByteArray& data) const
{
    const auto json = parseQuietly(data);
    if (!json)
        return fail(ClientError::decoding(json.error()));
    std::string accessToken;
    std::optional<std::string> refreshToken;
    std::optional<std::int64_t> expiresIn;
    JsonObjectReader in(*json);
    in.required("access_token", accessToken);
    in.optional("refresh_token", refreshToken);
    in.optional("expires_in", expiresIn);
    // The values read above count only once finish() has succeeded.
    if (auto read = in.finish(); !read)
        return fail(ClientError::decoding(read.error().description()));
    // The relative lifetime becomes a point in time on the client's own clock. Received at 12:00,
    // an expires_in of 1800 gives 12:30, and a reply without one gives 13:00.
    const auto lifetime = expiresIn ? std::chrono::seconds(*expiresIn) : kDefaultLifetime;
    return AuthToken{std::move(accessToken), refreshToken.value_or(""), options_.now() + lifetime};
}

// ---- refresh

QCoro::Task<void> VelnorOnlineClient::refreshTokenIfNeeded()
{
    // At 12:00:00 a token that ends at 12:01:01 is left alone, and one that ends at 12:01:00 is
    // refreshed.
    if (!token_ || token_->expiresAt > options_.now() + kRefreshMargin || token_->refreshToken.empty())
        co_return;
    const std::string form = formURLEncoded({
        {"grant_type", "refresh_token"},
        {"refresh_token", token_->refreshToken},
        {"client_id", kClientId},
    });
    const HttpReply reply = co_await finished(network_->post(tokenRequest(), QByteArray::fromStdString(form)));
    if (reply.failure) {
        velnorOnlineClientLog.error("refresh failed: {}", ClientError::transport(*reply.failure).message());
        co_return;
    }
    // A refusal leaves the old token in place, so isSignedIn() stays true; an upload the service
    // then answers with 401 or 403 reports unauthorized.
    if (!reply.isSuccess())
        co_return;
    Result<AuthToken, ClientError> token = decodeTokenResponse(reply.body);
    if (!token) {
        velnorOnlineClientLog.error("refresh failed: {}", token.error().message());
        co_return;
    }
    token_ = *token;
    storeToken(*token);
}

// ---- the stored token

void VelnorOnlineClient::storeToken(const AuthToken& token)
{
    // These names are the client's own storage format, read back by loadStoredTokenInternal(), and
    // differ from the service's "access_token" style. Renaming one makes tokens already stored
    // unreadable.
    JsonObjectWriter out;
    out.write("accessToken", token.accessToken);
    out.write("refreshToken", token.refreshToken);
    out.write("expiresAt", token.expiresAt);
    const std::string text = out.take().dump();
    if (auto stored = options_.keyring->set(KeyringStore::onlineTokenAccount, QByteArray::fromStdString(text)); !stored)
        velnorOnlineClientLog.error("the token is kept in memory only: {}", stored.error().message());
}

// Tells three cases apart: an error when the keyring or its text cannot be read, an empty optional
// when there is no genuine token, and otherwise the token, expired or not. It leaves token_ alone;
// the callers decide.
Result<std::optional<VelnorOnlineClient::AuthToken>, std::string> VelnorOnlineClient::loadStoredTokenInternal()
{
    const auto item = options_.keyring->get(KeyringStore::onlineTokenAccount);
    if (!item)
        return fail(item.error().message());
    if (!*item)
        return std::optional<AuthToken>{};
    const auto json = parseQuietly(**item);
    if (!json)
        return fail(json.error());
    AuthToken token;
    JsonObjectReader in(*json);
    in.required("accessToken", token.accessToken);
    in.required("refreshToken", token.refreshToken);
    in.required("expiresAt", token.expiresAt);
    if (auto read = in.finish(); !read)
        return fail(read.error().description());
    if (token.accessToken == placeholderAccessToken() || token.refreshToken == placeholderRefreshToken()) {
        // A failed removal changes nothing here, as the same test rejects the item at the next
        // load.
        [[maybe_unused]] const auto removed = options_.keyring->remove(KeyringStore::onlineTokenAccount);
        return std::optional<AuthToken>{};
    }
    return std::optional<AuthToken>{std::move(token)};
}

std::optional<VelnorOnlineClient::AuthToken> VelnorOnlineClient::loadStoredToken()
{
    const auto stored = loadStoredTokenInternal();
    if (!stored) {
        velnorOnlineClientLog.info("no stored token could be read: {}", stored.error());
        return std::nullopt;
    }
    if (*stored)
        token_ = **stored;
    return *stored;
}

void VelnorOnlineClient::clearStoredToken()
{
    // Later uploads fail with notAuthenticated; one already sent carries its own copy of the token
    // in its header.
    token_.reset();
    [[maybe_unused]] const auto removed = options_.keyring->remove(KeyringStore::onlineTokenAccount);
}

// ---- health check and upload

QCoro::Task<bool> VelnorOnlineClient::ping()
{
    QNetworkRequest request(endpoint(QString::fromLatin1(kHealthPath)));
    request.setTransferTimeout(static_cast<int>(options_.pingTimeout.count()));
    const HttpReply reply = co_await finished(network_->get(request));
    // A request that got no status compares unequal to 200 and so gives false without a check of
    // its own; so does another success status such as 204.
    co_return reply.status == 200;
}

QCoro::Task<Result<VelnorOnlineClient::UploadResult, VelnorOnlineClient::ClientError>>
VelnorOnlineClient::upload(QString filePath, QString title, std::optional<QString> description, ProgressHandler progress)
{
    if (!token_)
        co_return fail(ClientError::notAuthenticated());
    if (!QFileInfo::exists(filePath))
        co_return fail(ClientError::fileUnavailable(filePath));

    // The random part keeps the boundary from turning up within the uploaded data. The body and
    // the Content-Type header must carry the same string.
    const QString boundary = QStringLiteral("velnor-screen-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Result<TempFile, std::string> body = buildMultipartBody(filePath, title, description, boundary);
    if (!body)
        co_return fail(ClientError::transport(body.error()));
    // The network layer reads from this file during the transfer without owning it, so it must
    // live until the reply has finished. Declared after `body`, it is destroyed first, which
    // closes it before the temporary file goes.
    auto bodyFile = std::make_unique<QFile>(QString::fromStdString(body->path().string()));
    if (!bodyFile->open(QIODevice::ReadOnly))
        co_return fail(ClientError::transport(bodyFile->errorString().toStdString()));

    QNetworkRequest request(endpoint(QString::fromLatin1(kUploadPath)));
    request.setTransferTimeout(static_cast<int>(options_.uploadIdleTimeout.count()));
    request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(token_->accessToken));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=" + boundary.toUtf8());
    QNetworkReply* sent = network_->post(request, bodyFile.get());
    if (progress) {
        // Qt ends a transfer with a (0, 0) report, which tells of no bytes sent.
        connect(sent, &QNetworkReply::uploadProgress, this, [progress](qint64 bytesSent, qint64 bytesTotal) {
            if (bytesSent != 0 || bytesTotal != 0)
                progress(UploadProgress{bytesSent, bytesTotal});
        });
    }
    // No suspension follows the transfer, so the body file goes (with `body`) before the
    // caller learns the outcome, whatever it is.
    const HttpReply reply = co_await finished(sent);

    if (reply.failure)
        co_return fail(ClientError::transport(*reply.failure));
    if (!reply.status)
        co_return fail(ClientError::invalidResponse());
    // Tested ahead of the general failure below, so the user is asked to sign in again instead of
    // seeing the server's text.
    if (*reply.status == 401 || *reply.status == 403)
        co_return fail(ClientError::unauthorized());
    if (!reply.isSuccess())
        co_return fail(ClientError::server(*reply.status, utf8OrEmpty(reply.body)));

    const auto json = parseQuietly(reply.body);
    if (!json)
        co_return fail(ClientError::decoding(json.error()));
    std::string publicUrl;
    std::string trackId;
    JsonObjectReader in(*json);
    in.required("publicUrl", publicUrl);
    in.required("trackId", trackId);
    if (auto read = in.finish(); !read)
        co_return fail(ClientError::decoding(read.error().description()));
    // StrictMode rejects a malformed address instead of repairing it; the result is then
    // invalidResponse, as the JSON itself was readable.
    const QUrl publicURL(QString::fromStdString(publicUrl), QUrl::StrictMode);
    if (publicUrl.empty() || !publicURL.isValid())
        co_return fail(ClientError::invalidResponse());
    co_return UploadResult{publicURL, std::move(trackId)};
}
