#pragma once

#include "Ecosystem/KeyringStore.h"
#include "Support/Result.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The client of Velnor Online, the maker's video service: sign-in through the user's
// browser (OAuth 2 authorization code with PKCE, redirect to "velnor-screen://oauth/callback"),
// the token in the keyring with its refresh, a health check and a streamed upload.
//
// Lives on the main thread; every operation runs there, the asynchronous ones as QCoro
// tasks that are started when called and may be awaited or dropped. The client outlives
// its tasks (the shared client lives as long as the application).
//
// The application shell calls loadStoredToken() once at launch and hands every URL opened
// with the exact scheme "velnor-screen" to handleCallback(), as its raw text.
class VelnorOnlineClient : public QObject {
    Q_OBJECT
public:
    using Date = std::chrono::system_clock::time_point;

    struct AuthToken {
        std::string accessToken;   // sent as the bearer token
        std::string refreshToken;  // empty when the service sent none
        Date expiresAt;
        friend bool operator==(const AuthToken&, const AuthToken&) = default;
    };

    // The client's error, with the text the user sees. No token, code or verifier is ever
    // part of it.
    struct ClientError {
        enum class Code { server, decoding, transport, fileUnavailable, notAuthenticated, invalidResponse, unauthorized };
        Code code = Code::invalidResponse;
        int status = 0;          // server
        std::string body;        // server: the reply's body, whole
        std::string underlying;  // decoding, transport: what went wrong underneath
        QString path;            // fileUnavailable

        static ClientError server(int status, std::string body) { return {Code::server, status, std::move(body), {}, {}}; }
        static ClientError decoding(std::string underlying) { return {Code::decoding, 0, {}, std::move(underlying), {}}; }
        static ClientError transport(std::string underlying) { return {Code::transport, 0, {}, std::move(underlying), {}}; }
        static ClientError fileUnavailable(QString path) { return {Code::fileUnavailable, 0, {}, {}, std::move(path)}; }
        static ClientError notAuthenticated() { return {Code::notAuthenticated, 0, {}, {}, {}}; }
        static ClientError invalidResponse() { return {Code::invalidResponse, 0, {}, {}, {}}; }
        static ClientError unauthorized() { return {Code::unauthorized, 0, {}, {}, {}}; }

        std::string message() const;
        friend bool operator==(const ClientError&, const ClientError&) = default;
    };

    struct UploadResult {
        QUrl publicURL;
        std::string trackID;
    };

    struct UploadProgress {
        qint64 bytesSent = 0;
        qint64 bytesTotal = 0;  // the whole request body, multipart framing included
        double fraction() const { return double(bytesSent) / double(bytesTotal < 1 ? 1 : bytesTotal); }
    };
    using ProgressHandler = std::function<void(const UploadProgress&)>;

    struct Options {
        QUrl baseURL = defaultBaseURL();
        std::function<Date()> now = [] { return std::chrono::system_clock::now(); };
        // Opens the sign-in page in the user's browser; by default QDesktopServices::openUrl.
        std::function<void(const QUrl&)> openInBrowser;
        // Over the desktop's Secret Service unless a test gives another store.
        std::shared_ptr<KeyringStore> keyring;
        // A sign-in whose callback never comes ends after this with a transport error.
        std::chrono::milliseconds signInWait = std::chrono::minutes(10);
        // Idle time-outs: each ends a request that makes no progress for so long.
        std::chrono::milliseconds tokenRequestTimeout = std::chrono::seconds(60);
        std::chrono::milliseconds pingTimeout = std::chrono::seconds(5);
        std::chrono::milliseconds uploadIdleTimeout = std::chrono::seconds(60);
    };

    static QUrl defaultBaseURL();
    // The process's client, for the default base URL; made on first use, on the main thread.
    static VelnorOnlineClient& shared();

    explicit VelnorOnlineClient(Options options, QObject* parent = nullptr);
    ~VelnorOnlineClient() override;

    bool isSignedIn() const { return token_.has_value(); }
    std::optional<AuthToken> currentToken() const { return token_; }

    // A stored token that is valid for more than 60 seconds, or a browser sign-in: opens
    // the sign-in page and waits for the callback (at most Options::signInWait).
    QCoro::Task<Result<AuthToken, ClientError>> signIn();
    // Takes the raw text of a URL the browser redirected to. A URL without the pending
    // sign-in's state is ignored, so another program cannot end a sign-in; otherwise every
    // waiting signIn() is resumed with the outcome.
    QCoro::Task<void> handleCallback(QString url);
    // Refreshes the token in memory when it expires within 60 seconds and has a refresh
    // token; failures change nothing.
    QCoro::Task<void> refreshTokenIfNeeded();
    // The keyring's token, made the token in memory; std::nullopt when there is none or it
    // cannot be read (the token in memory then stays).
    std::optional<AuthToken> loadStoredToken();
    // Forgets the token in memory and in the keyring. A pending sign-in is not touched.
    void clearStoredToken();
    void signOut() { clearStoredToken(); }

    // True only when the health check answers with status 200.
    QCoro::Task<bool> ping();
    // Sends the file as multipart/form-data with the token held now; the body is streamed
    // from a temporary file. `progress` is called on the main thread.
    QCoro::Task<Result<UploadResult, ClientError>> upload(QString filePath, QString title,
                                                          std::optional<QString> description,
                                                          ProgressHandler progress = {});

private:
    struct Waiter;
    class WaitForSignIn;

    QUrl endpoint(const QString& path) const;
    QNetworkRequest tokenRequest() const;
    QCoro::Task<Result<AuthToken, ClientError>> exchangeAuthorizationCode(std::string code, std::string verifier);
    Result<AuthToken, ClientError> decodeTokenResponse(const QByteArray& data) const;
    Result<std::optional<AuthToken>, std::string> loadStoredTokenInternal();
    void storeToken(const AuthToken& token);
    void resumePending(const Result<AuthToken, ClientError>& outcome);
    void clearPending();
    void signInTimedOut();

    Options options_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::optional<AuthToken> token_;
    std::optional<std::string> pendingPKCEVerifier_;
    std::optional<std::string> pendingState_;
    std::vector<std::shared_ptr<Waiter>> pendingContinuations_;  // in the order they began to wait
    QTimer signInDeadline_;
};
