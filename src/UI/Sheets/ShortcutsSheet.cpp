/*
 * Turns a fixed table of key glyphs and text identifiers into a scrolling grid of shortcut cards.
 * On first use groups() converts the table once, sending the keys through desktopKeys and looking
 * up the titles and descriptions; later sheets share that result. The constructor makes one card
 * per group, and each card makes one row per entry. Rows paint themselves, and their size hints
 * and painting use the same fonts and badge measurements, so these have to change together.
 */
#include "UI/Sheets/ShortcutsSheet.h"

#include "UI/Design/Brand.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Sheets/SheetChrome.h"
#include "UI/Controls/WrappedText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// One table line: the keys as UTF-8 glyphs, and the last part of the identifier of the
// description's text.
struct EntrySpec {
    const char* keys;
    const char* description;
};

// The name is used twice, in the identifier of the group's title and in those of its entries'
// descriptions.
struct GroupSpec {
    const char* name;
    const char* icon;
    std::vector<EntrySpec> entries;
};

// The manual zoom mark is the capture engine's global hotkey, not a menu shortcut.
constexpr const char* manualZoomKeys = "Super+Shift+Z";

// The order here is the order on the sheet. Two spaces separate alternative key pairs, and
// desktopKeys splits on exactly that, so a single space would leave the second pair unconverted.
// Two entries may share a description, as both forms of "deleteClip" do.
const std::vector<GroupSpec>& table()
{
    static const std::vector<GroupSpec> specs{
        {"transport", "play.rectangle",
         {{"Space", "playPause"}, {"J", "reverse"}, {"K", "pauseShuttle"}, {"L", "forward"},
          {"\u2190  \u2192", "stepFrame"}, {"\u21E7\u2190  \u21E7\u2192", "stepTenFrames"}, {"Home", "jumpStart"},
          {"End", "jumpEnd"}}},
        {"editing", "scissors",
         {{"\u2318K", "splitClip"}, {"\u232B  \u2326", "deleteClip"}, {"\u2318\u232B", "deleteClip"}, {"I", "setInPoint"},
          {"O", "setOutPoint"}, {"\u2318Z", "undo"}, {"\u2318\u21E7Z", "redo"}, {"\u2318S", "save"}}},
        {"recording", "record.circle",
         {{"\u2318\u21E7R", "start"}, {"\u2318\u21E7\u2325R", "stop"}, {"Esc", "cancelCountdown"},
          {manualZoomKeys, "manualZoom"}}},
        {"import", "square.and.arrow.down",
         {{"\u2318N", "newRecording"}, {"\u2318O", "openProject"}, {"\u2318I", "importVideo"},
          {"\u2318\u21E7I", "importAudio"}}},
        {"zoom", "plus.magnifyingglass", {{"\u2318=", "zoomIn"}, {"\u2318\u2212", "zoomOut"}, {"\u2318E", "openExport"}}},
        {"windows", "macwindow",
         {{"\u2318/", "showShortcuts"}, {"\u2318,", "openPreferences"}, {"\u2318W", "closeWindow"}, {"\u2318Q", "quit"}}},
    };
    return specs;
}

// The key a glyph stands for, as printed on a desktop keyboard.
QString keyName(const QString& key)
{
    static const std::pair<char16_t, const char*> names[] = {
        {u'\u232B', "Backspace"}, {u'\u2326', "Delete"}, {u'\u2190', "Left"},
        {u'\u2192', "Right"},     {u'\u2212', "-"},
    };
    // Only a lone character is looked up. Longer names such as "Home" and letters that are not in
    // the list come back unchanged.
    if (key.size() == 1)
        for (const auto& [glyph, name] : names)
            if (key.front() == QChar(glyph))
                return QString::fromLatin1(name);
    return key;
}

} // namespace

