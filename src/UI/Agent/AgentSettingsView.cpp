/*
 * Builds the settings sheet and ties its widgets to one LLMSettings object in a loop. A user's
 * edit calls a setter on the settings, their change signal calls refresh(), and refresh() reads
 * the values back into the widgets. The widgets therefore hold no state of their own that counts,
 * and a change made elsewhere shows up in the same way. Signals that a widget would send while
 * refresh() fills it are blocked, which keeps the loop from feeding itself.
 */
#include "UI/Agent/AgentSettingsView.h"

#include "Agent/LLMSettings.h"
#include "UI/Agent/AgentStyle.h"
#include "UI/Design/Brand.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedFormat.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Sheets/SheetChrome.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A section: its caption, then its content `gap` pixels below.
QVBoxLayout* settingsSection(QWidget& section, const char* captionKey, int gap)
{
    // The layout belongs to `section`; the caller adds the section's content to the returned
    // column, and `gap` then separates every item in it, not just the caption from the first.
    auto* column = new QVBoxLayout(&section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(gap);
    column->addWidget(textLabel(localizedText(captionKey), systemFont(TextRole::caption, FontDesign::standard, QFont::DemiBold),
                                 whiteAt(0.5), &section));
    return column;
}

QLineEdit* settingsField(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFont(systemFont(TextRole::caption));
    field->setClearButtonEnabled(false);
    return field;
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

} // namespace

AgentSettingsView::Chip::Chip(LLMProvider provider, QWidget* parent) : QAbstractButton(parent), provider_(provider)
{
    const std::string_view name = displayName(provider);
    // Provider names are data: shown as they are, not looked up.
    setText(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    setFont(systemFont(TextRole::caption2, FontDesign::standard, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("ProviderChip"));
}

void AgentSettingsView::Chip::setCurrent(bool current)
{
    // refresh() calls this on every chip after any settings change, so an unchanged chip skips the
    // repaint.
    if (current_ == current)
        return;
    current_ = current;
    update();
}

QColor AgentSettingsView::Chip::textColor() const { return current_ ? Brand::primary() : whiteAt(0.5); }

QColor AgentSettingsView::Chip::fillColor() const
{
    return current_ ? withOpacity(Brand::primary(), 0.2) : whiteAt(0.05);
}

QSize AgentSettingsView::Chip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The padding is 10 pixels left and right and 6 above and below. The constructor of the sheet
    // uses this width to break the chips into rows, so a change here can move a chip to another
    // row.
    return {metrics.horizontalAdvance(text()) + 20, metrics.height() + 12};
}

void AgentSettingsView::Chip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(hasFocus() ? QPen(Brand::primary(), 1) : Qt::NoPen);
    painter.setBrush(fillColor());
    // Half a pixel of inset puts the 1-pixel focus outline wholly inside the widget; on the bare
    // rectangle its outer half would be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Brand::Radius::sm, Brand::Radius::sm);
    painter.setPen(isDown() ? textColor().lighter(130) : textColor());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

AgentSettingsView::AgentSettingsView(LLMSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings)
{
    setObjectName(QStringLiteral("AgentSettingsView"));
    setWindowTitle(localizedText("agent.settings.aiSettings"));
    setFixedSize(sheetWidth, sheetHeight);
    fillBackground(*this, Brand::surface());

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->addWidget(textLabel(localizedText("agent.settings.aiSettings"),
                                    systemFont(TextRole::headline, FontDesign::standard, QFont::Bold), Qt::white, header));
    headerRow->addStretch(1);
    done_ = new QPushButton(localizedText("agent.settings.done"), header);
    done_->setObjectName(QStringLiteral("AgentSettingsDone"));
    done_->setFlat(true);
    // No default button: Return in a field only ends the edit.
    done_->setAutoDefault(false);
    done_->setCursor(Qt::PointingHandCursor);
    done_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 0 2px; }")
                             .arg(Brand::primary().name()));
    headerRow->addWidget(done_);

    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(16, 16, 16, 16);
    sections->setSpacing(20);

    auto* provider = new QWidget(content);
    QVBoxLayout* providerColumn = settingsSection(*provider, "agent.settings.provider", 8);
    // The five chips do not fit one line of the sheet: they run on to a second one.
    auto* chipRows = new QVBoxLayout;
    chipRows->setSpacing(6);
    QHBoxLayout* chipRow = nullptr;
    int rowWidth = 0;
    // The sheet's width less the 16-pixel margins of `sections`: 420 - 32 = 388.
    constexpr int available = sheetWidth - 2 * 16;
    for (LLMProvider each : allCases<LLMProvider>()) {
        auto* chip = new Chip(each, provider);
        const int width = chip->sizeHint().width();
        // Starts a row for the first chip and whenever the next one, with its 6-pixel gap, would
        // pass the available width. With chips 100 wide, rowWidth goes 100, 206, 312; a fourth
        // would need 418, more than 388, and so opens the next row.
        if (chipRow == nullptr || rowWidth + 6 + width > available) {
            if (chipRow != nullptr)
                chipRow->addStretch(1);
            chipRow = new QHBoxLayout;
            chipRow->setSpacing(6);
            chipRows->addLayout(chipRow);
            // The first chip of a row has no gap before it.
            rowWidth = width;
        } else {
            rowWidth += 6 + width;
        }
        chips_.push_back(chip);
        chipRow->addWidget(chip);
        // The click does not mark the chip itself. The mark moves in refresh(), once the settings
        // report the new provider.
        connect(chip, &QAbstractButton::clicked, this, [this, each] { settings_.selectProvider(each); });
    }
    // Each full row got its stretch when the next one began; this does it for the last, keeping
    // its chips at the left. It relies on there being at least one provider, since chipRow is null
    // until the loop makes a row.
    chipRow->addStretch(1);
    providerColumn->addLayout(chipRows);
    sections->addWidget(provider);

    apiKeySection_ = new QWidget(content);
    QVBoxLayout* keyColumn = settingsSection(*apiKeySection_, "agent.settings.apiKey", 6);
    apiKey_ = settingsField(localizedText("agent.settings.keyPlaceholder"), apiKeySection_);
    apiKey_->setObjectName(QStringLiteral("AgentApiKey"));
    apiKey_->setEchoMode(QLineEdit::Password);
    // Asks input methods not to show, store or suggest what is typed, which the password echo mode
    // alone leaves to them.
    apiKey_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    keyColumn->addWidget(apiKey_);
    // Without a keyring a typed key lives only as long as the settings object: say why.
    keyringReason_ = textLabel(QString(), systemFont(TextRole::caption2), Brand::warning(), apiKeySection_);
    keyringReason_->setObjectName(QStringLiteral("AgentKeyringReason"));
    keyringReason_->setWordWrap(true);
    keyColumn->addWidget(keyringReason_);
    sections->addWidget(apiKeySection_);
    // textEdited reports only the user's typing, not setText(), and does so at every keystroke, so
    // the settings follow the field without waiting for Return or a loss of focus.
    connect(apiKey_, &QLineEdit::textEdited, this, [this](const QString& text) { settings_.setApiKey(text.toStdString()); });

    endpointSection_ = new QWidget(content);
    QVBoxLayout* endpointColumn = settingsSection(*endpointSection_, "agent.settings.endpoint", 6);
    endpoint_ = settingsField(localizedText("agent.settings.endpointPlaceholder"), endpointSection_);
    endpoint_->setObjectName(QStringLiteral("AgentEndpoint"));
    endpointColumn->addWidget(endpoint_);
    sections->addWidget(endpointSection_);
    connect(endpoint_, &QLineEdit::textEdited, this,
            [this](const QString& text) { settings_.setEndpoint(text.toStdString()); });

    auto* modelSection = new QWidget(content);
    QVBoxLayout* modelColumn = settingsSection(*modelSection, "agent.settings.model", 6);
    model_ = new QComboBox(modelSection);
    model_->setObjectName(QStringLiteral("AgentModel"));
    model_->setFont(systemFont(TextRole::caption));
    modelColumn->addWidget(model_);
    sections->addWidget(modelSection);
    // activated is sent only when the user picks an entry, so refilling the list in refresh()
    // cannot choose a model.
    connect(model_, &QComboBox::activated, this,
            [this](int index) { settings_.setModel(model_->itemData(index).toString().toStdString()); });

    auto* temperatureSection = new QWidget(content);
    auto* temperatureColumn = new QVBoxLayout(temperatureSection);
    temperatureColumn->setContentsMargins(0, 0, 0, 0);
    temperatureColumn->setSpacing(6);
    temperatureLabel_ = textLabel(QString(), systemFont(TextRole::caption, FontDesign::standard, QFont::DemiBold),
                                   whiteAt(0.5), temperatureSection);
    temperatureLabel_->setObjectName(QStringLiteral("AgentTemperatureLabel"));
    temperatureColumn->addWidget(temperatureLabel_);
    // Tenths from 0.0 to 1.0.
    temperature_ = new QSlider(Qt::Horizontal, temperatureSection);
    temperature_->setObjectName(QStringLiteral("AgentTemperature"));
    // The slider holds whole steps because QSlider knows only integers; position 7 stands for 0.7.
    temperature_->setRange(0, 10);
    temperature_->setSingleStep(1);
    temperature_->setPageStep(1);
    temperatureColumn->addWidget(temperature_);
    sections->addWidget(temperatureSection);
    // Unlike the signals used above, valueChanged is sent for setValue() too, so this connection
    // depends on the blocker in refresh().
    connect(temperature_, &QSlider::valueChanged, this, [this](int tenths) { settings_.setTemperature(tenths / 10.0); });

    sections->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(hairlineDivider(this, 0.08));
    column->addWidget(sheetScrollArea(QStringLiteral("AgentSettingsScroll"), content, this), 1);

    connect(done_, &QPushButton::clicked, this, [this] {
        settings_.save();
        accept();
    });
    // One loop can connect these because they share a single signature; a signal with other
    // parameters needs a connect of its own.
    for (auto changed : {&LLMSettings::providerChanged, &LLMSettings::modelChanged, &LLMSettings::endpointChanged,
                         &LLMSettings::apiKeyChanged, &LLMSettings::temperatureChanged,
                         &LLMSettings::keyringUnavailableReasonChanged})
        connect(&settings_, changed, this, &AgentSettingsView::refresh);
    // The signals only tell of later changes, so the first values have to be fetched here, after
    // every widget refresh() touches has been made.
    refresh();
}

