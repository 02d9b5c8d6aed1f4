/*
 * Shows and edits the connection, cursor switching, timing and ignored displays of the live state
 * in a dialog. The constructor builds the controls section by section and then calls load(), which
 * copies the state into them. The two switches and the two steppers write to the state as they
 * change. The connection fields, sceneMappings_ and ignoredDisplays_ are working copies that reach
 * it only through save() and applySettings(). Mapping rows are rebuilt from sceneMappings_
 * whenever one is added or removed.
 */
#include "UI/Live/LiveSettingsView.h"

#include "Live/LiveCursorAutoSwitch.h"
#include "Live/LiveState.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Live/LiveStyle.h"
#include "UI/Live/PortText.h"
#include "UI/Controls/RoundedPanel.h"
#include "UI/Controls/Stepper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

// Checkbox and button titles treat "&" as a mnemonic mark; names from the desktop do not.
QString verbatimTitle(const std::string& name) { return QString::fromStdString(name).replace(QLatin1Char('&'), QStringLiteral("&&")); }

// Builds a combo box with a None item ahead of the names. Each name is also stored as its item's
// data, so handlers read the data and do not depend on the translated None label.
QComboBox* picker(const QString& title, const std::vector<std::string>& names, const std::string& chosen, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setAccessibleName(title);
    box->addItem(localizedText("live.settings.none"), QString());
    for (const std::string& name : names)
        box->addItem(QString::fromStdString(name), QString::fromStdString(name));
    // A stored name that is not offered now stays chosen, shown as no item.
    box->setCurrentIndex(box->findData(QString::fromStdString(chosen)));
    // The width comes from the minimum length of 10 characters set below, so a long display or
    // scene name does not stretch the row.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(10);
    return box;
}

} // namespace

