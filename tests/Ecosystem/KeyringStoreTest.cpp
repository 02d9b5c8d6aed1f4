/*
 * Checks the keyring wrapper from three sides. One set of rules runs against an in-memory fake and
 * against the session's real Secret Service, so that the fake can stand in for it in other tests.
 * The mapping from store errors to messages is driven through the fake's failure setting. The
 * cases with no usable keyring run a probe program in a child process with its own home folder and
 * bus, because this process's session cannot be locked without disturbing other tests. Tests that
 * write to the shared keyring use a fresh account each and remove it at the end.
 */
#include "Ecosystem/KeyringStore.h"
#include "Platform/Keyring/LibsecretStore.h"

#include "TestSupport/CoreApplication.h"
#include "TestSupport/FakeSecretStore.h"
#include "TestSupport/PrivateSession.h"
#include "TestSupport/TempDir.h"

#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// uniqueAccount("twice") gives "test.twice." followed by a UUID of 36 characters.
std::string uniqueAccount(const char* purpose)
{
    // Tests share the session's keyring and may run at the same time.
    return std::string("test.") + purpose + "." + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// Items and their labels for one account, as the Secret Service lists them.
QString keyringListing(const std::string& account)
{
    QProcess search;
    // The service name is passed with its size, so no terminating zero is relied on.
    search.start("secret-tool", {"search", "--all", "service", QString::fromUtf8(KeyringStore::service.data(),
                                                                                  KeyringStore::service.size()),
                                 "account", QString::fromStdString(account)});
    // The limit is in milliseconds, so two minutes. A timeout is recorded as a failure, but the
    // listing still returns whatever was printed.
    EXPECT_TRUE(search.waitForFinished(120'000));
    // Both streams are joined so that a label line is found whichever of them secret-tool writes
    // it to.
    return QString::fromUtf8(search.readAllStandardOutput() + search.readAllStandardError());
}

// The same rules hold on the fake store and on the session's gnome-keyring.
class KeyringStoreRules : public testing::TestWithParam<const char*> {
protected:
    // The parameter picks the store: "fake" selects the in-memory one, and another value selects
    // libsecret.
    void SetUp() override
    {
        ensureCoreApplication();
        if (std::string(GetParam()) == "fake") {
            // The fixture and the store share the fake, which lets itemCount look into the map the
            // store writes to.
            fake_ = std::make_shared<FakeSecretStore>();
            store_ = std::make_unique<KeyringStore>(fake_);
        } else {
            store_ = std::make_unique<KeyringStore>(std::make_shared<LibsecretStore>());
        }
    }
    // Items of the account: the fake's map or the keyring's search.
    int itemCount(const std::string& account) const
    {
        // The fake's map holds a key once at most, so this gives 0 or 1. A duplicate item can show
        // up only in the real keyring's listing.
        if (fake_)
            return static_cast<int>(fake_->items.count({std::string(KeyringStore::service), account}));
        // Each listed item has one label line, so counting the labels counts the items.
        return static_cast<int>(keyringListing(account).count(QStringLiteral("label = ")));
    }

    // Null when the test runs on the real keyring; itemCount uses that to choose how to count.
    std::shared_ptr<FakeSecretStore> fake_;
    std::unique_ptr<KeyringStore> store_;
};

// A missing value is a success holding nullopt, not an error, and removing what is not there
// succeeds too. Callers can therefore tell "no value" from "the keyring failed".
TEST_P(KeyringStoreRules, AnAccountNeverWrittenHasNoValueAndDeletesCleanly)
{
    const std::string account = uniqueAccount("absent");
    const auto read = store_->get(account);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, std::nullopt);
    EXPECT_TRUE(store_->remove(account));
    EXPECT_EQ(itemCount(account), 0);
}

TEST_P(KeyringStoreRules, SettingTwiceLeavesOneItemWithTheSecondValue)
{
    const std::string account = uniqueAccount("twice");
    // The 15 bytes are 6 for "second", a zero, 5 for "value", the two high bytes and the literal's
    // closing zero. Without the explicit length, QByteArray would stop at the first zero and keep
    // 6 bytes.
    const QByteArray second("second\0value\xff\x80", 15);  // bytes, not text: kept unchanged
    ASSERT_TRUE(store_->set(account, "first"));
    ASSERT_TRUE(store_->set(account, second));
    const auto read = store_->get(account);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, std::optional<QByteArray>(second));
    // The second write has to replace the first item. Reading the value back would not prove this,
    // since a leftover item could exist beside it.
    EXPECT_EQ(itemCount(account), 1);

    ASSERT_TRUE(store_->remove(account));
    EXPECT_EQ(store_->get(account).value(), std::nullopt);
    EXPECT_EQ(itemCount(account), 0);
}

// The parameter doubles as the test name's suffix, where GoogleTest accepts only letters, digits
// and underscores; hence "gnomeKeyring" without a hyphen.
INSTANTIATE_TEST_SUITE_P(Stores, KeyringStoreRules, testing::Values("fake", "gnomeKeyring"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(KeyringStore, ItemsAreLabelledServiceSlashAccount)
{
    const KeyringStore store;
    const std::string account = uniqueAccount("label");
    ASSERT_TRUE(store.set(account, "value"));
    EXPECT_TRUE(keyringListing(account).contains(QString::fromStdString("label = tech.tarnwick.velnor.screen/" + account)))
        << keyringListing(account).toStdString();
    // Removed here so that the item does not stay in the session's keyring after the run.
    ASSERT_TRUE(store.remove(account));
}

// Items are found by these exact strings. Changing one of them would leave values stored under the
// old name unfound.
TEST(KeyringStore, AccountsOfTheApplication)
{
    EXPECT_EQ(KeyringStore::service, "tech.tarnwick.velnor.screen");
    EXPECT_EQ(KeyringStore::onlineTokenAccount, "velnor-online.oauth-token");
    EXPECT_EQ(KeyringStore::llmApiKeyAccount("lmStudio"), "llm.lmStudio.apiKey");
}

TEST(KeyringStore, ErrorsOfTheSecretServiceKeepTheirCodeOrSayTheKeyringIsUnavailable)
{
    struct Case {
        const char* name;
        SecretStoreError failure;
        std::string message;
        bool unavailable;
    };
    // A plain failure puts its signed code into the message, while an unavailable service gets a
    // fixed text without its code. In neither case does the message quote the detail, which is
    // kept in its own field.
    const Case cases[] = {
        {"a status", {SecretStoreError::Kind::failed, -25308, "denied"}, "Keyring operation failed with status -25308.", false},
        {"a positive status", {SecretStoreError::Kind::failed, 19, "no method"}, "Keyring operation failed with status 19.", false},
        {"no service", {SecretStoreError::Kind::unavailable, 1, "Could not connect"},
         "The keyring is unavailable: no unlocked Secret Service could be reached.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_shared<FakeSecretStore>();
        fake->failure = c.failure;
        const KeyringStore store(fake);
        // The failure is set before the calls, so all three operations return an error. The braced
        // list holds its own copies, which outlive the temporary results.
        for (const KeyringError& error : {store.get("a").error(), store.set("a", "b").error(), store.remove("a").error()}) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.isKeyringUnavailable(), c.unavailable);
            EXPECT_EQ(error.detail, c.failure.detail);
        }
    }
}

// ---- without a usable Secret Service, in a process of its own

bool fileHolds(const std::filesystem::path& file, const std::string& needle)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as empty
    // and so counts as not holding the text.
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return content.find(needle) != std::string::npos;
}

std::vector<std::string> filesHolding(const std::filesystem::path& folder, const std::string& needle)
{
    std::vector<std::string> holders;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Directories, sockets and other special files are skipped; only regular files are opened.
        if (entry.is_regular_file() && fileHolds(entry.path(), needle))
            holders.push_back(entry.path().string());
    }
    return holders;
}

