/*
 * Builds a fixed-size dark settings dialog and keeps its controls in step with a shared settings
 * store and the application state. The constructor builds the panes through makeSwitchPane and
 * makeCapturePane, and addTab pairs each with a tab button whose id is the pane's index. Data runs
 * in a loop: a user's click writes to the store or the state, and their change signals drive the
 * show functions that refresh the controls. Those functions use pointers set in makeCapturePane,
 * so that pane must exist before the constructor's final connections are made.
 */
#include "UI/Preferences/PreferencesView.h"

#include "App/AppState.h"
#include "App/RevealInFileManager.h"
#include "App/AutomationServer.h"
#include "App/UserPreferences.h"
#include "Platform/Settings/UserSettings.h"
#include "UI/Design/Brand.h"
#include "UI/Design/DarkAppearance.h"
#include "UI/Design/SystemFont.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/SegmentedControl.h"
#include "UI/Controls/SymbolTabButton.h"
#include "UI/Controls/ToggleSwitch.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// Matched to PreferencesView::frameRates by position: the label at index 1 names the rate at index
// 1. The assertion below compares only the lengths, so a reordering on one side must be repeated
// on the other.
constexpr const char* frameRateLabels[] = {"prefs.capture.fps30", "prefs.capture.fps60", "prefs.capture.fps120"};
static_assert(std::size(frameRateLabels) == std::size(PreferencesView::frameRates));

QString qKey(const char* key)
{
    return QString::fromUtf8(key);
}

// The tabs over the panes: a symbol of 18 over a caption title, 84 wide.
SymbolTabButton::Style preferencesTabStyle()
{
    return {84, 18, 8, 4, 8, 0.55, systemFont(TextRole::caption, FontDesign::standard, QFont::Medium)};
}

// A row's label on the dark surface.
QLabel* rowLabel(const QString& text, QWidget* parent)
{
    return textLabel(text, systemFont(TextRole::callout), whiteAt(0.85), parent);
}

// A quiet button of the dark sheets.
QPushButton* sheetButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(systemFont(TextRole::callout, FontDesign::standard, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255, 255, 255, 20); color: rgba(255, 255, 255, 217);"
                                         " border: none; border-radius: 6px; padding: 4px 12px; }"
                                         " QPushButton:hover { background: rgba(255, 255, 255, 36); }"
                                         " QPushButton:pressed { background: rgba(255, 255, 255, 46); }"));
    return button;
}

// The layout is installed on the pane, which then owns it. With a window 560 wide, the side
// margins of 28 leave 504 for a row.
QVBoxLayout* paneColumn(QWidget* pane)
{
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(28, 22, 28, 22);
    column->setSpacing(16);
    return column;
}

} // namespace

