#include "UI/Agent/AgentSettingsView.h"

#include "Agent/LLMSettings.h"
#include "Ecosystem/KeyringStore.h"
#include "Platform/Settings/UserSettings.h"
#include "TestSupport/TempDir.h"
#include "UI/Design/Brand.h"
#include "UI/Sheets/SheetTestSupport.h"
#include "TestSupport/WidgetApplication.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::string accountOf(LLMProvider provider) { return KeyringStore::llmApiKeyAccount(rawValue(provider)); }

QStringList listed(const QComboBox& picker)
{
    QStringList items;
    for (int i = 0; i < picker.count(); ++i)
        items << picker.itemText(i);
    return items;
}

QStringList modelsOf(LLMProvider provider)
{
    QStringList items;
    for (const std::string& model : models(provider))
        items << QString::fromStdString(model);
    return items;
}

// The sheet over settings in the test's own file and the session's real keyring, with no
// key of any provider before and after each test.
class AgentSettingsViewTest : public testing::Test {
protected:
    AgentSettingsViewTest() { ensureDarkWidgetApplication(); }
    void SetUp() override { removeAllKeys(); }
    void TearDown() override { removeAllKeys(); }

    void removeAllKeys() const
    {
        for (LLMProvider provider : allCases<LLMProvider>())
            ASSERT_TRUE(keyring.remove(accountOf(provider))) << "the test session's keyring must be reachable";
    }
    std::optional<QByteArray> storedKey(LLMProvider provider) const { return keyring.get(accountOf(provider)).value(); }

    // The settings as loaded now, and their sheet, shown.
    AgentSettingsView& open()
    {
        settings = std::make_unique<LLMSettings>(defaults, KeyringStore());
        sheet = std::make_unique<AgentSettingsView>(*settings);
        sheet->show();
        return *sheet;
    }
    AgentSettingsView::Chip& chip(LLMProvider provider) const
    {
        return *sheet->chips().at(static_cast<std::size_t>(provider));
    }

    TempDir config;
    fs::path settingsFile = config.path() / "VelnorScreen.ini";
    UserSettings defaults{QString::fromStdString(settingsFile.string())};
    KeyringStore keyring;
    std::unique_ptr<LLMSettings> settings;
    std::unique_ptr<AgentSettingsView> sheet;
};

TEST_F(AgentSettingsViewTest, EachProviderShowsItsFields)
{
    struct Case {
        LLMProvider provider;
        const char* chipText;
        bool hosted;
    };
    const Case cases[] = {
        {LLMProvider::anthropic, "Claude (Anthropic)", true}, {LLMProvider::openai, "OpenAI", true},
        {LLMProvider::ollama, "Ollama (Local)", false},       {LLMProvider::lmStudio, "LM Studio (Local)", false},
        {LLMProvider::custom, "Custom Endpoint", false},
    };
    AgentSettingsView& view = open();
    EXPECT_EQ(view.size(), QSize(420, 480));
    ASSERT_EQ(view.chips().size(), 5u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chipText);
        QTest::mouseClick(&chip(c.provider), Qt::LeftButton);
        EXPECT_EQ(settings->provider(), c.provider);
        EXPECT_EQ(chip(c.provider).text(), c.chipText);
        for (AgentSettingsView::Chip* each : view.chips()) {
            EXPECT_EQ(each->isCurrent(), each->provider() == c.provider);
            EXPECT_EQ(each->textColor(), each->isCurrent() ? Brand::primary() : QColor(255, 255, 255, 128));
        }
        EXPECT_EQ(view.apiKeySection()->isVisible(), c.hosted);
        EXPECT_EQ(view.endpointSection()->isVisible(), !c.hosted);
        EXPECT_TRUE(view.modelPicker()->isVisible());
        EXPECT_TRUE(view.temperatureSlider()->isVisible());
        EXPECT_EQ(listed(*view.modelPicker()), modelsOf(c.provider));
        EXPECT_EQ(view.modelPicker()->currentText().toStdString(), defaultModel(c.provider));
        if (c.hosted)
            EXPECT_TRUE(view.apiKeyField()->text().isEmpty());
        else
            EXPECT_EQ(view.endpointField()->text().toStdString(), defaultEndpoint(c.provider));
        saveScreenshot(view, std::string("agent-settings-") + std::string(rawValue(c.provider)) + ".png");
    }
    EXPECT_EQ(view.apiKeyField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(view.apiKeyField()->placeholderText(), "sk-...");
    EXPECT_EQ(view.endpointField()->placeholderText(), "http://localhost:11434");
    EXPECT_FALSE(view.keyringReason()->isVisible()) << "the session's keyring is reachable";
}