LiveSettingsView::LiveSettingsView(LiveState& state, QWidget* parent) : QDialog(parent), state_(state)
{
    setWindowTitle(localizedText("live.settings.liveSettings"));
    setMinimumSize(minimumSheetWidth, minimumSheetHeight);
    // Read once, when the dialog is built: the mapping menus and the ignored switches both use
    // this list, and a display connected later is not in it.
    for (const DisplayArea& display : state_.cursorTracker().displays())
        displayNames_.push_back(display.name);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* title = textLabel(localizedText("live.settings.liveSettings"), systemFont(TextRole::headline), Qt::white, this);
    title->setAlignment(Qt::AlignCenter);
    title->setContentsMargins(0, 14, 0, 6);
    outer->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 8, 20, 16);
    column->setSpacing(6);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    const QColor secondary = palette().color(QPalette::PlaceholderText);
    // A section: its plain header above a grouped panel; the panel's column is returned.
    const auto section = [&](std::string_view key) {
        if (column->count() > 0)
            column->addSpacing(10);
        column->addWidget(textLabel(localizedText(key), systemFont(TextRole::subheadline, FontDesign::standard, QFont::DemiBold),
                                     secondary, form));
        auto* panel = new RoundedPanel({whiteAt(0.04), whiteAt(0.08), 1, 8}, form);
        auto* rows = new QVBoxLayout(panel);
        rows->setContentsMargins(12, 10, 12, 10);
        rows->setSpacing(8);
        column->addWidget(panel);
        return rows;
    };

    // OBS Connection
    {
        QVBoxLayout* rows = section("live.settings.section.obsConnection");
        auto* fields = new QFormLayout;
        fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        host_ = new QLineEdit(this);
        port_ = new QLineEdit(this);
        password_ = new QLineEdit(this);
        password_->setEchoMode(QLineEdit::Password);
        host_->setObjectName(QStringLiteral("host"));
        port_->setObjectName(QStringLiteral("port"));
        password_->setObjectName(QStringLiteral("password"));
        fields->addRow(localizedText("live.settings.host"), host_);
        fields->addRow(localizedText("live.settings.port"), port_);
        fields->addRow(localizedText("live.settings.password"), password_);
        rows->addLayout(fields);
        authRequired_ = new QCheckBox(localizedText("live.settings.authRequired"), this);
        rows->addWidget(authRequired_);
        // Only host and port decide whether saving is allowed, so the password is not watched.
        connect(host_, &QLineEdit::textChanged, this, &LiveSettingsView::refreshSaveButton);
        connect(port_, &QLineEdit::textChanged, this, &LiveSettingsView::refreshSaveButton);
    }

    // Cursor Auto-Switch
    {
        QVBoxLayout* rows = section("live.settings.section.cursorAutoSwitch");
        enabled_ = new QCheckBox(localizedText("live.settings.enabled"), this);
        locked_ = new QCheckBox(localizedText("live.settings.lockedF12"), this);
        rows->addWidget(enabled_);
        rows->addWidget(locked_);
        // Both switches act at once, without waiting for Save, and closing the dialog with Cancel
        // does not take them back. The two steppers further down work the same way.
        connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { state_.cursorTracker().setIsEnabled(on); });
        connect(locked_, &QCheckBox::toggled, this, [this](bool on) { state_.setIsLocked(on); });
        // A layout of its own lets buildMappingRows() empty it without touching the switches above
        // or the add button below.
        mappingRows_ = new QVBoxLayout;
        mappingRows_->setSpacing(6);
        rows->addLayout(mappingRows_);
        auto* add = new QPushButton(localizedText("live.settings.addMapping"), this);
        add->setObjectName(QStringLiteral("addMapping"));
        add->setIcon(QIcon(Symbols::pixmap("plus.circle.fill", 14, palette().color(QPalette::Link), devicePixelRatioF())));
        add->setFlat(true);
        add->setAutoDefault(false);
        connect(add, &QPushButton::clicked, this, &LiveSettingsView::addMapping);
        rows->addWidget(add, 0, Qt::AlignLeft);
    }

    // Switch Timing
    {
        QVBoxLayout* rows = section("live.settings.section.switchTiming");
        debounce_ = new Stepper(100, 1000, 50, "live.settings.debounce", this);
        throttle_ = new Stepper(500, 3000, 100, "live.settings.throttle", this);
        debounce_->setObjectName(QStringLiteral("debounce"));
        throttle_->setObjectName(QStringLiteral("throttle"));
        rows->addWidget(debounce_, 0, Qt::AlignLeft);
        rows->addWidget(throttle_, 0, Qt::AlignLeft);
        connect(debounce_, &QSpinBox::valueChanged, this, [this](int value) { state_.cursorTracker().setDebounceMs(value); });
        connect(throttle_, &QSpinBox::valueChanged, this, [this](int value) { state_.cursorTracker().setThrottleMs(value); });
    }

    // Ignored Displays
    {
        QVBoxLayout* rows = section("live.settings.section.ignoredDisplays");
        QLabel* note = textLabel(localizedText("live.settings.cursorTheseDisplaysWon"),
                                  systemFont(TextRole::caption), secondary, this);
        note->setWordWrap(true);
        rows->addWidget(note);
        for (const std::string& name : displayNames_) {
            auto* toggle = new QCheckBox(verbatimTitle(name), this);
            // The handler captures the plain name, not the title, in which an ampersand is
            // doubled.
            connect(toggle, &QCheckBox::toggled, this, [this, name](bool on) { setIgnored(name, on); });
            rows->addWidget(toggle);
            // Added in the order of displayNames_, so an index means the same display in both
            // lists; showIgnoredDisplays() relies on it.
            ignoredSwitches_.push_back(toggle);
        }
    }

    // Permission
    {
        QVBoxLayout* rows = section("live.settings.section.permission");
        QLabel* note = textLabel(
            localizedText("live.settings.f12CursorTrackingRead"),
            systemFont(TextRole::caption), secondary, this);
        note->setWordWrap(true);
        rows->addWidget(note);
    }
    column->addStretch(1);

    auto* bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(12, 12, 12, 12);
    buttons->setSpacing(12);
    auto* cancel = new QPushButton(localizedText("live.settings.cancel"), bar);
    save_ = new QPushButton(localizedText("live.settings.save"), bar);
    cancel->setObjectName(QStringLiteral("cancel"));
    save_->setObjectName(QStringLiteral("save"));
    for (QPushButton* button : {cancel, save_}) {
        // No key presses these: Return in a field must not save half-typed settings.
        button->setAutoDefault(false);
        buttons->addWidget(button, 1);
    }
    outer->addWidget(bar);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &LiveSettingsView::save);

    // Must come last: load() fills widgets from several sections, and its setText() calls run
    // refreshSaveButton(), which uses save_.
    load();
}

