/*
 * Exercises a settings store through files in temporary folders: what one instance writes is read
 * back by another, with its type, its date precision and its change signals. The first test lets
 * the store find its file through XDG_CONFIG_HOME, which it sets and clears again; the others hand
 * the constructor a path. Every typed read answers with an optional, so a key that is absent or of
 * the wrong type gives nullopt.
 */
#include "Platform/Settings/UserSettings.h"

#include "TestSupport/TempDir.h"

#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

namespace {

TEST(UserSettings, AValueWrittenIsReadBackByAFreshInstanceUnderTheXdgConfigFolder)
{
    TempDir config;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    {
        // The writer is destroyed at the end of this block, before the reader is made, so the
        // reader's values have to come from the file.
        UserSettings writer;
        writer.setValue(QStringLiteral("velnor.screen.rippleEdit"), false);
        writer.setValue(QStringLiteral("velnor.screen.preferences.fps"), 120);
        writer.setValue(QStringLiteral("recordingSaveDirectory"), QStringLiteral("/tmp/Velnor Screen"));
    }
    const UserSettings reader;
    EXPECT_EQ(reader.filePath(), QString::fromStdString(config.path().string()) + "/Tarnwick/VelnorScreen.ini");
    EXPECT_EQ(reader.boolValue("velnor.screen.rippleEdit"), false);
    EXPECT_EQ(reader.integerValue("velnor.screen.preferences.fps"), 120);
    EXPECT_EQ(reader.stringValue("recordingSaveDirectory"), QStringLiteral("/tmp/Velnor Screen"));
    EXPECT_FALSE(reader.contains("velnor.screen.absent"));
    // An absent key gives nullopt, not false, so a caller can tell it from the stored false of
    // rippleEdit above.
    EXPECT_EQ(reader.boolValue("velnor.screen.absent"), std::nullopt);
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(UserSettings, TypedReadsRefuseTextOfAnotherType)
{
    TempDir dir;
    UserSettings defaults(QString::fromStdString((dir.path() / "settings.ini").string()));
    defaults.setValue("text", QStringLiteral("hello"));
    defaults.setValue("half", 0.5);
    EXPECT_EQ(defaults.boolValue("text"), std::nullopt);
    EXPECT_EQ(defaults.doubleValue("text"), std::nullopt);
    // A fraction is refused as an integer, not cut down to 0.
    EXPECT_EQ(defaults.integerValue("half"), std::nullopt);
    EXPECT_EQ(defaults.doubleValue("half"), 0.5);
}

TEST(UserSettings, WritesAndRemovalsAreAnnouncedAndSeenByOtherInstances)
{
    TempDir dir;
    const QString file = QString::fromStdString((dir.path() / "settings.ini").string());
    UserSettings first(file);
    // Made before the write, so it must notice later changes to the file and not keep what it saw
    // when constructed.
    const UserSettings second(file);
    QSignalSpy changed(&first, &UserSettings::valueChanged);
    first.setValue("velnor.screen.soundEffectsEnabled", false);
    EXPECT_EQ(second.boolValue("velnor.screen.soundEffectsEnabled"), false);
    first.remove("velnor.screen.soundEffectsEnabled");
    EXPECT_FALSE(second.contains("velnor.screen.soundEffectsEnabled"));
    // One signal for the write and one for the removal. ASSERT, because the next line indexes the
    // list.
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0][0].toString(), QStringLiteral("velnor.screen.soundEffectsEnabled"));
}

TEST(UserSettings, DatesKeepTheirMillisecondsAndOtherValuesAreNoDate)
{
    TempDir dir;
    UserSettings defaults(QString::fromStdString((dir.path() / "settings.ini").string()));
    // 1,700,000,000 seconds is 22:13:20 on that day; the remaining 123.456 seconds make it
    // 22:15:23.456, so a lost millisecond part would show in the text below.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(1'700'000'123'456, Qt::UTC);
    defaults.setDate("UpdateChecker.lastCheck", moment);
    EXPECT_EQ(defaults.stringValue("UpdateChecker.lastCheck"), QStringLiteral("2023-11-14T22:15:23.456Z"));
    EXPECT_EQ(defaults.dateValue("UpdateChecker.lastCheck"), moment);

    // A date stored through setValue() and not setDate() must read back as a date too.
    defaults.setValue("typed", QDateTime::fromMSecsSinceEpoch(5000, Qt::UTC));
    EXPECT_EQ(defaults.dateValue("typed"), QDateTime::fromMSecsSinceEpoch(5000, Qt::UTC));
    defaults.setValue("text", QStringLiteral("yesterday"));
    defaults.setValue("number", 42);
    // Neither free text nor a bare number counts as a date: 42 is not taken for a time since the
    // epoch.
    for (const char* key : {"text", "number", "absent"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(defaults.dateValue(key), std::nullopt);
    }
}

// A FIFO where the settings file belongs would block every read until something wrote
// into it: it reads as no settings, and writes leave it alone.
TEST(UserSettings, AFifoInPlaceOfTheFileIsNeverOpened)
{
    TempDir dir;
    const std::filesystem::path path = dir.path() / "settings.ini";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    UserSettings defaults(QString::fromStdString(path.string()));
    EXPECT_FALSE(defaults.contains("velnor.screen.rippleEdit"));
    EXPECT_FALSE(defaults.value("velnor.screen.rippleEdit").isValid());
    defaults.setValue("velnor.screen.rippleEdit", true);
    defaults.remove("velnor.screen.rippleEdit");
    // Still a FIFO after a write and a removal: saving by renaming a new file over the path would
    // fail here.
    EXPECT_TRUE(std::filesystem::is_fifo(path));
}

}  // namespace