// Handles each pair by itself: leading modifier glyphs are collected as flags, then written out in
// a fixed order before the key's name. "⌘⇧⌥R" becomes "Ctrl+Alt+Shift+R" although shift stands
// before alt in the input, and "⇧←  ⇧→" becomes "Shift+Left  Shift+Right". "Super+Shift+Z" starts
// with no modifier glyph and passes through as it is.
QString ShortcutsSheet::desktopKeys(const QString& glyphs)
{
    QStringList pairs = glyphs.split(QStringLiteral("  "));
    for (QString& pair : pairs) {
        bool control = false;
        bool alt = false;
        bool shift = false;
        // Declared outside the loop because it is needed afterwards: it ends at the first
        // character that is not a modifier, where the key begins.
        qsizetype at = 0;
        for (; at < pair.size(); ++at) {
            const QChar glyph = pair.at(at);
            if (glyph == QChar(0x2318))
                control = true;
            else if (glyph == QChar(0x2325))
                alt = true;
            else if (glyph == QChar(0x21E7))
                shift = true;
            else
                break;
        }
        QString named;
        if (control)
            named += localizedText("shortcuts.key.ctrl");
        if (alt)
            named += localizedText("shortcuts.key.alt");
        if (shift)
            named += localizedText("shortcuts.key.shift");
        pair = named + keyName(pair.mid(at));
    }
    return pairs.join(QStringLiteral("  "));
}

// The static is filled by the first call, so the texts and the random identifiers then stay the
// same for all sheets of the run.
const std::vector<ShortcutsSheet::ShortcutGroup>& ShortcutsSheet::groups()
{
    static const std::vector<ShortcutGroup> built = [] {
        std::vector<ShortcutGroup> result;
        for (const GroupSpec& spec : table()) {
            // For the group "editing" the title is read from "shortcuts.group.editing", and its
            // "undo" entry below from "shortcuts.editing.undo".
            ShortcutGroup group{Uuid::random(), localizedText("shortcuts.group." + std::string(spec.name)), spec.icon, {}};
            for (const EntrySpec& entry : spec.entries)
                group.entries.push_back(
                    {Uuid::random(), desktopKeys(QString::fromUtf8(entry.keys)),
                     localizedText("shortcuts." + std::string(spec.name) + "." + entry.description)});
            result.push_back(std::move(group));
        }
        return result;
    }();
    return built;
}

ShortcutsSheet::ShortcutsSheet(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ShortcutsSheet"));
    QVBoxLayout* column =
        darkSheetColumn(*this, QStringLiteral("shortcuts"), QSize(sheetWidth, sheetHeight), "keyboard", 20);

    // Made without a parent; the scroll area takes ownership when it receives the grid.
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("shortcutsGrid"));
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(24, 24, 24, 24);
    cells->setHorizontalSpacing(24);
    cells->setVerticalSpacing(24);
    cells->setColumnStretch(0, 1);
    cells->setColumnStretch(1, 1);
    const std::vector<ShortcutGroup>& all = groups();
    // Cards fill the grid row by row: index 3 lands in row 1, column 1. Top alignment lets a short
    // card keep its own height beside a taller one.
    for (std::size_t i = 0; i < all.size(); ++i)
        cells->addWidget(new ShortcutGroupCard(all[i], grid), static_cast<int>(i / 2), static_cast<int>(i % 2),
                         Qt::AlignTop);
    // The first row after the cards takes the spare height, so the cards stay at the top. The
    // division rounds up: six groups stretch row 3, and seven would stretch row 4.
    cells->setRowStretch(static_cast<int>((all.size() + 1) / 2), 1);
    column->addWidget(sheetScrollArea(QStringLiteral("shortcutsScroll"), grid, this), 1);
}

