/*
 * Runs the update check from request to offer. checkForUpdates starts one fetch, finishCheck
 * filters and decodes the reply, and offer turns the manifest into the published fields by
 * comparing versions. The setters emit only on a real change, so repeated checks with the same
 * result stay quiet. A check that fails leaves the previous offer and the time of the last check
 * as they were. skipVersion and downloadUpdate both work on latestVersion_, which is empty when
 * nothing is on offer.
 */
#include "Ecosystem/UpdateChecker.h"

#include "Document/Codec/JsonCodec.h"
#include "Platform/Settings/UserSettings.h"
#include "Support/Log.h"
#include "Support/Version.h"

#include <QDesktopServices>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace {

const Log updateCheckerLog{"UpdateChecker"};

QString qstring(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A piece counts only as an optional sign followed by decimal digits within 64 bits.
std::optional<std::int64_t> versionNumber(std::string_view piece)
{
    const bool negative = !piece.empty() && piece.front() == '-';
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-'))
        piece.remove_prefix(1);
    // Rejects an empty piece, a lone sign and a second sign as in "+-5". A leading '+' is dropped
    // for good because std::from_chars does not accept one.
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Read with the sign so that -9223372036854775808 still fits.
    const std::string signedText = (negative ? "-" : "") + std::string(piece);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    // Digits alone can still overflow: "9223372036854775808" is one too large and yields no
    // number.
    if (error != std::errc{} || end != signedText.data() + signedText.size())
        return std::nullopt;
    return value;
}

// A dropped piece leaves no gap, so later numbers move forward: "1.beta.3" gives {1, 3}, and
// "v2.1" gives {1}.
std::vector<std::int64_t> versionNumbers(std::string_view version)
{
    std::vector<std::int64_t> numbers;
    while (!version.empty()) {
        const std::size_t dot = version.find('.');
        const std::string_view piece = version.substr(0, dot);
        if (const std::optional<std::int64_t> number = versionNumber(piece))
            numbers.push_back(*number);
        if (dot == std::string_view::npos)
            break;
        version.remove_prefix(dot + 1);
    }
    return numbers;
}

} // namespace

QUrl UpdateCheckerOptions::defaultUpdateURL()
{
    return QUrl(QStringLiteral("https://tarnwick.tech/api/screen-version.json"));
}

QSet<QString> UpdateCheckerOptions::defaultAllowedHosts()
{
    return {QStringLiteral("tarnwick.tech"), QStringLiteral("downloads.tarnwick.tech"),
            QStringLiteral("releases.tarnwick.tech"), QStringLiteral("github.com")};
}

void UpdateCheckerOptions::openInBrowser(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

// Keeps a reference to the defaults, which must outlive the checker. The fields are set directly
// here, so loading the stored values emits no signals.
UpdateChecker::UpdateChecker(UserSettings& defaults, UpdateCheckerOptions options, QObject* parent)
    : QObject(parent), defaults_(defaults), options_(std::move(options))
{
    lastChecked_ = defaults_.dateValue(QString::fromLatin1(lastCheckKey));
    const QString autoCheck = QString::fromLatin1(autoCheckOnStartupKey);
    // Anything stored that is not a Boolean reads as off, as an explicit choice would.
    autoCheckOnStartup_ = defaults_.contains(autoCheck) ? defaults_.boolValue(autoCheck).value_or(false) : true;
}

UpdateChecker::~UpdateChecker()
{
    // The reply goes with the network manager; its end must not reach a checker being taken apart.
    if (fetch_)
        fetch_->disconnect(this);
}

void UpdateChecker::setUpdateAvailable(bool available)
{
    if (available == updateAvailable_)
        return;
    // latestVersion_ is left alone, so a postponed offer keeps its download link.
    updateAvailable_ = available;
    emit updateAvailableChanged(available);
}

void UpdateChecker::setAutoCheckOnStartup(bool enabled)
{
    // Stored before the comparison, so that choosing the value already in force still writes an
    // explicit choice.
    defaults_.setValue(QString::fromLatin1(autoCheckOnStartupKey), enabled);
    if (enabled == autoCheckOnStartup_)
        return;
    autoCheckOnStartup_ = enabled;
    emit autoCheckOnStartupChanged(enabled);
}

void UpdateChecker::setLatestVersion(std::optional<RemoteVersionInfo> info)
{
    if (info == latestVersion_)
        return;
    latestVersion_ = std::move(info);
    emit latestVersionChanged();
}

void UpdateChecker::setMandatory(bool mandatory)
{
    if (mandatory == requiresMandatoryUpdate_)
        return;
    requiresMandatoryUpdate_ = mandatory;
    emit requiresMandatoryUpdateChanged(mandatory);
}

void UpdateChecker::setChecking(bool checking)
{
    if (checking == isChecking_)
        return;
    isChecking_ = checking;
    emit isCheckingChanged(checking);
}

void UpdateChecker::checkForUpdatesIfNeeded()
{
    if (!autoCheckOnStartup_)
        return;
    if (lastChecked_) {
        // The interval of 43,200 s is compared as 43,200,000 ms; a check starts once exactly that
        // much has passed. A last check in the future gives a negative elapsed time, which is
        // below the limit.
        const qint64 elapsedMs = lastChecked_->msecsTo(options_.now());
        if (elapsedMs < std::chrono::milliseconds(checkInterval).count())
            return;
    }
    checkForUpdates();
}

void UpdateChecker::checkForUpdates()
{
    if (isChecking_)
        return;
    // Set before the request goes out, because this flag is what turns away a second call until
    // the finished handler clears it.
    setChecking(true);
    QNetworkRequest request(options_.updateURL);
    request.setTransferTimeout(static_cast<int>(options_.transferTimeout.count()));
    QNetworkReply* reply = network_.get(request);
    fetch_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // The reply is still emitting finished here, so its deletion waits for the event loop.
        reply->deleteLater();
        // The outcome is published before isChecking turns false, so a listener waiting for the
        // end of the check finds the final fields.
        finishCheck(*reply);
        setChecking(false);
    });
}