// The returned function keeps the bare parent pointer and builds a new dialog on each call, so it
// must not be called after the parent is gone.
PreferencesView::FolderChooser PreferencesView::directoryDialog(QWidget* parent)
{
    return [parent](const std::filesystem::path& start, const QString& prompt) -> std::optional<std::filesystem::path> {
        QFileDialog dialog(parent, prompt, QString::fromStdString(start.string()));
        dialog.setObjectName(QStringLiteral("recordingsFolderDialog"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, localizedText("prefs.view.choose"));
        // exec() runs its own event loop, so the caller waits here while other events, including
        // settings changes, are still handled.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty() || chosen.front().isEmpty())
            return std::nullopt;
        return std::filesystem::path(chosen.front().toStdString());
    };
}

// The chooser needs this window as its parent, so the other constructor first runs with an empty
// function and the real one is put in afterwards. Nothing in that constructor may call
// chooseFolder_, since calling an empty std::function throws.
PreferencesView::PreferencesView(AppState& state, QWidget* parent)
    : PreferencesView(state, FolderChooser{}, parent)
{
    chooseFolder_ = directoryDialog(this);
}

// The settings pointer in the environment is dereferenced at once and must not be null. Both the
// state and the settings are held by reference, so they have to outlive the window.
PreferencesView::PreferencesView(AppState& state, FolderChooser chooseFolder, QWidget* parent)
    : QDialog(parent)
    , state_(state)
    , defaults_(*state.environment().defaults)
    , chooseFolder_(std::move(chooseFolder))
    , tabs_(new QButtonGroup(this))
    , panes_(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("PreferencesView"));
    setWindowTitle(localizedText("prefs.view.preferences"));
    setPalette(darkPalette());
    // Read back after the dark palette is set, so that only the Window colour is replaced and the
    // other dark roles stay.
    QPalette ground = palette();
    ground.setColor(QPalette::Window, Brand::surface());
    setPalette(ground);
    setAutoFillBackground(true);
    setFixedSize(tabWidth, tabHeight);

    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(16, 12, 16, 10);
    tabRow->setSpacing(6);
    // This stretch and the one added after the buttons share the spare width, which centres the
    // tabs.
    tabRow->addStretch();
    tabs_->setExclusive(true);
    // idClicked comes from clicks, not from setChecked, so setCurrentTab can check the button
    // without calling itself again.
    connect(tabs_, &QButtonGroup::idClicked, this, &PreferencesView::setCurrentTab);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(tabRow);
    column->addWidget(hairlineDivider(this));
    // The panes take whatever height the other rows leave. As the window's size is fixed, a
    // visible port notice makes the panes shorter instead of the window taller.
    column->addWidget(panes_, 1);
    column->addWidget(makePortTakenNotice());

    // The order of this list matters to the insertion below: launch at login is item 0 and the
    // panel switch item 1, so the notice goes in at 2 and moves sound effects to 3. The cast there
    // relies on makeSwitchPane using a QVBoxLayout.
    QWidget* general = makeSwitchPane("GeneralPreferencesPane",
                                      {{UserPreferences::launchAtLoginKey, "prefs.general.launchAtLogin", false},
                                       {UserPreferences::showInPanelKey, "prefs.general.showInPanel", true},
                                       {UserPreferences::soundEffectsKey, "prefs.general.soundEffects", true}});
    // Under its switch: the panel icon needs a tray the desktop may not have.
    static_cast<QVBoxLayout*>(general->layout())->insertWidget(2, makeNoTrayNotice(general));
    addTab("prefs.tab.general", "gear", general);
    addTab("prefs.tab.capture", "video", makeCapturePane());
    addTab("prefs.tab.effects", "wand.and.stars",
           makeSwitchPane("EffectsPreferencesPane",
                          {{UserPreferences::autoZoomDefaultKey, "prefs.effects.autoZoomDefault", true},
                           {UserPreferences::clickRipplesDefaultKey, "prefs.effects.clickRipplesDefault", true}}));
    addTab("prefs.tab.ecosystem", "network",
           makeSwitchPane("EcosystemPreferencesPane",
                          {{UserPreferences::carrowenCaptionsKey, "prefs.ecosystem.carrowenCaptions", true}}));
    // The buttons were made without a parent and the group does not own them; adding them to this
    // row gives them to the window.
    for (QAbstractButton* tab : tabs_->buttons())
        tabRow->addWidget(tab);
    tabRow->addStretch();
    // Has to follow the addTab calls, because setCurrentTab ignores an index that has no pane yet.
    setCurrentTab(0);

    // Only the frame rate is handled here, as each switch listens for its own key in makeSwitch.
    connect(&defaults_, &UserSettings::valueChanged, this, [this](const QString& key) {
        if (key == qKey(frameRateKey))
            showFrameRate();
    });
    connect(&state_, &AppState::recordingsRootDirectoryChanged, this, &PreferencesView::showRecordingsFolder);
}

QWidget* PreferencesView::makeNoTrayNotice(QWidget* pane)
{
    auto* notice = textLabel(localizedText("prefs.general.showInPanel.noTray"), systemFont(TextRole::caption),
                             whiteAt(0.5), pane);
    notice->setObjectName(QStringLiteral("noTrayNotice"));
    notice->setWordWrap(true);
    // The tray is looked up once, while the pane is built; one that appears later does not change
    // the notice until the window is made again.
    notice->setVisible(!QSystemTrayIcon::isSystemTrayAvailable());
    return notice;
}

