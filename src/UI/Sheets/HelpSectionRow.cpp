/*
 * Paints one sidebar entry and describes it to assistive technology. The selected flag drives the
 * font weight, the colours and the accessible state together; setSelected is where it changes, and
 * the row does not select itself when clicked. Its owner has to listen for the click and call
 * setSelected.
 */
#include "UI/Sheets/HelpSectionRow.h"

#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Sheets/HelpSection.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>

namespace {

class HelpSectionRowAccessible : public QAccessibleWidget {
public:
    explicit HelpSectionRowAccessible(HelpSectionRow* row) : QAccessibleWidget(row, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = row()->isSelected();
        return state;
    }

    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << pressAction(); }

    void doAction(const QString& name) override
    {
        // Pressing goes through click(), so a screen reader takes the same path as the mouse;
        // other names, such as setting the focus, stay with the base class.
        if (name == pressAction())
            row()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    HelpSectionRow* row() const { return static_cast<HelpSectionRow*>(widget()); }
};

QAccessibleInterface* accessibleHelpSectionRow(const QString&, QObject* object)
{
    // The class has no Q_OBJECT, so its meta-object is that of QAbstractButton and the class name
    // passed in cannot tell a row from another button; the cast can. Null lets Qt go on to other
    // factories.
    if (auto* row = dynamic_cast<HelpSectionRow*>(object))
        return new HelpSectionRowAccessible(row);
    return nullptr;
}

} // namespace

HelpSectionRow::HelpSectionRow(const HelpSection& section, QWidget* parent) : QAbstractButton(parent), icon_(section.icon)
{
    // The static makes the first row install the factory, once per process.
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleHelpSectionRow);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("helpSectionRow"));
    setText(section.title);
    setAccessibleName(section.title);
    setAccessibleDescription(localizedText("help.view.showHelpSection").arg(section.title));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Needed here because setSelected(false) on a new row returns early and would leave the font
    // unset.
    applyWeight();
}

void HelpSectionRow::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    applyWeight();
    update();
    QAccessible::State changed;
    changed.selected = true;
    // The event names the state that changed, not its new value, which is read back from state().
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QSize HelpSectionRow::sizeHint() const
{
    // Measured in the selected weight, so selecting a row does not change its hint.
    const QFontMetrics metrics(systemFont(TextRole::body, FontDesign::standard, QFont::DemiBold));
    return {paddingX + iconFrame + spacing + metrics.horizontalAdvance(text()) + paddingX,
            paddingY + std::max(metrics.height(), iconSize) + paddingY};
}

void HelpSectionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one-pixel focus outline on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(hasFocus() ? QPen(Brand::primary(), 1) : Qt::NoPen);
    painter.setBrush(selected_ ? whiteAt(0.06) : QColor(Qt::transparent));
    painter.drawRoundedRect(box, 8, 8);

    const QPixmap symbol = Symbols::pixmap(icon_, iconSize, selected_ ? Brand::primary() : whiteAt(0.55),
                                           devicePixelRatioF());
    // Centres the symbol in its frame: 12 + (18 - 13) / 2 gives x = 14.5.
    painter.drawPixmap(QPointF(paddingX + (iconFrame - iconSize) / 2.0, (height() - iconSize) / 2.0), symbol);

    const int textLeft = paddingX + iconFrame + spacing;
    const QRect textBox(textLeft, 0, width() - textLeft - paddingX, height());
    painter.setPen(selected_ ? QColor(Qt::white) : whiteAt(0.7));
    painter.setFont(font());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
}

void HelpSectionRow::applyWeight()
{
    setFont(systemFont(TextRole::body, FontDesign::standard, selected_ ? QFont::DemiBold : QFont::Medium));
}