// Each case runs the probe through a shell script and compares its three output lines exactly,
// then searches the private home folder for the secret.
TEST(KeyringStore, WithoutAnUnlockedSecretServiceTheKeyringIsUnavailableAndTheSecretGoesNowhere)
{
    ensureCoreApplication();
    const QString probe = QStringLiteral(VELNOR_KEYRING_PROBE);
    // The reply of dbus-send is discarded because the test compares standard output in full, and
    // only the probe's lines may appear there.
    const QString lock = QStringLiteral(
        "dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
        "org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null");
    struct Case {
        const char* name;
        QString busAddress;  // empty: a session of its own, made by the script
        QString script;
        QString expected;
    };
    const QString unavailable = QStringLiteral("unavailable: The keyring is unavailable: no unlocked Secret Service could be reached.");
    // With no unlocked collection there is nowhere to write, but reading finds nothing and
    // removing has nothing to do, so only "set" fails. The locked case first stores "earlier"
    // under A, so "get" and "remove" meet an existing item they cannot reach. Its steps are joined
    // with &&, so a failed preparation ends the script with a non-zero status.
    const Case cases[] = {
        {"no session bus", QStringLiteral("unix:path=/nonexistent/velnor-no-bus"), QStringLiteral("exec \"$PROBE\" check A \"$SECRET\""),
         "set: " + unavailable + "\nget: " + unavailable + "\nremove: " + unavailable + "\n"},
        // The daemon is started by the bus but has no unlocked collection and no prompt to make one.
        {"a keyring never unlocked", {}, QStringLiteral("exec \"$PROBE\" check A \"$SECRET\""),
         "set: " + unavailable + "\nget: absent\nremove: ok\n"},
        {"a locked collection", {},
         QStringLiteral("printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && \"$PROBE\" store A earlier && ")
             + lock + QStringLiteral(" && exec \"$PROBE\" check A \"$SECRET\""),
         "set: " + unavailable + "\nget: " + unavailable + "\nremove: " + unavailable + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        // A new secret for each case means that a hit in the search can come only from this run.
        const std::string secret = "velnor-secret-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        QProcessEnvironment environment = privateSessionEnvironment(home.path());
        environment.insert("PROBE", probe);
        environment.insert("SECRET", QString::fromStdString(secret));
        QProcess child;
        child.setProcessEnvironment(environment);
        if (c.busAddress.isEmpty()) {
            environment.remove("DBUS_SESSION_BUS_ADDRESS");
            // The process keeps a copy of the environment, so a change made afterwards has to be
            // handed over again.
            child.setProcessEnvironment(environment);
            // dbus-run-session starts a bus for the script, gives it that bus's address and ends
            // the bus when the script ends.
            child.start("dbus-run-session", {"--", "sh", "-c", c.script});
        } else {
            environment.insert("DBUS_SESSION_BUS_ADDRESS", c.busAddress);
            child.setProcessEnvironment(environment);
            child.start("sh", {"-c", c.script});
        }
        ASSERT_TRUE(child.waitForFinished(300'000));
        // The probe's check mode returns 0 even when its operations fail, so this proves that the
        // script got as far as running it, not that the keyring worked.
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()).toStdString(), c.expected.toStdString());
        // The search runs while the temporary home still exists. It looks for the secret's plain
        // bytes, which would reveal a fallback that writes the value to a file.
        EXPECT_EQ(filesHolding(home.path(), secret), std::vector<std::string>{});
    }
}

}  // namespace