QWidget* PreferencesView::makePortTakenNotice()
{
    auto* notice = new QLabel(this);
    notice->setObjectName(QStringLiteral("apiPortTakenNotice"));
    notice->setWordWrap(true);
    notice->setContentsMargins(20, 6, 20, 12);
    notice->setFont(systemFont(TextRole::callout));
    // Shared by both paths below: a port already found taken when the window is built, and one
    // reported while it is open.
    const auto show = [notice](quint16 port) {
        notice->setText(localizedText("prefs.api.portTaken",
                                      "The local automation API is off: port %1 is already in use, by another "
                                      "user's Velnor Screen or by this one running twice.")
                            .arg(port));
        notice->show();
    };
    // An explicit hide keeps the label hidden when the dialog itself is shown. It comes before the
    // server check, which may show the label again.
    notice->hide();
    if (AutomationServer* server = state_.apiServer()) {
        if (server->isPortTaken())
            show(server->requestedPort());
        // With the notice as context, the connection ends when the label is destroyed, so the
        // captured pointer is not used after that.
        connect(server, &AutomationServer::portTaken, notice, show);
    }
    return notice;
}

// Takes a pane without a parent and hands it to the stack. The pane must already have its object
// name, from which the button's is made: "GeneralPreferencesPane" gives
// "GeneralPreferencesPaneTab".
void PreferencesView::addTab(const char* title, std::string_view symbol, QWidget* pane)
{
    auto* tab = new SymbolTabButton(std::string(symbol), localizedText(title), preferencesTabStyle());
    tab->setObjectName(pane->objectName() + QStringLiteral("Tab"));
    // The count is read before the pane is added, so it is the index the pane is about to get: the
    // first tab has id 0, the second 1. Swapping these two lines would shift every id by one.
    tabs_->addButton(tab, panes_->count());
    panes_->addWidget(pane);
}

int PreferencesView::tabCount() const { return panes_->count(); }

QAbstractButton* PreferencesView::tabButton(int index) const { return tabs_->button(index); }

int PreferencesView::currentTab() const { return panes_->currentIndex(); }

// Serves both clicks and calls from code. An index outside the panes is ignored, which also keeps
// the button lookup from giving null; checking the button unchecks the previous one, as the group
// is exclusive.
void PreferencesView::setCurrentTab(int index)
{
    if (index < 0 || index >= tabCount())
        return;
    panes_->setCurrentIndex(index);
    tabButton(index)->setChecked(true);
}

QWidget* PreferencesView::pane(int index) const { return panes_->widget(index); }

ToggleSwitch* PreferencesView::makeSwitch(const Switch& setting, QWidget* parent)
{
    auto* toggle = new ToggleSwitch(localizedText(setting.label), parent);
    toggle->setObjectName(qKey(setting.key));
    // Key and default are copied for the lambdas, which outlive the temporary Switch passed in.
    const QString key = qKey(setting.key);
    const bool fallback = setting.defaultValue;
    // An absent value falls back without being stored: launch at login shows off and sound effects
    // show on until the user clicks. setChecked does not emit clicked, so this cannot reach the
    // write below.
    const auto show = [this, toggle, key, fallback] { toggle->setChecked(defaults_.boolValue(key).value_or(fallback)); };
    show();
    // Only the user's change writes; showing a value never does.
    connect(toggle, &QAbstractButton::clicked, this, [this, key](bool on) { defaults_.setValue(key, on); });
    // Follows writes from elsewhere. If the switch's own write comes back here, it sets the state
    // already shown.
    connect(&defaults_, &UserSettings::valueChanged, toggle, [show, key](const QString& changed) {
        if (changed == key)
            show();
    });
    return toggle;
}

QWidget* PreferencesView::makeSwitchPane(const char* name, std::initializer_list<Switch> switches)
{
    auto* pane = new QWidget;
    pane->setObjectName(qKey(name));
    QVBoxLayout* column = paneColumn(pane);
    for (const Switch& setting : switches)
        column->addWidget(makeSwitch(setting, pane));
    // Takes the spare height, so the switches stay together at the top.
    column->addStretch();
    return pane;
}

