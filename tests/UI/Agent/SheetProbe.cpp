// agent_sheet_probe <settings file> <key> [<screenshot>]: shows the agent settings sheet over the user's
// keyring, types the key, presses "Done" and reports on stdout what the sheet shows under
// "API Key" before and after. The key itself is never printed.
#include "Agent/LLMSettings.h"
#include "Platform/Settings/UserSettings.h"
#include "UI/Agent/AgentSettingsView.h"
#include "UI/Design/DarkAppearance.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <string>

namespace {

void report(const char* step, const AgentSettingsView& sheet, const LLMSettings& settings, const std::string& key)
{
    const std::string held = settings.apiKey().empty() ? "none" : settings.apiKey() == key ? "typed" : "other";
    std::printf("%s: key %s, reason %s: %s\n", step, held.c_str(), sheet.keyringReason()->isVisibleTo(&sheet) ? "shown" : "hidden",
                sheet.keyringReason()->text().toStdString().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    applyDarkAppearance(application);
    UserSettings defaults(QString::fromLocal8Bit(argv[1]));
    const std::string key = argv[2];
    LLMSettings settings(defaults, KeyringStore());
    AgentSettingsView sheet(settings);
    sheet.show();
    report("shown", sheet, settings, key);
    if (argc == 4 && !sheet.grab().save(QString::fromLocal8Bit(argv[3]), "PNG"))
        return 3;
    QTest::keyClicks(sheet.apiKeyField(), QString::fromStdString(key));
    QTest::mouseClick(sheet.doneButton(), Qt::LeftButton);
    report("done", sheet, settings, key);
    std::printf("closed: %s\n", sheet.isVisible() ? "no" : "yes");
    return 0;
}
