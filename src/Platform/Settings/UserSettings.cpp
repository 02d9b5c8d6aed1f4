/*
 * Stores settings in an INI file and reads them back as typed values. Reads and writes check the
 * path with isUsableFile first, then use a short-lived QSettings, so the object itself holds only
 * the path. The typed readers build on value() and parse strictly: text that doesn't fit gives no
 * value rather than a default, leaving the fallback to the caller. Writers sync and close the file
 * before they announce the key.
 */
#include "Platform/Settings/UserSettings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <filesystem>
#include <system_error>

UserSettings& UserSettings::shared()
{
    // Built on the first call, which C++ makes safe across threads; the path is fixed from then
    // on, even if the environment changes later.
    static UserSettings instance;
    return instance;
}

QString UserSettings::standardFilePath()
{
    // Computed here rather than left to QSettings, which caches the XDG folder once per process.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("%1/%2.ini").arg(QLatin1String(organizationName), QLatin1String(applicationName)));
}

UserSettings::UserSettings() : UserSettings(standardFilePath()) {}

UserSettings::UserSettings(QString filePath) : filePath_(std::move(filePath)) {}

// QSettings opens the file with a blocking open: a FIFO or a device at the path would hang
// the caller until a writer came. Only a regular file, or none yet, is handed to it.
bool UserSettings::isUsableFile() const
{
    // status() follows symlinks, so a link to a regular file passes. With the error_code overload
    // a failed lookup doesn't throw: it yields another type, such as none or unknown, and the path
    // is refused.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(filePath_.toStdString(), error);
    return status.type() == std::filesystem::file_type::not_found || status.type() == std::filesystem::file_type::regular;
}

bool UserSettings::contains(const QString& key) const
{
    return isUsableFile() && QSettings(filePath_, QSettings::IniFormat).contains(key);
}

QVariant UserSettings::value(const QString& key) const
{
    return isUsableFile() ? QSettings(filePath_, QSettings::IniFormat).value(key) : QVariant();
}

std::optional<bool> UserSettings::boolValue(const QString& key) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return std::nullopt;
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    // Parsed by hand because QVariant::toBool takes nearly any text as true: " TRUE " gives true
    // here, while "yes" gives no value.
    const QString text = stored.toString().trimmed().toLower();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return std::nullopt;
}

std::optional<double> UserSettings::doubleValue(const QString& key) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return std::nullopt;
    bool ok = false;
    // QString::toDouble is locale-independent (C locale).
    const double number = stored.typeId() == QMetaType::Double ? stored.toDouble(&ok) : stored.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<qint64> UserSettings::integerValue(const QString& key) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return std::nullopt;
    bool ok = false;
    // Whole numbers only: "42" is read, "12.5" is refused rather than rounded.
    const qint64 number = stored.toString().trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

std::optional<QString> UserSettings::stringValue(const QString& key) const
{
    const QVariant stored = value(key);
    if (!stored.isValid() || !stored.canConvert<QString>())
        return std::nullopt;
    return stored.toString();
}

std::optional<QDateTime> UserSettings::dateValue(const QString& key) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return std::nullopt;
    const QDateTime date = stored.typeId() == QMetaType::QDateTime
                               ? stored.toDateTime()
                               : QDateTime::fromString(stored.toString().trimmed(), Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

void UserSettings::setDate(const QString& key, const QDateTime& date)
{
    // 12:00 at UTC+2 is written as 10:00:00.000Z; dateValue returns the same instant, in UTC.
    setValue(key, date.toUTC().toString(Qt::ISODateWithMs));
}

void UserSettings::setValue(const QString& key, const QVariant& value)
{
    if (!isUsableFile())
        return;
    {
        // The inner scope destroys QSettings before the signal, so a slot reading the key opens
        // the file after the write.
        QSettings settings(filePath_, QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
    }
    emit valueChanged(key);
}

void UserSettings::remove(const QString& key)
{
    if (!isUsableFile())
        return;
    {
        QSettings settings(filePath_, QSettings::IniFormat);
        // QSettings also removes keys nested below this one with "/", and an empty key clears
        // everything; the signal still names just the key passed in.
        settings.remove(key);
        settings.sync();
    }
    emit valueChanged(key);
}
