/*
 * Shows the help as a dialog with a list of sections on the left and the chosen section on the
 * right. The constructor builds both panes and fills the right one; after that, a click on a row
 * goes through select, which moves the highlight and has the page rebuilt. The rows and the
 * sections are kept in the same order and matched by index, while the selection itself is held as
 * an identifier.
 */
#include "UI/Sheets/HelpView.h"

#include "UI/Design/Brand.h"
#include "UI/Design/SystemFont.h"
#include "UI/Sheets/HelpContent.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Sheets/HelpSectionRow.h"
#include "UI/Sheets/SheetChrome.h"
#include "UI/Sheets/TipCallout.h"
#include "UI/Controls/WrappedText.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Decoration = SheetDecoration;

// Turns a block into a widget by visiting its variant. Each alternative has its own overload, so a
// new one in HelpBlock does not compile until it is handled here. The widget belongs to the parent
// passed in.
QWidget* renderBlock(const HelpBlock& block, QWidget* parent)
{
    struct Renderer {
        QWidget* parent;

        QWidget* operator()(const HelpBlock::Heading& heading) const
        {
            auto* text = new WrappedText(heading.text, systemFont(TextRole::headline, FontDesign::standard, QFont::DemiBold),
                                         Qt::white, 0, WrappedText::Role::heading, parent);
            text->setContentsMargins(0, 6, 0, 0);
            return text;
        }

        QWidget* operator()(const HelpBlock::Paragraph& paragraph) const
        {
            return new WrappedText(paragraph.text, systemFont(TextRole::body), whiteAt(0.78), 4, WrappedText::Role::text,
                                   parent);
        }

        QWidget* operator()(const HelpBlock::Bullets& bullets) const
        {
            auto* list = new QWidget(parent);
            auto* rows = new QVBoxLayout(list);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(6);
            for (const QString& item : bullets.items) {
                auto* row = new QHBoxLayout;
                row->setSpacing(8);
                // Top alignment keeps the bullet beside the first line when the item wraps; the
                // stretch of 1 on the text gives it the remaining width.
                row->addWidget(new Decoration(QStringLiteral("•"), systemFont(TextRole::body), Brand::primary(), list), 0,
                               Qt::AlignTop);
                row->addWidget(new WrappedText(item, systemFont(TextRole::body), whiteAt(0.78), 3, WrappedText::Role::text,
                                               list),
                               1);
                rows->addLayout(row);
            }
            return list;
        }

        QWidget* operator()(const HelpBlock::Tip& tip) const
        {
            auto* callout = new TipCallout(parent);
            callout->setObjectName(QStringLiteral("helpTip"));
            auto* row = new QHBoxLayout(callout);
            row->setContentsMargins(12, 12, 12, 12);
            row->setSpacing(10);
            auto* bulb = new Decoration("lightbulb.fill", 13, TipCallout::yellow(0.85), callout);
            bulb->setContentsMargins(0, 2, 0, 0);
            // Makes room for the two-pixel top margin set above, so the symbol moves down towards
            // the first text line without being cut.
            bulb->setFixedHeight(bulb->height() + 2);
            bulb->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
            row->addWidget(bulb, 0, Qt::AlignTop);
            row->addWidget(new WrappedText(tip.text, systemFont(TextRole::callout), whiteAt(0.85), 3, WrappedText::Role::text,
                                           callout),
                           1);
            return callout;
        }
    };
    return std::visit(Renderer{parent}, block.content);
}

} // namespace

const std::vector<HelpSection>& HelpView::sections()
{
    // Built at the first call and kept for the rest of the run, so the texts stay as they were
    // looked up then and the identifiers are the same for each view that uses this table.
    static const std::vector<HelpSection> table = makeHelpSections(catalogueHelpLookup());
    return table;
}

HelpView::HelpView(QWidget* parent) : HelpView(sections(), parent) {}

