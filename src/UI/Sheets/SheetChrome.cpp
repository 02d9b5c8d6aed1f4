/*
 * Builds the frame that the dark sheets have in common. darkSheetColumn prepares a dialog's window
 * and palette, installs its column and puts the header from sheetHeader on top; the caller then
 * adds its own body below, often inside a sheetScrollArea. Decorations made on the way register
 * one accessibility factory for the whole process, which marks them as invisible to assistive
 * tools. Titles and accessible texts are looked up from the sheet's key, so a new sheet needs its
 * texts under that key.
 */
#include "UI/Sheets/SheetChrome.h"

#include "UI/Design/Brand.h"
#include "UI/Design/DarkAppearance.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Controls/WrappedText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Keeps the normal widget interface but adds the invisible state, which is what makes screen
// readers pass over the widget although it is drawn.
class DecorationAccessible : public QAccessibleWidget {
public:
    explicit DecorationAccessible(QWidget* decoration) : QAccessibleWidget(decoration, QAccessible::Graphic) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

// Qt offers objects to its installed factories in turn, and a null result lets it go on to its own
// interfaces. SheetDecoration has no Q_OBJECT, so the class name passed in is QLabel's; the cast
// is what tells a decoration from an ordinary label.
QAccessibleInterface* accessibleDecoration(const QString&, QObject* object)
{
    if (auto* decoration = dynamic_cast<SheetDecoration*>(object))
        return new DecorationAccessible(decoration);
    return nullptr;
}

// Both decoration constructors call this. The static makes the factory go in once, before the
// first decoration can be asked for its interface.
void installDecorationAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleDecoration);
        return true;
    }();
    (void)installed;
}

} // namespace

SheetDecoration::SheetDecoration(std::string_view symbol, double size, const QColor& color, QWidget* parent)
    : QLabel(parent)
{
    installDecorationAccessibility();
    setPixmap(Symbols::pixmap(symbol, size, color, devicePixelRatioF()));
    // Rounded up so that a fractional size is not cropped: 12.5 gives a box of 13.
    setFixedSize(static_cast<int>(std::ceil(size)), static_cast<int>(std::ceil(size)));
}

SheetDecoration::SheetDecoration(const QString& mark, const QFont& font, const QColor& color, QWidget* parent)
    : QLabel(mark, parent)
{
    installDecorationAccessibility();
    setFont(font);
    QPalette palette = this->palette();
    // QLabel draws its text in the WindowText colour, so only that role is changed in the copied
    // palette.
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

SheetCloseButton::SheetCloseButton(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(diameter, diameter);
    // The button can be reached with Tab, but a click does not move the focus to it, so the ring
    // drawn for focus appears for keyboard users.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void SheetCloseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(hasFocus() ? QPen(Brand::primary(), 1.5) : Qt::NoPen);
    painter.setBrush(whiteAt(isDown() ? 0.16 : 0.08));
    // The inset is half of the 1.5 wide focus pen, which keeps the ring inside the widget: the
    // disc is 24.5 across in a box of 26.
    painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    constexpr double mark = 9;
    painter.drawPixmap(QPointF((width() - mark) / 2, (height() - mark) / 2),
                       Symbols::pixmap("xmark", mark, whiteAt(0.7), devicePixelRatioF()));
}

QScrollArea* sheetScrollArea(const QString& name, QWidget* inside, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(name);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(true);
    area->setWidget(inside);
    area->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which switches on background filling for the widget it is given and
    // would hide the sheet's colour.
    inside->setAutoFillBackground(false);
    return area;
}

// The key is a prefix for everything named here: "shortcuts" gives the object names
// "shortcutsHeader" and "shortcutsClose" and the text "shortcuts.title". The header is a child of
// the sheet, but the caller has to place it in a layout.
QWidget* sheetHeader(QDialog& sheet, const QString& key, std::string_view symbol, double symbolSize)
{
    auto* header = new QWidget(&sheet);
    header->setObjectName(key + QStringLiteral("Header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(14);
    row->addWidget(new SheetDecoration(symbol, symbolSize, Brand::primary(), header), 0, Qt::AlignVCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(new WrappedText(localizedText((key + QStringLiteral(".title")).toStdString()),
                                      systemFont(TextRole::headline, FontDesign::standard, QFont::Bold), Qt::white, 0,
                                      WrappedText::Role::heading, header));
    titles->addWidget(new WrappedText(localizedText((key + QStringLiteral(".subtitle")).toStdString()),
                                      systemFont(TextRole::caption), whiteAt(0.55), 0, WrappedText::Role::text,
                                      header));
    row->addLayout(titles);
    row->addStretch(1);

    auto* close = new SheetCloseButton(header);
    close->setObjectName(key + QStringLiteral("Close"));
    close->setAccessibleName(localizedText((key + QStringLiteral(".close.a11y")).toStdString()));
    close->setAccessibleDescription(localizedText((key + QStringLiteral(".close.a11yHint")).toStdString()));
    // Rejecting goes through QDialog's normal closing, so finished is emitted and code waiting for
    // it, such as presentSheet, gets to run.
    QObject::connect(close, &QAbstractButton::clicked, &sheet, &QDialog::reject);
    row->addWidget(close, 0, Qt::AlignVCenter);
    return header;
}

// The sheet must not have a layout yet, because the column becomes its layout and Qt does not
// install a second one. The column has no margins or spacing, so the body must bring its own.
QVBoxLayout* darkSheetColumn(QDialog& sheet, const QString& key, QSize size, std::string_view symbol, double symbolSize,
                             std::optional<QColor> background)
{
    sheet.setWindowTitle(localizedText((key + QStringLiteral(".title")).toStdString()));
    sheet.setWindowModality(Qt::WindowModal);
    sheet.setFixedSize(size);
    QPalette palette = darkPalette();
    if (background)
        palette.setColor(QPalette::Window, *background);
    sheet.setPalette(palette);
    sheet.setAutoFillBackground(true);

    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(sheetHeader(sheet, key, symbol, symbolSize));
    column->addWidget(hairlineDivider(&sheet, 0.08));
    return column;
}
