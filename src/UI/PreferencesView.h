#pragma once

#include <QDialog>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

class AppState;
class ElidedLabel;
class QCheckBox;
class QComboBox;
class UserDefaults;

// The preferences window: four tabs of settings, each bound to its user default (the
// control shows the stored value, else its default; a change is written at once and
// nothing is written before one), plus the recordings folder of the root state. Values
// written from outside while it is open show at once. It keeps no state of its own.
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
    static constexpr const char* frameRateKey = "velnor.screen.frameRate";
    static constexpr int defaultFrameRate = 60;

    // Asks for a folder, starting in `start`, with `prompt`; none when cancelled.
    using FolderChooser =
        std::function<std::optional<std::filesystem::path>(const std::filesystem::path& start, const QString& prompt)>;
    // A modal directory dialog that can create folders.
    static FolderChooser directoryDialog(QWidget* parent);

    // Reads and writes the root state's user defaults.
    explicit PreferencesView(AppState& state, QWidget* parent = nullptr);
    // The same window asking for folders through `chooseFolder`.
    PreferencesView(AppState& state, FolderChooser chooseFolder, QWidget* parent = nullptr);

    // Asks for a folder; a chosen one is created when missing (a failure is left to the
    // code that saves there later) and becomes the recordings folder.
    void chooseRecordingsFolder();

private:
    QWidget* makeSwitchPane(const char* name, std::initializer_list<Switch> switches);
    QWidget* makeCapturePane();
    // Shown only when another socket held the API's port at the start.
    QWidget* makePortTakenNotice();
    QCheckBox* makeSwitch(const Switch& setting, QWidget* parent);
    void showFrameRate();
    void showRecordingsFolder();

    AppState& state_;
    UserDefaults& defaults_;
    FolderChooser chooseFolder_;
    QComboBox* frameRate_ = nullptr;
    ElidedLabel* folderPath_ = nullptr;
};