ShortcutGroupCard::ShortcutGroupCard(const ShortcutsSheet::ShortcutGroup& group, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shortcutGroupCard"));
    setAccessibleName(group.title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(new SheetDecoration(group.icon, 12, Brand::primary(), this), 0, Qt::AlignVCenter);
    QFont titleFont = systemFont(TextRole::caption2, FontDesign::standard, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    auto* title = new WrappedText(group.title.toUpper(), titleFont, whiteAt(0.55), 0, WrappedText::Role::heading, this);
    title->setObjectName(QStringLiteral("shortcutGroupTitle"));
    heading->addWidget(title, 1, Qt::AlignVCenter);
    column->addLayout(heading);

    auto* entries = new QVBoxLayout;
    entries->setSpacing(6);
    // Rows are children of the card and copy the texts they show.
    for (const ShortcutsSheet::ShortcutGroup::Entry& entry : group.entries)
        entries->addWidget(new ShortcutEntryRow(entry, this));
    column->addLayout(entries);
}

void ShortcutGroupCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(whiteAt(0.08), 1));
    painter.setBrush(whiteAt(0.04));
    // Moved in by half the pen width, so the one pixel border falls inside the widget and is not
    // cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

namespace {

constexpr int badgePaddingX = 8;
constexpr int badgePaddingY = 3;
constexpr int badgeGap = 12;

// Shared by measuring and painting; a different font in either would make the text miss its badge.
QFont badgeFont()
{
    return systemFont(TextRole::caption, FontDesign::monospaced, QFont::DemiBold);
}

QFont descriptionFont()
{
    return systemFont(TextRole::caption);
}

} // namespace

ShortcutEntryRow::ShortcutEntryRow(const ShortcutsSheet::ShortcutGroup::Entry& entry, QWidget* parent)
    : QWidget(parent), keys_(entry.keys), description_(entry.description)
{
    setObjectName(QStringLiteral("shortcutEntry"));
    // Both texts go into a single arg call, so a percent sign in the description cannot be taken
    // for the marker of the keys.
    setAccessibleName(localizedText("shortcuts.sheet.shortcut").arg(description_, keys_));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The badge at the origin of the row; paintEvent moves it to the vertical middle. Keys 50 wide
// give a badge of 66, with 8 of padding on each side.
QRect ShortcutEntryRow::badgeRect() const
{
    const QFontMetrics metrics(badgeFont());
    return {0, 0, metrics.horizontalAdvance(keys_) + 2 * badgePaddingX, metrics.height() + 2 * badgePaddingY};
}

// Short badges share the minimum slot, which lines up the descriptions of a card. A badge of 66
// gets a slot of 78, while one of 90 gets 90 and pushes only its own description to the right.
int ShortcutEntryRow::badgeSlotWidth() const
{
    return std::max(ShortcutsSheet::badgeMinimumWidth, badgeRect().width());
}

QSize ShortcutEntryRow::sizeHint() const
{
    const QFontMetrics metrics(descriptionFont());
    return {badgeSlotWidth() + badgeGap + metrics.horizontalAdvance(description_),
            std::max(badgeRect().height(), metrics.height())};
}

// Stops layouts from squeezing the row below its full text; a plain QWidget without a layout has
// no minimum hint.
QSize ShortcutEntryRow::minimumSizeHint() const
{
    return sizeHint();
}

// The badge sits at the leading edge of its slot; both texts share one baseline.
void ShortcutEntryRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect badge = badgeRect().translated(0, (height() - badgeRect().height()) / 2);
    painter.setPen(QPen(whiteAt(0.14), 1));
    painter.setBrush(whiteAt(0.10));
    painter.drawRoundedRect(QRectF(badge).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);

    const QFontMetrics badgeMetrics(badgeFont());
    // Taken from the badge font's ascent and used for the description too, so the two fonts stand
    // on one line even if their heights differ.
    const int baseline = badge.top() + badgePaddingY + badgeMetrics.ascent();
    painter.setPen(Qt::white);
    painter.setFont(badgeFont());
    painter.drawText(QPointF(badge.left() + badgePaddingX, baseline), keys_);

    const int left = badgeSlotWidth() + badgeGap;
    const QFontMetrics metrics(descriptionFont());
    painter.setPen(whiteAt(0.78));
    painter.setFont(descriptionFont());
    // Shortens the description with an ellipsis when the row is narrower than its size hint.
    painter.drawText(QPointF(left, baseline), metrics.elidedText(description_, Qt::ElideRight, width() - left));
}