TEST_F(AgentSettingsViewTest, PressingTheCurrentChipResetsAndReloadsTheStoredKey)
{
    ASSERT_TRUE(keyring.set(accountOf(LLMProvider::anthropic), "sk-ant-stored"));
    AgentSettingsView& view = open();
    ASSERT_EQ(settings->provider(), LLMProvider::anthropic);
    EXPECT_EQ(view.apiKeyField()->text(), "sk-ant-stored");

    view.apiKeyField()->clear();
    QTest::keyClicks(view.apiKeyField(), "sk-ant-typed");
    EXPECT_EQ(settings->apiKey(), "sk-ant-typed");
    view.modelPicker()->setCurrentIndex(1);
    emit view.modelPicker()->activated(1);
    ASSERT_EQ(settings->model(), models(LLMProvider::anthropic).at(1));
    settings->setEndpoint("https://proxy.example.org");

    QTest::mouseClick(&chip(LLMProvider::anthropic), Qt::LeftButton);
    EXPECT_EQ(settings->model(), defaultModel(LLMProvider::anthropic));
    EXPECT_EQ(settings->endpoint(), defaultEndpoint(LLMProvider::anthropic));
    EXPECT_EQ(settings->apiKey(), "sk-ant-stored");
    EXPECT_EQ(view.apiKeyField()->text(), "sk-ant-stored");
    EXPECT_EQ(view.modelPicker()->currentIndex(), 0);
    EXPECT_EQ(storedKey(LLMProvider::anthropic), QByteArray("sk-ant-stored")) << "the typed key was never saved";
    EXPECT_EQ(defaults.value(LLMSettings::providerKey).toString(), "anthropic") << "the pick saved";
}

TEST_F(AgentSettingsViewTest, AKeyTypedAndNotSavedIsLostBySwitching)
{
    AgentSettingsView& view = open();
    QTest::keyClicks(view.apiKeyField(), "sk-ant-unsaved");
    QTest::mouseClick(&chip(LLMProvider::openai), Qt::LeftButton);
    EXPECT_TRUE(view.apiKeyField()->text().isEmpty());
    QTest::mouseClick(&chip(LLMProvider::anthropic), Qt::LeftButton);
    EXPECT_TRUE(view.apiKeyField()->text().isEmpty());
    EXPECT_EQ(settings->apiKey(), "");
    EXPECT_EQ(storedKey(LLMProvider::anthropic), std::nullopt);
    EXPECT_EQ(storedKey(LLMProvider::openai), std::nullopt);
}

