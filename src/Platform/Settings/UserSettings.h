#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

// The user's settings: one INI file under the XDG config folder
// ($XDG_CONFIG_HOME/Tarnwick/VelnorScreen.ini), keyed by the product's names
// ("velnor.screen.rippleEdit", "recordingSaveDirectory", ...).
//
// A path that holds anything but a regular file (a FIFO, a device) reads as empty and is
// never written: opening it could block.
//
// Every read and write opens the file afresh through QSettings, so any thread may read,
// and instances on the same file in one process see each other's writes at once.
// valueChanged is emitted by the instance that wrote, on the writer's thread; views that
// follow a setting connect to the shared instance.
class UserSettings : public QObject {
    Q_OBJECT
public:
    static constexpr const char* organizationName = "Tarnwick";
    static constexpr const char* applicationName = "VelnorScreen";

    // The process's settings, at the XDG location read when first asked for.
    static UserSettings& shared();

    // Settings in the standard place as the environment gives it now.
    UserSettings();
    // Settings in an explicit file (tests).
    explicit UserSettings(QString filePath);

    QString filePath() const { return filePath_; }
    static QString standardFilePath();

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;  // invalid when absent

    // Typed reads: std::nullopt when absent or when the stored text is not of that type.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    // A stored date, or text in ISO 8601 form (how dates are written here, see setDate).
    std::optional<QDateTime> dateValue(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    // Stored as readable ISO 8601 text in UTC with milliseconds.
    void setDate(const QString& key, const QDateTime& date);
    void remove(const QString& key);

signals:
    void valueChanged(const QString& key);

private:
    // Missing or a regular file: what QSettings may open without blocking.
    bool isUsableFile() const;
    QString filePath_;
};
