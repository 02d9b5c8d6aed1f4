#pragma once

#include "App/UserPreferences.h"

#include <QDialog>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

class AppState;
class ElidedLabel;
class QAbstractButton;
class QButtonGroup;
class QStackedWidget;
class SegmentedControl;
class ToggleSwitch;
class UserSettings;

// The preferences window: four tabs of settings, each bound to its user default (the
// control shows the stored value, else its default; a change is written at once and
// nothing is written before one), plus the recordings folder of the root state. Values
// written from outside while it is open show at once. It keeps no state of its own.
//
// It is dressed like the application's sheets: the dark surface, a row of symbol tabs over
// the panes, the application's own switches and segmented picker, and closes with Esc.
class PreferencesView : public QDialog {
    Q_OBJECT
public:
    static constexpr int tabWidth = 560;
    static constexpr int tabHeight = 380;

    // The boolean settings, in pane order, and the frame rate.
    struct Switch {
        const char* key;
        const char* label;
        bool defaultValue;
    };
    static constexpr const char* frameRateKey = UserPreferences::frameRateKey;
    static constexpr int defaultFrameRate = UserPreferences::defaultFrameRate;
    // The frame rates offered, in the picker's order.
    static constexpr const auto& frameRates = UserPreferences::frameRates;

    // Asks for a folder, starting in `start`, with `prompt`; none when cancelled.
    using FolderChooser =
        std::function<std::optional<std::filesystem::path>(const std::filesystem::path& start, const QString& prompt)>;
    // A modal directory dialog that can create folders.
    static FolderChooser directoryDialog(QWidget* parent);

    // Reads and writes the root state's user settings.
    explicit PreferencesView(AppState& state, QWidget* parent = nullptr);
    // The same window asking for folders through `chooseFolder`.
    PreferencesView(AppState& state, FolderChooser chooseFolder, QWidget* parent = nullptr);

    // Asks for a folder; a chosen one is created when missing (a failure is left to the
    // code that saves there later) and becomes the recordings folder.
    void chooseRecordingsFolder();

    // The four tabs: General, Capture, Effects, Ecosystem.
    int tabCount() const;
    QAbstractButton* tabButton(int index) const;
    int currentTab() const;
    void setCurrentTab(int index);
    QWidget* pane(int index) const;

private:
    void addTab(const char* title, std::string_view symbol, QWidget* pane);
    QWidget* makeSwitchPane(const char* name, std::initializer_list<Switch> switches);
    QWidget* makeCapturePane();
    ToggleSwitch* makeSwitch(const Switch& setting, QWidget* parent);
    // Shown only when another socket held the API's port at the start.
    QWidget* makePortTakenNotice();
    // Shown only where the desktop has no tray for the panel icon.
    QWidget* makeNoTrayNotice(QWidget* pane);
    void showFrameRate();
    void showRecordingsFolder();

    AppState& state_;
    UserSettings& defaults_;
    FolderChooser chooseFolder_;
    QButtonGroup* tabs_;
    QStackedWidget* panes_;
    SegmentedControl* frameRate_ = nullptr;
    ElidedLabel* folderPath_ = nullptr;
};