void LiveSettingsView::load()
{
    const ObsConfig& config = state_.config();
    const LiveCursorAutoSwitch& switcher = state_.cursorTracker();
    host_->setText(QString::fromStdString(config.host));
    port_->setText(QString::number(config.port));
    password_->setText(QString::fromStdString(config.password));
    authRequired_->setChecked(config.authRequired);
    // The two switches start off; setting them from the switcher writes the value back, as
    // any change of a switch does.
    enabled_->setChecked(switcher.isEnabled());
    locked_->setChecked(switcher.isLocked());
    // Emptied first so that a second load() would not double the rows. Each mapping gets a new id,
    // by which removeMapping() tells rows apart.
    sceneMappings_.clear();
    // The switcher's table is ordered by display name (code points).
    for (const auto& [display, scene] : switcher.sceneMappings())
        sceneMappings_.push_back({QUuid::createUuid(), display, scene});
    // The copy may name displays that are not connected now; they have no switch here but go back
    // unchanged on save.
    ignoredDisplays_ = switcher.ignoredDisplayNames();
    static_cast<Stepper*>(debounce_)->showValue(switcher.debounceMs());
    static_cast<Stepper*>(throttle_)->showValue(switcher.throttleMs());
    buildMappingRows();
    showIgnoredDisplays();
    refreshSaveButton();
}

// A port that parsePort() rejects or an empty host blocks saving; a host of blanks counts as text.
bool LiveSettingsView::validate() const
{
    return parsePort(port_->text().toStdString()) && !host_->text().isEmpty();
}

void LiveSettingsView::refreshSaveButton() { save_->setEnabled(validate()); }

void LiveSettingsView::save()
{
    if (!validate())
        return;
    applySettings();
    accept();
}

void LiveSettingsView::applySettings()
{
    // Parsed again because the field holds text. Without a valid port the method returns before
    // anything is written.
    const std::optional<std::int64_t> port = parsePort(port_->text().toStdString());
    if (!port)
        return;
    // One field at a time, each its own change of the config.
    ObsConfig config = state_.config();
    config.host = host_->text().toStdString();
    state_.setConfig(config);
    // The local copy gathers the edits: this second call carries the new host as well as the new
    // port, while the password is still the old one.
    config.port = *port;
    state_.setConfig(config);
    config.password = password_->text().toStdString();
    state_.setConfig(config);
    config.authRequired = authRequired_->isChecked();
    state_.setConfig(config);

    LiveCursorAutoSwitch& switcher = state_.cursorTracker();
    const bool enabled = enabled_->isChecked();
    switcher.setIsEnabled(enabled);
    std::map<std::string, std::string> table;
    // A row still lacking its display or its scene is left out of the table but does not stop the
    // save.
    for (const NamedMapping& mapping : sceneMappings_)
        if (!mapping.display.empty() && !mapping.scene.empty())
            table[mapping.display] = mapping.scene;   // of two rows for a display, the later wins
    switcher.setSceneMappings(std::move(table));
    switcher.setIgnoredDisplayNames(ignoredDisplays_);
    // Follows the setters so that tracking starts with the new table and ignored names handed
    // over. With the switch on, each save calls startTracking(), even if it was on before.
    if (enabled)
        switcher.startTracking();
    else
        switcher.stopTracking();
}

