/*
 * Builds a settings dialog from a standard tab widget, check boxes and a combo box, and ties them
 * to a shared defaults store and the application state. User changes are written straight to the
 * store or the state, and their signals call the show functions, which load the value back into
 * the control. Check boxes report changes made by code as well, so loading blocks their signals to
 * keep a refresh from becoming a write. The capture pane sets the pointers that the show functions
 * use and must be built before the constructor's final connections.
 */
#include "UI/PreferencesView.h"

#include "App/AppState.h"
#include "App/RevealInFileManager.h"
#include "Network/LocalAPIServer.h"
#include "Platform/Defaults/UserDefaults.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/ElidedLabel.h"
#include "UI/LocalizedText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

namespace {

// Keeps the number to be stored together with the key of its label, so the rows can be reordered
// without changing what a pick writes.
struct FrameRateChoice {
    int value;
    const char* label;
};
constexpr std::array<FrameRateChoice, 3> frameRates{{
    {30, "prefs.capture.fps30"},
    {60, "prefs.capture.fps60"},
    {120, "prefs.capture.fps120"},
}};

// Colour and pixel ratio are taken from the widget at the time of the call, so the icon is a fixed
// picture that does not follow a later palette or screen change.
QIcon tabIcon(std::string_view symbol, const QWidget& widget)
{
    return QIcon(Symbols::pixmap(symbol, 16, widget.palette().color(QPalette::WindowText), widget.devicePixelRatioF()));
}

QString qKey(const char* key)
{
    return QString::fromUtf8(key);
}

} // namespace

// The parent pointer is captured as it is and used on each call, so the function must not outlive
// that widget.
PreferencesView::FolderChooser PreferencesView::directoryDialog(QWidget* parent)
{
    return [parent](const std::filesystem::path& start, const QString& prompt) -> std::optional<std::filesystem::path> {
        QFileDialog dialog(parent, prompt, QString::fromStdString(start.string()));
        dialog.setObjectName(QStringLiteral("recordingsFolderDialog"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, localizedText("Choose"));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // An accepted dialog with no usable selection is treated like a cancelled one, so a caller
        // gets either a non-empty path or none.
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty() || chosen.front().isEmpty())
            return std::nullopt;
        return std::filesystem::path(chosen.front().toStdString());
    };
}

PreferencesView::PreferencesView(AppState& state, QWidget* parent)
    : PreferencesView(state, FolderChooser{}, parent)
{
    // Set only now because the dialog's parent is this window. Until then chooseFolder_ is empty,
    // and the constructor above only connects the button that leads to it.
    chooseFolder_ = directoryDialog(this);
}

// The environment must hold a defaults object, as its pointer is dereferenced here. The window
// keeps references to it and to the state, so both must live longer.
PreferencesView::PreferencesView(AppState& state, FolderChooser chooseFolder, QWidget* parent)
    : QDialog(parent), state_(state), defaults_(*state.environment().defaults), chooseFolder_(std::move(chooseFolder))
{
    setObjectName(QStringLiteral("PreferencesView"));
    setWindowTitle(localizedText("Preferences"));

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("preferencesTabs"));
    // The fixed size is that of the tab widget, not of the window, which leaves room for the
    // notice to be added below.
    tabs->setFixedSize(tabWidth, tabHeight);
    tabs->addTab(makeSwitchPane("GeneralPreferencesPane",
                                {{"velnor.screen.launchAtLogin", "prefs.general.launchAtLogin", false},
                                 {"velnor.screen.showInMenuBar", "prefs.general.showInMenuBar", true},
                                 {"velnor.screen.soundEffectsEnabled", "prefs.general.soundEffects", true}}),
                 tabIcon("gear", *this), localizedText("prefs.tab.general"));
    tabs->addTab(makeCapturePane(), tabIcon("video", *this), localizedText("prefs.tab.capture"));
    tabs->addTab(makeSwitchPane("EffectsPreferencesPane",
                                {{"velnor.screen.autoZoomDefault", "prefs.effects.autoZoomDefault", true},
                                 {"velnor.screen.clickRipplesDefault", "prefs.effects.clickRipplesDefault", true}}),
                 tabIcon("wand.and.stars", *this), localizedText("prefs.tab.effects"));
    tabs->addTab(makeSwitchPane("EcosystemPreferencesPane",
                                {{"velnor.screen.struvianEnabled", "prefs.ecosystem.struvian", false},
                                 {"velnor.screen.carrowenCaptions", "prefs.ecosystem.carrowenCaptions", true},
                                 {"velnor.screen.uploadToVelnorOnline", "prefs.ecosystem.uploadDefault", false}}),
                 tabIcon("network", *this), localizedText("prefs.tab.ecosystem"));

    auto* column = new QVBoxLayout(this);
    column->addWidget(tabs);
    column->addWidget(makePortTakenNotice());
    // Holds the dialog at its layout's size hint. A hidden notice takes no space, and when it is
    // shown the window grows by its height while the tabs keep their size.
    column->setSizeConstraint(QLayout::SetFixedSize);

    // Connected after the panes are built, since showFrameRate uses the combo box made in
    // makeCapturePane.
    connect(&defaults_, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == qKey(frameRateKey))
            showFrameRate();
    });
    connect(&state_, &AppState::recordingsRootDirectoryChanged, this, &PreferencesView::showRecordingsFolder);
}

