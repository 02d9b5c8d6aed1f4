#pragma once

#include <QUuid>

#include <QDialog>

#include <string>
#include <vector>

class LiveState;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

// The live companion's settings, "Live Settings". Two kinds of values:
// - copies, taken when the sheet is made and written only by "Save": host, port,
//   password, "Auth Required", the display-to-scene mappings and the ignored displays;
// - live values, written at once and kept by "Cancel": "Enabled", "Locked (F12)" and the
//   two timing steppers.
// The connection settings go to the live state's config (memory only, used by the next
// connect); the switcher keeps its own settings. "Save" is enabled only while the port
// reads as 1 to 65535 and the host is not empty.
class LiveSettingsView : public QDialog {
    Q_OBJECT
public:
    // One row of the mapping editor; an empty display or scene is "— None —".
    struct NamedMapping {
        QUuid id;
        std::string display;
        std::string scene;
    };

    static constexpr int minimumSheetWidth = 520;
    static constexpr int minimumSheetHeight = 560;

    explicit LiveSettingsView(LiveState& state, QWidget* parent = nullptr);

    // The mapping rows as edited so far, in list order.
    const std::vector<NamedMapping>& sceneMappings() const { return sceneMappings_; }
    const std::vector<std::string>& ignoredDisplays() const { return ignoredDisplays_; }
    // The rows on show, in list order.
    QList<QWidget*> mappingRowWidgets() const;

private:
    void load();
    bool validate() const;
    void applySettings();
    void save();
    void refreshSaveButton();

    void buildMappingRows();
    void addMapping();
    void removeMapping(std::size_t position);
    void setIgnored(const std::string& display, bool ignored);
    void showIgnoredDisplays();

    LiveState& state_;
    std::vector<std::string> displayNames_;   // the attached screens when the sheet was made

    QLineEdit* host_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* password_ = nullptr;
    QCheckBox* authRequired_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    QCheckBox* locked_ = nullptr;
    QVBoxLayout* mappingRows_ = nullptr;
    QSpinBox* debounce_ = nullptr;
    QSpinBox* throttle_ = nullptr;
    std::vector<QCheckBox*> ignoredSwitches_;   // one per attached screen, in its order
    QPushButton* save_ = nullptr;

    std::vector<NamedMapping> sceneMappings_;
    std::vector<std::string> ignoredDisplays_;
};
