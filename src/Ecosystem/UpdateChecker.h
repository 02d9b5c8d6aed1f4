#pragma once

#include "Ecosystem/RemoteVersionInfo.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

class QNetworkReply;
class UserSettings;

// How one version relates to another: ascending when the first is older.
enum class VersionOrder { ascending, same, descending };

// What an UpdateChecker talks to; tests point it at a loopback server, a fixed clock
// and a recorder instead of the browser.
struct UpdateCheckerOptions {
    QUrl updateURL = defaultUpdateURL();
    // Hosts a download link may point at (compared with the link's host in ASCII form).
    QSet<QString> allowedHosts = defaultAllowedHosts();
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // Hands a download link to the desktop's browser.
    std::function<void(const QUrl&)> openURL = openInBrowser;
    // Without data for this long a fetch fails, so a hanging server cannot hold the
    // check open.
    std::chrono::milliseconds transferTimeout{60'000};

    static QUrl defaultUpdateURL();
    static QSet<QString> defaultAllowedHosts();
    static void openInBrowser(const QUrl& url);
};

// Finds out whether a newer version exists: fetches the maker's manifest, compares its
// version with the running one (appVersion), remembers the last successful check and
// the version the user skipped, raises a mandatory update when the running version is
// below the manifest's minimum, and opens the download link in the browser on request.
// Main thread only; each published field announces its changes.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    static constexpr const char* lastCheckKey = "UpdateChecker.lastCheck";
    static constexpr const char* skipVersionKey = "UpdateChecker.skipVersion";
    static constexpr const char* autoCheckOnStartupKey = "UpdateChecker.autoCheckOnStartup";
    // Automatic checks run at most this often.
    static constexpr std::chrono::seconds checkInterval{43'200};

    // Reads the last check and the automatic-check switch from the defaults.
    explicit UpdateChecker(UserSettings& defaults, UpdateCheckerOptions options = {}, QObject* parent = nullptr);
    ~UpdateChecker() override;

    // An update is on offer; the shell shows the update sheet while it is true and sets
    // it to false when the sheet is dismissed (the offer is then postponed).
    bool updateAvailable() const { return updateAvailable_; }
    void setUpdateAvailable(bool available);
    const std::optional<RemoteVersionInfo>& latestVersion() const { return latestVersion_; }
    const std::optional<QDateTime>& lastChecked() const { return lastChecked_; }
    bool isChecking() const { return isChecking_; }
    bool requiresMandatoryUpdate() const { return requiresMandatoryUpdate_; }
    bool autoCheckOnStartup() const { return autoCheckOnStartup_; }
    void setAutoCheckOnStartup(bool enabled);  // stored at once

    // Returns at once; starts a check when automatic checks are on and none succeeded
    // in the last checkInterval (a last check in the future counts as recent).
    void checkForUpdatesIfNeeded();
    // One check; does nothing while another is in flight. Its outcome shows in the
    // published fields, and isChecking turns false when it is over.
    void checkForUpdates();
    // Remembers the offered version as skipped and withdraws the offer; nothing while
    // the update is mandatory.
    void skipVersion();
    // Opens the offered download link, only when it is https on an allowed host and
    // carries no user name or password; anything else opens nothing.
    void downloadUpdate();

    // Compares dotted version numbers position by position (missing positions count as
    // 0); pieces that are not whole decimal numbers are dropped.
    static VersionOrder compare(std::string_view a, std::string_view b);

signals:
    void updateAvailableChanged(bool available);
    void latestVersionChanged();
    void lastCheckedChanged();
    void isCheckingChanged(bool checking);
    void requiresMandatoryUpdateChanged(bool mandatory);
    void autoCheckOnStartupChanged(bool enabled);

private:
    void finishCheck(QNetworkReply& reply);
    void offer(const RemoteVersionInfo& manifest);
    void setLatestVersion(std::optional<RemoteVersionInfo> info);
    void setMandatory(bool mandatory);
    void setChecking(bool checking);

    UserSettings& defaults_;
    UpdateCheckerOptions options_;
    QNetworkAccessManager network_;
    QPointer<QNetworkReply> fetch_;  // the check in flight

    bool updateAvailable_ = false;
    std::optional<RemoteVersionInfo> latestVersion_;
    std::optional<QDateTime> lastChecked_;
    bool isChecking_ = false;
    bool requiresMandatoryUpdate_ = false;
    bool autoCheckOnStartup_ = true;
};