void UpdateChecker::finishCheck(QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the error, since Qt also reports statuses such as 404 as errors: those end
    // quietly, while failures without a status, such as a refused connection, reach the log below.
    const bool answeredOtherThan200 = status.isValid() && status.toInt() != 200;
    if (answeredOtherThan200)
        return;
    if (reply.error() != QNetworkReply::NoError) {
        updateCheckerLog.error("Failed: {}", reply.errorString().toStdString());
        return;
    }
    if (!status.isValid())
        return;  // not an HTTP reply

    const QByteArray body = reply.readAll();
    Result<RemoteVersionInfo, CodecError> manifest =
        decodeDocument<RemoteVersionInfo>(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    if (!manifest) {
        updateCheckerLog.error("Failed: {}", manifest.error().description());
        return;
    }

    // Only a decoded manifest counts as a check, so a failed one does not hold back the next
    // automatic check for the interval.
    lastChecked_ = options_.now();
    defaults_.setDate(QString::fromLatin1(lastCheckKey), *lastChecked_);
    emit lastCheckedChanged();
    offer(*manifest);
}

// Decides in order of weight: the minimum version first, then whether the manifest is newer at
// all, then the skipped version. Running 1.4 with minimum 1.5 is mandatory; with minimum 1.2 and
// version 1.6 it is an ordinary offer, unless "1.6" was skipped.
void UpdateChecker::offer(const RemoteVersionInfo& manifest)
{
    if (manifest.minimumVersion && !manifest.minimumVersion->empty() &&
        compare(appVersion, *manifest.minimumVersion) == VersionOrder::ascending) {
        // Below the minimum the skipped version plays no part.
        setLatestVersion(manifest);
        // Follows setLatestVersion, so listeners of updateAvailableChanged can already read the
        // version on offer.
        setUpdateAvailable(true);
        setMandatory(true);
        return;
    }
    setMandatory(false);
    // Covers both an equal version and a running version newer than the published one; either
    // withdraws an earlier offer.
    if (compare(appVersion, manifest.version) != VersionOrder::ascending) {
        setLatestVersion(std::nullopt);
        setUpdateAvailable(false);
        return;
    }
    // Compared as text: a skipped "2.0" does not cover "2.0.0".
    if (defaults_.stringValue(QString::fromLatin1(skipVersionKey)) == qstring(manifest.version))
        return;
    setLatestVersion(manifest);
    setUpdateAvailable(true);
}

void UpdateChecker::skipVersion()
{
    if (requiresMandatoryUpdate_)
        return;
    // The version has to be stored before latestVersion_ is cleared below. With no offer the
    // stored skip stays as it was.
    if (latestVersion_)
        defaults_.setValue(QString::fromLatin1(skipVersionKey), qstring(latestVersion_->version));
    setUpdateAvailable(false);
    setLatestVersion(std::nullopt);
}

void UpdateChecker::downloadUpdate()
{
    if (!latestVersion_)
        return;
    const QUrl link(qstring(latestVersion_->downloadURL), QUrl::StrictMode);
    // Only what the maker publishes on its own hosts, over https, with no credentials in
    // the link; anything else opens nothing, silently.
    if (!link.isValid() || link.scheme() != QLatin1String("https") || link.host().isEmpty() ||
        !link.userName().isEmpty() || !link.password().isEmpty())
        return;
    // The host must equal an entry of the set; a listed domain does not cover its subdomains, so
    // each one needs its own entry. EncodeUnicode turns an international name into its ASCII form
    // before the lookup.
    if (!options_.allowedHosts.contains(link.host(QUrl::EncodeUnicode)))
        return;
    options_.openURL(link);
}

// Numbers are compared by value, not as text: "1.10" is newer than "1.9". The shorter list is
// padded with zeros, so "2" and "2.0.0" are the same, and a version without any number compares as
// 0.
VersionOrder UpdateChecker::compare(std::string_view a, std::string_view b)
{
    const std::vector<std::int64_t> left = versionNumbers(a);
    const std::vector<std::int64_t> right = versionNumbers(b);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const std::int64_t l = i < left.size() ? left[i] : 0;
        const std::int64_t r = i < right.size() ? right[i] : 0;
        if (l != r)
            return l < r ? VersionOrder::ascending : VersionOrder::descending;
    }
    return VersionOrder::same;
}
