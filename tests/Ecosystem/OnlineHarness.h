#pragma once

#include "Document/Codec/JsonCodec.h"
#include "Ecosystem/VelnorOnlineClient.h"
#include "Support/Log.h"

#include "TestSupport/CoreApplication.h"
#include "FakeOnlineService.h"
#include "TestSupport/FakeSecretStore.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <qcoro/qcoronetworkreply.h>

#include <chrono>
#include <mutex>

using Date = VelnorOnlineClient::Date;
using AuthToken = VelnorOnlineClient::AuthToken;
using ClientError = VelnorOnlineClient::ClientError;

// A client of the fake service with a fake keyring, a clock the test sets and a browser
// that only records what it was asked to open.
struct OnlineHarness {
    // Before the service: a server made before the application object never hears of its connections.
    struct ApplicationFirst {
        ApplicationFirst() { ensureCoreApplication(); }
    } application;
    FakeOnlineService service;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    Date now = std::chrono::sys_days{std::chrono::year{2026} / 5 / 1} + std::chrono::hours{10};
    std::vector<QUrl> opened;
    std::unique_ptr<VelnorOnlineClient> client;

    explicit OnlineHarness(VelnorOnlineClient::Options options = {})
    {
        options.baseURL = service.baseUrl();
        options.now = [this] { return now; };
        options.openInBrowser = [this](const QUrl& url) { opened.push_back(url); };
        options.keyring = std::make_shared<KeyringStore>(secrets);
        client = std::make_unique<VelnorOnlineClient>(std::move(options));
    }

    // A sign-in left waiting by a test is ended with an error callback for the latest page.
    ~OnlineHarness()
    {
        if (!opened.empty())
            QCoro::waitFor(client->handleCallback("velnor-screen://oauth/callback?error=test_over&state=" + stateOf(opened.back())));
    }

    static QString stateOf(const QUrl& page) { return QUrlQuery(page).queryItemValue("state"); }

    // What the browser does with the sign-in page: the service's redirect, as raw text.
    QString followSignInPage(const QUrl& page) const
    {
        QNetworkAccessManager browser;
        QNetworkRequest request(page);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(browser.get(request));
        QCoro::waitFor(qCoro(reply.get()).waitForFinished());
        return QString::fromUtf8(reply->rawHeader("Location"));
    }

    std::optional<QByteArray> storedToken() const
    {
        const auto found = secrets->items.find({std::string(KeyringStore::service), std::string(KeyringStore::onlineTokenAccount)});
        return found == secrets->items.end() ? std::nullopt : std::optional<QByteArray>(found->second);
    }
    void storeToken(const QByteArray& json)
    {
        secrets->items[{std::string(KeyringStore::service), std::string(KeyringStore::onlineTokenAccount)}] = json;
    }
};

// A harness signed in with a token from the keyring.
struct SignedIn : OnlineHarness {
    explicit SignedIn(VelnorOnlineClient::Options options = {}) : OnlineHarness(std::move(options))
    {
        storeToken(Json{{"accessToken", "upload-access"}, {"refreshToken", "r"}, {"expiresAt", "2026-05-01T12:00:00Z"}}.dump().c_str());
        EXPECT_TRUE(client->loadStoredToken());
    }
};

// Every log line written while it lives.
class LogCapture {
public:
    LogCapture()
    {
        store().clear();
        Log::setSink(&LogCapture::collect);
    }
    ~LogCapture() { Log::setSink(nullptr); }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex());
        return store();
    }

private:
    static void collect(std::string_view line)
    {
        std::lock_guard lock(mutex());
        store().emplace_back(line);
    }
    static std::mutex& mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static std::vector<std::string>& store()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};