QWidget* PreferencesView::makeCapturePane()
{
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("CapturePreferencesPane"));
    QVBoxLayout* column = paneColumn(pane);

    QStringList rateLabels;
    for (const char* label : frameRateLabels)
        rateLabels << localizedText(label);
    frameRate_ = new SegmentedControl(rateLabels, pane);
    frameRate_->setObjectName(qKey(frameRateKey));
    frameRate_->setAccessibleName(localizedText("prefs.capture.frameRate"));
    frameRate_->setFixedWidth(220);
    // Needs frameRate_ to be set and its segments to be filled in, since it selects by index.
    showFrameRate();
    // The segments were added in the order of frameRates, so the clicked index picks the rate
    // directly: segment 2 writes frameRates[2].
    connect(frameRate_, &SegmentedControl::segmentClicked, this,
            [this](int index) { defaults_.setValue(qKey(frameRateKey), frameRates[index]); });
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(rowLabel(localizedText("prefs.capture.frameRate"), pane));
    rateRow->addStretch();
    rateRow->addWidget(frameRate_);
    column->addLayout(rateRow);
    column->addWidget(makeSwitch({UserPreferences::includeSystemAudioKey, "prefs.capture.systemAudioDefault", true}, pane));
    column->addWidget(makeSwitch({UserPreferences::includeMicrophoneKey, "prefs.capture.microphoneDefault", true}, pane));

    column->addSpacing(4);
    column->addWidget(rowLabel(localizedText("prefs.capture.recordingsFolder", "Recordings folder"), pane));
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    // Eliding in the middle keeps both the start of the path and the folder's own name readable;
    // the tooltip holds the full text.
    folderPath_ = new ElidedLabel(1, Qt::ElideMiddle, pane);
    folderPath_->setObjectName(QStringLiteral("recordingsFolderPath"));
    folderPath_->setFont(systemFont(TextRole::callout));
    folderPath_->setColor(whiteAt(0.5));
    folderRow->addWidget(folderPath_, 1);
    folderRow->addSpacing(4);
    QPushButton* reveal = sheetButton(localizedText("prefs.capture.recordingsFolder.reveal", "Reveal"), "recordingsFolderReveal", pane);
    // The folder is read at the click, so the button opens the current one even after it has been
    // changed.
    connect(reveal, &QPushButton::clicked, this, [this] { revealInFileManager(state_.recordingsRootDirectory()); });
    folderRow->addWidget(reveal);
    QPushButton* change = sheetButton(localizedText("prefs.capture.recordingsFolder.change", "Change…"), "recordingsFolderChange", pane);
    connect(change, &QPushButton::clicked, this, &PreferencesView::chooseRecordingsFolder);
    folderRow->addWidget(change);
    column->addLayout(folderRow);
    column->addStretch();
    showRecordingsFolder();
    return pane;
}

// A stored rate that is not one of the choices marks none; it stays stored until a pick.
void PreferencesView::showFrameRate()
{
    const qint64 stored = defaults_.integerValue(qKey(frameRateKey)).value_or(defaultFrameRate);
    const auto* found = std::find(std::begin(frameRates), std::end(frameRates), stored);
    // The pointer distance is the segment's index: a match on the second rate gives 1. No match
    // gives -1, which selects nothing.
    frameRate_->setCurrentIndex(found == std::end(frameRates) ? -1 : static_cast<int>(found - std::begin(frameRates)));
}

void PreferencesView::showRecordingsFolder()
{
    const QString path = QString::fromStdString(state_.recordingsRootDirectory().string());
    folderPath_->setText(path);
    folderPath_->setToolTip(path);
}

// The path label is not updated here; it follows through recordingsRootDirectoryChanged, as it
// does for a change made elsewhere.
void PreferencesView::chooseRecordingsFolder()
{
    const std::optional<std::filesystem::path> chosen =
        chooseFolder_(state_.recordingsRootDirectory(),
                      localizedText("prefs.capture.recordingsFolder.prompt", "Choose where new recordings are saved"));
    // Cancelling leaves the current folder as it is and creates nothing on disk.
    if (!chosen || chosen->empty())
        return;
    // Creates missing parent folders too and succeeds when the folder already exists. The result
    // is not checked, so the folder is set either way.
    QDir().mkpath(QString::fromStdString(chosen->string()));
    state_.setRecordingsRootDirectory(*chosen);
}