// Takes its own copy of the sections. The selection is initialised from sections_, so that member
// has to be declared before it. With no sections, a random identifier stands in that matches
// nothing, and the page stays empty.
HelpView::HelpView(std::vector<HelpSection> sections, QWidget* parent)
    : QDialog(parent),
      sections_(std::move(sections)),
      selectedSection_(sections_.empty() ? Uuid::random() : sections_.front().id)
{
    QVBoxLayout* column =
        darkSheetColumn(*this, QStringLiteral("help"), QSize(sheetWidth, sheetHeight), "book.closed.fill", 18);
    auto* panes = new QHBoxLayout;
    panes->setSpacing(0);
    panes->addWidget(makeSidebar());
    panes->addWidget(hairlineDivider(this, 0.08, Qt::Vertical));
    panes->addWidget(makeContent(), 1);
    column->addLayout(panes, 1);
    // Has to come after makeContent, which creates the column the page is put into.
    showSelectedSection();
}

QScrollArea* HelpView::makeSidebar()
{
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(4);
    for (const HelpSection& section : sections_) {
        auto* row = new HelpSectionRow(section, list);
        row->setSelected(section.id == selectedSection_);
        // Captures the identifier by value, so the handler does not depend on the loop's
        // reference.
        connect(row, &QAbstractButton::clicked, this, [this, id = section.id] { select(id); });
        rows->addWidget(row);
        // One entry per section in the same order; select relies on this when it uses one index
        // for both lists.
        rows_.push_back(row);
    }
    rows->addStretch(1);
    QScrollArea* sidebar = sheetScrollArea(QStringLiteral("helpSidebar"), list, this);
    sidebar->setFixedWidth(sidebarWidth);
    return sidebar;
}

QScrollArea* HelpView::makeContent()
{
    auto* holder = new QWidget;
    contentColumn_ = new QVBoxLayout(holder);
    contentColumn_->setContentsMargins(0, 0, 0, 0);
    contentColumn_->setSpacing(0);
    return sheetScrollArea(QStringLiteral("helpContent"), holder, this);
}

void HelpView::select(const Uuid& section)
{
    if (section == selectedSection_)
        return;
    selectedSection_ = section;
    // Goes over all rows, but those whose state stays the same return at once, so a change
    // repaints two: the old one and the new one. An unknown identifier would clear the highlight.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i]->setSelected(sections_[i].id == section);
    showSelectedSection();
}

// The pane keeps its scroll position; only its content changes.
void HelpView::showSelectedSection()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("helpPage"));
    auto* blocks = new QVBoxLayout(page);
    blocks->setContentsMargins(28, 28, 28, 28);
    blocks->setSpacing(18);
    const auto shown = std::find_if(sections_.begin(), sections_.end(),
                                    [&](const HelpSection& section) { return section.id == selectedSection_; });
    // When no section matches, the page holds only the stretch added below.
    if (shown != sections_.end()) {
        blocks->addWidget(new WrappedText(shown->title, systemFont(TextRole::title, FontDesign::rounded, QFont::Bold),
                                          Qt::white, 0, WrappedText::Role::heading, page));
        if (shown->intro)
            blocks->addWidget(new WrappedText(*shown->intro, systemFont(TextRole::body), whiteAt(0.7), 4,
                                              WrappedText::Role::text, page));
        for (const HelpBlock& block : shown->blocks)
            blocks->addWidget(renderBlock(block, page));
    }
    // Takes up the spare height, so a short section stays at the top.
    blocks->addStretch(1);

    // The old page goes only after the new one is complete, and there is none on the first call.
    // Deleting it at once also removes its text widgets, which are its children; the click that
    // leads here comes from a sidebar row, not from the page.
    if (page_ != nullptr) {
        contentColumn_->removeWidget(page_);
        delete page_;
    }
    page_ = page;
    // The layout gives the page, made without a parent, to the holder widget, which then owns it.
    contentColumn_->addWidget(page_);
}