// Discards all row widgets and makes one for each entry of sceneMappings_. The handlers hold
// positions, so a change in the number or order of entries must be followed by a call here; a
// choice in a menu only rewrites its entry and needs none.
void LiveSettingsView::buildMappingRows()
{
    // Later: the old rows' buttons may be in the middle of their click.
    while (QLayoutItem* item = mappingRows_->takeAt(0)) {
        // deleteLater() leaves the widget alive until control returns to the event loop, so it is
        // hidden now. takeAt() hands over the layout item, which has to be deleted apart from its
        // widget.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    std::vector<std::string> sceneNames;
    for (const LiveState::Scene& scene : state_.scenes())
        sceneNames.push_back(scene.name);
    for (std::size_t position = 0; position < sceneMappings_.size(); ++position) {
        const NamedMapping& mapping = sceneMappings_[position];
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("mappingRow"));
        auto* items = new QHBoxLayout(row);
        items->setContentsMargins(0, 0, 0, 0);
        items->setSpacing(8);
        // Everything in a row is a child of the row widget, so deleting that one widget removes
        // the menus, arrow and button with their handlers.
        QComboBox* display = picker(localizedText("live.settings.display"), displayNames_, mapping.display, row);
        QComboBox* scene = picker(localizedText("live.settings.scene"), sceneNames, mapping.scene, row);
        display->setObjectName(QStringLiteral("display"));
        scene->setObjectName(QStringLiteral("scene"));
        // Rows are keyed by position.
        connect(display, &QComboBox::activated, this, [this, display, position](int index) {
            // The data is the plain name, or an empty string for None, which makes applySettings()
            // skip the row until a display is chosen.
            sceneMappings_[position].display = display->itemData(index).toString().toStdString();
        });
        connect(scene, &QComboBox::activated, this, [this, scene, position](int index) {
            sceneMappings_[position].scene = scene->itemData(index).toString().toStdString();
        });
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("remove"));
        remove->setAutoRaise(true);
        remove->setIcon(QIcon(Symbols::pixmap("xmark.circle.fill", 14, palette().color(QPalette::PlaceholderText),
                                              devicePixelRatioF())));
        // With rows 0, 1 and 2, removing row 1 rebuilds the rest, and the former row 2 gets
        // handlers holding position 1.
        connect(remove, &QToolButton::clicked, this, [this, position] { removeMapping(position); });
        auto* arrow = textLabel(QStringLiteral("→"), font(), palette().color(QPalette::PlaceholderText), row);
        items->addWidget(display, 1);
        items->addWidget(arrow);
        items->addWidget(scene, 1);
        items->addWidget(remove);
        mappingRows_->addWidget(row);
        row->show();
    }
}

QList<QWidget*> LiveSettingsView::mappingRowWidgets() const
{
    QList<QWidget*> rows;
    // The layout holds nothing but row widgets, in the order of sceneMappings_, so each item
    // yields a widget.
    for (int index = 0; index < mappingRows_->count(); ++index)
        rows.append(mappingRows_->itemAt(index)->widget());
    return rows;
}

void LiveSettingsView::addMapping()
{
    // A new row starts from the first display and the first scene, or from empty names where there
    // are none. Pressing the button twice gives two rows for the same display, to be told apart by
    // the user's choices.
    const std::string display = displayNames_.empty() ? std::string() : displayNames_.front();
    const std::string scene = state_.scenes().empty() ? std::string() : state_.scenes().front().name;
    sceneMappings_.push_back({QUuid::createUuid(), display, scene});
    buildMappingRows();
}

void LiveSettingsView::removeMapping(std::size_t position)
{
    if (position >= sceneMappings_.size())
        return;
    // Taken as a copy, because erasing shifts the entries and a reference would then name another
    // one. The id singles out this row even when another has the same display and scene.
    const QUuid id = sceneMappings_[position].id;
    std::erase_if(sceneMappings_, [&](const NamedMapping& mapping) { return mapping.id == id; });
    buildMappingRows();
}

void LiveSettingsView::setIgnored(const std::string& display, bool ignored)
{
    const bool listed = std::find(ignoredDisplays_.begin(), ignoredDisplays_.end(), display) != ignoredDisplays_.end();
    if (ignored && !listed)
        ignoredDisplays_.push_back(display);
    if (!ignored)
        std::erase(ignoredDisplays_, display);
    // Switches go by name, so with two displays of the same name ticking one must tick the other
    // too; this brings all of them in line with the list.
    showIgnoredDisplays();
}

void LiveSettingsView::showIgnoredDisplays()
{
    for (std::size_t index = 0; index < ignoredSwitches_.size(); ++index) {
        const std::string& name = displayNames_[index];
        // Without the blocker, setChecked() would emit toggled and call setIgnored() again in the
        // middle of this update.
        const QSignalBlocker quiet(ignoredSwitches_[index]);
        ignoredSwitches_[index]->setChecked(std::find(ignoredDisplays_.begin(), ignoredDisplays_.end(), name)
                                            != ignoredDisplays_.end());
    }
}