TEST_F(AgentSettingsViewTest, TheTemperatureReadsOneDecimalAndMovesInTenths)
{
    defaults.setValue(LLMSettings::temperatureKey, 1);
    AgentSettingsView& view = open();
    EXPECT_EQ(view.temperatureLabel()->text(), "Temperature: 1.0");
    QSlider& slider = *view.temperatureSlider();
    EXPECT_EQ(slider.minimum(), 0);
    EXPECT_EQ(slider.maximum(), 10);

    slider.setFocus();
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(settings->temperature(), 1.0) << "never above 1.0";
    QTest::keyClick(&slider, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(settings->temperature(), 0.9);
    EXPECT_EQ(view.temperatureLabel()->text(), "Temperature: 0.9");
    QTest::keyClick(&slider, Qt::Key_Home);
    QTest::keyClick(&slider, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(settings->temperature(), 0.0) << "never below 0.0";
    EXPECT_EQ(view.temperatureLabel()->text(), "Temperature: 0.0");
}

TEST_F(AgentSettingsViewTest, ShowingNeverWritesBackAndEscapeClosesWithoutSaving)
{
    // Values the widgets cannot show exactly: a temperature between two steps, a model the
    // provider does not list.
    defaults.setValue(LLMSettings::providerKey, "openai");
    defaults.setValue(LLMSettings::modelKey, "my-own-model");
    defaults.setValue(LLMSettings::temperatureKey, 0.75);
    AgentSettingsView& view = open();
    EXPECT_EQ(view.modelPicker()->currentIndex(), -1) << "no entry for an unlisted model";
    EXPECT_EQ(settings->model(), "my-own-model");
    EXPECT_DOUBLE_EQ(settings->temperature(), 0.75);
    QTest::mouseClick(&chip(LLMProvider::openai), Qt::LeftButton);
    EXPECT_EQ(view.modelPicker()->currentIndex(), 0);
    settings->setModel("my-own-model");
    EXPECT_EQ(view.modelPicker()->currentIndex(), -1);

    // Return in the key field ends the edit only; Escape closes and saves nothing.
    QTest::keyClicks(view.apiKeyField(), "sk-openai-typed");
    QTest::keyClick(view.apiKeyField(), Qt::Key_Return);
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(storedKey(LLMProvider::openai), std::nullopt);
    QTest::keyClick(view.apiKeyField(), Qt::Key_Escape);
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(view.result(), QDialog::Rejected);
    EXPECT_EQ(storedKey(LLMProvider::openai), std::nullopt);
    EXPECT_EQ(defaults.value(LLMSettings::modelKey).toString(), models(LLMProvider::openai).front().c_str())
        << "the provider pick saved; the model set afterwards did not";
    EXPECT_EQ(settings->apiKey(), "sk-openai-typed") << "the object keeps the edits";
    EXPECT_EQ(settings->model(), "my-own-model");
}

TEST_F(AgentSettingsViewTest, DoneSavesTheFiveSettingsAndTheKeyOnlyInTheKeyring)
{
    const std::string key = "sk-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    AgentSettingsView& view = open();
    QTest::mouseClick(&chip(LLMProvider::openai), Qt::LeftButton);
    QTest::keyClicks(view.apiKeyField(), QString::fromStdString(key));
    view.modelPicker()->setCurrentIndex(1);
    emit view.modelPicker()->activated(1);
    view.temperatureSlider()->setValue(3);
    QTest::mouseClick(view.doneButton(), Qt::LeftButton);

    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(storedKey(LLMProvider::openai), QByteArray::fromStdString(key));
    EXPECT_EQ(defaults.value(LLMSettings::providerKey).toString(), "openai");
    EXPECT_EQ(defaults.value(LLMSettings::modelKey).toString().toStdString(), models(LLMProvider::openai).at(1));
    EXPECT_EQ(defaults.value(LLMSettings::endpointKey).toString().toStdString(), defaultEndpoint(LLMProvider::openai));
    EXPECT_DOUBLE_EQ(defaults.value(LLMSettings::temperatureKey).toDouble(), 0.3);
    EXPECT_EQ(defaults.value(LLMSettings::maxTokensKey).toLongLong(), LLMSettings::defaultMaxTokens);
    EXPECT_EQ(readTextFile(settingsFile).find(key), std::string::npos) << "the key is not in the settings file";
}

TEST(AgentSettingsWithoutKeyring, TheReasonShowsUnderTheKeyField)
{
    ensureDarkWidgetApplication();
    TempDir home;
    const fs::path ini = home.path() / "VelnorScreen.ini";
    const std::string key = "sk-ant-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(home.path().string()));
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velnor-no-bus");
    environment.remove("DISPLAY");
    QProcess child;
    child.setProcessEnvironment(environment);
    const fs::path screenshots = fs::path(VELNOR_BUILD_DIR) / "screenshots";
    fs::create_directories(screenshots);
    child.start(VELNOR_SHEET_PROBE, {QString::fromStdString(ini.string()), QString::fromStdString(key),
                                     QString::fromStdString((screenshots / "agent-settings-no-keyring.png").string())});
    ASSERT_TRUE(child.waitForFinished(300'000));
    const std::string output = child.readAllStandardOutput().toStdString();
    const std::string log = child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << log;
    const std::string reason = "The keyring is unavailable: no unlocked Secret Service could be reached.";
    EXPECT_EQ(output, "shown: key none, reason shown: " + reason + "\ndone: key typed, reason shown: " + reason
                          + "\nclosed: yes\n");
    EXPECT_EQ(log.find(key), std::string::npos);
    EXPECT_EQ(readTextFile(ini).find(key), std::string::npos);
    EXPECT_NE(readTextFile(ini).find("anthropic"), std::string::npos) << "the settings themselves were saved";
}

} // namespace