QWidget* PreferencesView::makePortTakenNotice()
{
    auto* notice = new QLabel(this);
    notice->setObjectName(QStringLiteral("apiPortTakenNotice"));
    notice->setWordWrap(true);
    // The fixed width makes long text wrap to more lines under the tabs instead of widening the
    // window.
    notice->setFixedWidth(tabWidth);
    notice->setFont(systemFont(TextRole::callout));
    const auto show = [notice](quint16 port) {
        notice->setText(localizedText("prefs.api.portTaken",
                                      "The local automation API is off: port %1 is already in use, by another "
                                      "user's Velnor Screen or by this one running twice.")
                            .arg(port));
        notice->show();
    };
    // Hidden explicitly, so that showing the dialog does not bring the label up with it. With no
    // server it stays that way.
    notice->hide();
    if (LocalAPIServer* server = state_.apiServer()) {
        // A port found taken before this window existed will not be signalled to it again, so that
        // state is asked for first; the connection covers a later report.
        if (server->isPortTaken())
            show(state_.environment().apiServer.port);
        connect(server, &LocalAPIServer::portTaken, notice, show);
    }
    return notice;
}

QCheckBox* PreferencesView::makeSwitch(const Switch& setting, QWidget* parent)
{
    auto* box = new QCheckBox(localizedText(setting.label), parent);
    box->setObjectName(qKey(setting.key));
    // The lambdas keep copies, because the Switch they come from is a temporary that is gone once
    // the pane is built.
    const QString key = qKey(setting.key);
    const bool fallback = setting.defaultValue;
    const auto show = [this, box, key, fallback] {
        // setChecked emits toggled when the state changes, and toggled is what writes. Without the
        // blocker, a refresh that falls back to the default would store that default as if the
        // user had picked it.
        const QSignalBlocker quiet(box);
        box->setChecked(defaults_.boolValue(key).value_or(fallback));
    };
    show();
    // Only the user's change writes; showing a value never does.
    connect(box, &QCheckBox::toggled, this, [this, key](bool on) { defaults_.setValue(key, on); });
    // The box is the context object, so the connection goes when the box does and the captured
    // pointer stays valid while it is used.
    connect(&defaults_, &UserDefaults::valueChanged, box, [show, key](const QString& changed) {
        if (changed == key)
            show();
    });
    return box;
}

QWidget* PreferencesView::makeSwitchPane(const char* name, std::initializer_list<Switch> switches)
{
    // Made without a parent; the tab widget takes ownership when the pane is added to it.
    auto* pane = new QWidget;
    pane->setObjectName(qKey(name));
    auto* form = new QFormLayout(pane);
    for (const Switch& setting : switches)
        form->addRow(makeSwitch(setting, pane));
    return pane;
}