// Rereads everything whichever value changed, so it must be harmless to run at any time, even in
// the middle of the user's typing.
void AgentSettingsView::refresh()
{
    const LLMProvider provider = settings_.provider();
    for (Chip* chip : chips_)
        chip->setCurrent(chip->provider() == provider);

    // Showing a value never writes it back: the widgets' own signals are held meanwhile.
    const bool hosted = provider == LLMProvider::anthropic || provider == LLMProvider::openai;
    // Exactly one of the two sections is visible. A provider added to the enum gets the endpoint
    // field unless it is also named in `hosted`.
    apiKeySection_->setVisible(hosted);
    endpointSection_->setVisible(!hosted);
    {
        // A keystroke comes back here through apiKeyChanged. setText() would move the cursor to
        // the end and drop the undo history, so it is called only when the text differs; an edit
        // in the middle of the key then keeps its place.
        const QSignalBlocker blockKey(apiKey_);
        if (apiKey_->text() != fromUtf8(settings_.apiKey()))
            apiKey_->setText(fromUtf8(settings_.apiKey()));
    }
    const std::optional<std::string>& reason = settings_.keyringUnavailableReason();
    keyringReason_->setText(reason ? fromUtf8(*reason) : QString());
    keyringReason_->setVisible(reason.has_value());
    {
        // The same guard as for the key: an endpoint being typed is left alone while the settings
        // agree with it.
        const QSignalBlocker blockEndpoint(endpoint_);
        if (endpoint_->text() != fromUtf8(settings_.endpoint()))
            endpoint_->setText(fromUtf8(settings_.endpoint()));
    }
    {
        const QSignalBlocker blockModel(model_);
        // The choices depend on the provider, so the list is rebuilt and the selection looked up
        // again by the model's stored string. findData() gives -1 for an unknown model.
        model_->clear();
        for (const std::string& each : models(provider))
            model_->addItem(fromUtf8(each), fromUtf8(each));
        // A model that is not listed leaves the picker without a selection.
        model_->setCurrentIndex(model_->findData(fromUtf8(settings_.model())));
    }
    {
        // Without the blocker, rounding would change the setting: 0.75 becomes 7.5, lround() makes
        // it 8, and the slider would write back 0.8. A value beyond the range is likewise only
        // clamped on the slider.
        const QSignalBlocker blockSlider(temperature_);
        temperature_->setValue(static_cast<int>(std::lround(settings_.temperature() * 10)));
    }
    // Formats the stored temperature, not the slider's rounded position.
    temperatureLabel_->setText(localizedFormat(localizedString("agent.settings.temperature"), settings_.temperature()));
}
