#pragma once

#include "Agent/LLMProvider.h"

#include <QAbstractButton>
#include <QDialog>

#include <vector>

class LLMSettings;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// "AI Settings": the agent's provider, its API key (hosted providers) or endpoint (local
// and custom ones), model and temperature, edited straight in the pane's LLMSettings.
// Picking a provider saves (LLMSettings::selectProvider); "Done" saves and closes; Escape
// closes without saving, and the object keeps the edits either way. What is shown is
// read from the settings on every change and never written back; only the user's own
// edits write.
class AgentSettingsView : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 420;
    static constexpr int sheetHeight = 480;

    // `settings` must outlive the sheet.
    explicit AgentSettingsView(LLMSettings& settings, QWidget* parent = nullptr);

    // A provider chip; drawn as the current one while its provider is.
    class Chip : public QAbstractButton {
    public:
        Chip(LLMProvider provider, QWidget* parent);
        LLMProvider provider() const { return provider_; }
        bool isCurrent() const { return current_; }
        void setCurrent(bool current);
        QColor textColor() const;
        QColor fillColor() const;
        QSize sizeHint() const override;

    protected:
        void paintEvent(QPaintEvent*) override;

    private:
        LLMProvider provider_;
        bool current_ = false;
    };

    const std::vector<Chip*>& chips() const { return chips_; }
    QWidget* apiKeySection() const { return apiKeySection_; }
    QLineEdit* apiKeyField() const { return apiKey_; }
    // The keyring's reason it could not be reached, under the key field; hidden otherwise.
    QLabel* keyringReason() const { return keyringReason_; }
    QWidget* endpointSection() const { return endpointSection_; }
    QLineEdit* endpointField() const { return endpoint_; }
    QComboBox* modelPicker() const { return model_; }
    QLabel* temperatureLabel() const { return temperatureLabel_; }
    QSlider* temperatureSlider() const { return temperature_; }
    QPushButton* doneButton() const { return done_; }

private:
    void refresh();

    LLMSettings& settings_;
    std::vector<Chip*> chips_;
    QWidget* apiKeySection_;
    QLineEdit* apiKey_;
    QLabel* keyringReason_;
    QWidget* endpointSection_;
    QLineEdit* endpoint_;
    QComboBox* model_;
    QLabel* temperatureLabel_;
    QSlider* temperature_;
    QPushButton* done_;
};