QWidget* PreferencesView::makeCapturePane()
{
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("CapturePreferencesPane"));
    auto* form = new QFormLayout(pane);

    frameRate_ = new QComboBox(pane);
    frameRate_->setObjectName(qKey(frameRateKey));
    // Each row carries its rate as item data, which is used both to write a pick and to find the
    // stored rate again.
    for (const FrameRateChoice& choice : frameRates)
        frameRate_->addItem(localizedText(choice.label), choice.value);
    showFrameRate();
    // activated is emitted for a user's choice only, not when showFrameRate sets the index.
    // Choosing the third row writes 120, read from the row's data.
    connect(frameRate_, &QComboBox::activated, this, [this](int index) {
        defaults_.setValue(qKey(frameRateKey), frameRate_->itemData(index).toInt());
    });
    form->addRow(localizedText("prefs.capture.frameRate"), frameRate_);
    form->addRow(makeSwitch({"velnor.screen.includeSystemAudio", "prefs.capture.systemAudioDefault", true}, pane));
    form->addRow(makeSwitch({"velnor.screen.includeMicrophone", "prefs.capture.microphoneDefault", true}, pane));

    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    // The middle of a long path is cut first, which leaves its start and the last folder's name
    // visible.
    folderPath_ = new ElidedLabel(1, Qt::ElideMiddle, pane);
    folderPath_->setObjectName(QStringLiteral("recordingsFolderPath"));
    folderPath_->setFont(systemFont(TextRole::callout));
    folderPath_->setColour(pane->palette().color(QPalette::PlaceholderText));
    folderRow->addWidget(folderPath_, 1);
    folderRow->addSpacing(4);
    auto* reveal = new QPushButton(localizedText("prefs.capture.recordingsFolder.reveal", "Reveal"), pane);
    reveal->setObjectName(QStringLiteral("recordingsFolderReveal"));
    // Asks the state for the folder on each click, so a folder changed meanwhile is the one
    // revealed.
    connect(reveal, &QPushButton::clicked, this, [this] { revealInFileManager(state_.recordingsRootDirectory()); });
    folderRow->addWidget(reveal);
    auto* change = new QPushButton(localizedText("prefs.capture.recordingsFolder.change", "Change…"), pane);
    change->setObjectName(QStringLiteral("recordingsFolderChange"));
    connect(change, &QPushButton::clicked, this, &PreferencesView::chooseRecordingsFolder);
    folderRow->addWidget(change);
    form->addRow(localizedText("prefs.capture.recordingsFolder", "Recordings folder"), folderRow);
    // Fills the label for the first time; later changes arrive through the connection made in the
    // constructor.
    showRecordingsFolder();
    return pane;
}

// A stored rate that is not one of the choices marks none; it stays stored until a pick.
void PreferencesView::showFrameRate()
{
    const qint64 stored = defaults_.integerValue(qKey(frameRateKey)).value_or(defaultFrameRate);
    const QSignalBlocker quiet(frameRate_);
    // With nothing stored the default of 60 is looked up and row 1 is selected. A stored 24 is not
    // found, and the -1 from findData clears the selection.
    frameRate_->setCurrentIndex(frameRate_->findData(static_cast<int>(stored)));
}

void PreferencesView::showRecordingsFolder()
{
    const QString path = QString::fromStdString(state_.recordingsRootDirectory().string());
    folderPath_->setText(path);
    folderPath_->setToolTip(path);
}

// Runs the chooser, makes the folder and then tells the state, whose change signal refreshes the
// path label.
void PreferencesView::chooseRecordingsFolder()
{
    const std::optional<std::filesystem::path> chosen =
        chooseFolder_(state_.recordingsRootDirectory(),
                      localizedText("prefs.capture.recordingsFolder.prompt", "Choose where new recordings are saved"));
    // Returning here keeps the present folder when the user cancels, and an empty path from a
    // chooser passed in is handled the same way.
    if (!chosen || chosen->empty())
        return;
    // The folder is made before the state announces it, so listeners normally find it in place.
    // Missing parents are created too, and an existing folder is left as it is.
    QDir().mkpath(QString::fromStdString(chosen->string()));
    state_.setRecordingsRootDirectory(*chosen);
}
