/*
 * Drives the help sheet as a user would, with clicks, keys, scrolling and the accessibility
 * interface, and compares what its widgets hold with the section data. The helpers find the
 * sheet's parts by object name, so a renamed widget breaks them. Texts and selection are read
 * right after a click, while sizes and scroll ranges are read after settle(), because layout work
 * arrives as posted events. Some tests use the table of HelpView::sections(), others pass their
 * own sections to reach cases such as a missing intro or an empty table.
 */
#include "UI/Sheets/HelpView.h"

#include "UI/Design/Brand.h"
#include "UI/Sheets/HelpBlockTexts.h"
#include "UI/Localization/LocalizedText.h"
#include "TestSupport/WidgetApplication.h"
#include "UI/Controls/WrappedText.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <tuple>

namespace {

// What the pane should show of a section, top to bottom.
QStringList shownTexts(const HelpSection& section)
{
    QStringList all{section.title};
    // A missing intro adds nothing, not even an empty string, because the pane should go straight
    // on to the first block.
    if (section.intro)
        all << *section.intro;
    for (const HelpBlock& block : section.blocks)
        all << blockTexts(block);
    return all;
}

HelpSection section(const QString& title, std::optional<QString> intro, std::vector<HelpBlock> blocks)
{
    // A fresh random id keeps sections apart even when their titles are the same.
    return {Uuid::random(), title, "sparkles", std::move(intro), std::move(blocks)};
}

QString longText(int sentences)
{
    QString text;
    for (int i = 0; i < sentences; ++i)
        text += QStringLiteral("Sentence %1 of a paragraph that runs well past the width of the pane. ").arg(i);
    // Each sentence ends in a space to part it from the next; the last one is cut off.
    return text.trimmed();
}

QAccessibleInterface* accessible(QObject* object)
{
    // Qt keeps the interface in its own cache, so callers must not delete it.
    return QAccessible::queryAccessibleInterface(object);
}

// The main window stands behind every sheet.
class HelpViewTest : public testing::Test {
protected:
    // Runs before the first fixture object is built. That matters because the window member is a
    // QWidget, which needs the application to exist.
    static void SetUpTestSuite() { ensureDarkWidgetApplication(); }

    void SetUp() override
    {
        window.resize(1000, 720);
        window.show();
    }

    static QList<QAbstractButton*> rows(const HelpView& view)
    {
        QList<QAbstractButton*> found = view.findChildren<QAbstractButton*>(QStringLiteral("helpSectionRow"));
        // findChildren follows the object tree and not the screen, so the rows are sorted by
        // height in the sidebar. This is what lets the tests use a section's index as its row's
        // index.
        std::sort(found.begin(), found.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->y() < b->y(); });
        return found;
    }

    // Looked up afresh on each call, so that it stays right when a switch of section replaces the
    // page.
    static QWidget* page(const HelpView& view) { return view.findChild<QWidget*>(QStringLiteral("helpPage")); }

    static QScrollArea* area(const HelpView& view, const char* name)
    {
        return view.findChild<QScrollArea*>(QString::fromUtf8(name));
    }

    // The texts of the pane, top to bottom.
    static QStringList paneTexts(const HelpView& view)
    {
        QStringList all;
        // There is no sort by position here, unlike in rows(): the order is that of the object
        // tree, so the page has to create its texts from top to bottom.
        for (const WrappedText* text : page(view)->findChildren<WrappedText*>())
            all << text->text();
        return all;
    }

    static std::vector<bool> selectedRows(const HelpView& view)
    {
        std::vector<bool> selected;
        // Selection is read from the accessible state, so these checks also cover what a screen
        // reader is told.
        for (QAbstractButton* row : rows(view))
            selected.push_back(accessible(row)->state().selected);
        return selected;
    }

    static std::vector<bool> only(std::size_t index, std::size_t count)
    {
        // only(1, 3) gives false, true, false. The index must be below the count, since it is not
        // checked. Comparing whole vectors also catches a second selected row or a wrong number of
        // rows.
        std::vector<bool> selected(count, false);
        selected[index] = true;
        return selected;
    }

    // Delivers what the event loop would after a change: a rebuilt pane settles over a few
    // passes of posted events (its layout, then the scroll area's range and bars).
    static void settle(HelpView& view)
    {
        const QScrollArea* pane = area(view, "helpContent");
        // These values depend on each other: a scroll bar that appears narrows the viewport,
        // narrower text wraps into more lines, and more lines change the height and the range.
        const auto geometry = [&] {
            return std::tuple(page(view)->size(), pane->widget()->size(), pane->verticalScrollBar()->maximum(),
                              pane->verticalScrollBar()->isVisible());
        };
        for (int pass = 0; pass < 10; ++pass) {
            const auto before = geometry();
            // Works without a running event loop. The pane counts as settled once a pass leaves
            // the geometry as it was, so at least one pass is made.
            QCoreApplication::sendPostedEvents();
            if (geometry() == before)
                return;
        }
        // The limit of ten passes turns an endless back and forth into a failure instead of a
        // hang. FAIL returns from this helper alone; the calling test goes on.
        FAIL() << "the pane keeps changing";
    }

    // Every text of the pane wraps inside it and has the full height its lines need.
    static void expectWrappedAtFullHeight(const HelpView& view)
    {
        const int paneWidth = area(view, "helpContent")->viewport()->width();
        for (const WrappedText* text : page(view)->findChildren<WrappedText*>()) {
            SCOPED_TRACE(text->text().left(40).toStdString());
            // Maps the right edge of the text into the page, so that the indent of nested widgets
            // counts too.
            EXPECT_LE(text->mapTo(page(view), QPoint(text->width(), 0)).x(), paneWidth);
            // A label squeezed below the height for its current width would cut off lines.
            EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        }
    }

    static void screenshot(QWidget& widget, const char* name)
    {
        // The pictures go into the build folder and replace those of an earlier run.
        const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(widget.grab().save(QString::fromStdString((folder / name).string()), "PNG"));
    }

    // Parent of the sheets in these tests. They are locals or held by a unique_ptr, so they are
    // gone before the window is destroyed and it does not delete them a second time.
    QWidget window;
};

TEST_F(HelpViewTest, OpensOnTheFirstSectionHighlighted)
{
    HelpView view(&window);
    view.show();
    settle(view);
    EXPECT_EQ(view.size(), QSize(820, 600));
    EXPECT_EQ(view.windowModality(), Qt::WindowModal);
    EXPECT_EQ(view.parentWidget(), &window);
    EXPECT_EQ(area(view, "helpSidebar")->width(), 220);

    const std::vector<HelpSection>& sections = HelpView::sections();
    const QList<QAbstractButton*> sidebar = rows(view);
    ASSERT_EQ(sidebar.size(), static_cast<qsizetype>(sections.size()));
    for (std::size_t i = 0; i < sections.size(); ++i)
        EXPECT_EQ(sidebar[static_cast<qsizetype>(i)]->text(), sections[i].title);
    EXPECT_EQ(view.selectedSection(), sections.front().id);
    EXPECT_EQ(selectedRows(view), only(0, sections.size()));
    EXPECT_EQ(paneTexts(view), shownTexts(sections.front()));

    // The selected row is lit and its symbol takes the accent colour; the others are not.
    const QImage first = sidebar[0]->grab().toImage();
    const QImage second = sidebar[1]->grab().toImage();
    // Five pixels from the left is still ahead of the strip from 12 to 29 that is searched for the
    // symbol below, so this compares the row backgrounds alone.
    const QPoint inPadding(5, first.height() / 2);
    EXPECT_GT(qGray(first.pixel(inPadding)), qGray(second.pixel(inPadding)));
    const auto hasAccent = [](const QImage& row) {
        // One pixel close to the accent is enough. Each channel may be off by up to 11, which
        // leaves room for smoothed edges.
        for (int y = 0; y < row.height(); ++y)
            for (int x = 12; x < 30; ++x) {
                const QColor c = row.pixelColor(x, y);
                const QColor accent = Brand::primary();
                if (std::abs(c.red() - accent.red()) < 12 && std::abs(c.green() - accent.green()) < 12 &&
                    std::abs(c.blue() - accent.blue()) < 12)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(hasAccent(first));
    EXPECT_FALSE(hasAccent(second));
    screenshot(view, "help-sheet.png");
}

TEST_F(HelpViewTest, ARowClickSwitchesAtOnceAndTheSelectedRowChangesNothing)
{
    HelpView view(&window);
    view.show();
    const std::vector<HelpSection>& sections = HelpView::sections();
    // Starts away from section 0, which is already open, so that each click is a real change. The
    // order jumps both ways, reaches all six sections and ends on 5, which the rest of the test
    // builds on.
    for (const std::size_t index : {2u, 5u, 1u, 4u, 3u, 0u, 5u}) {
        SCOPED_TRACE(index);
        QTest::mouseClick(rows(view)[static_cast<qsizetype>(index)], Qt::LeftButton);
        EXPECT_EQ(view.selectedSection(), sections[index].id);
        EXPECT_EQ(selectedRows(view), only(index, sections.size()));
        // No settle() before these checks: the switch has to be complete when the click returns.
        EXPECT_EQ(paneTexts(view), shownTexts(sections[index]));
    }
    settle(view);
    screenshot(view, "help-sheet-troubleshooting.png");

    QScrollBar* scroll = area(view, "helpContent")->verticalScrollBar();
    // Away from the top, a pane that was rebuilt or reset would show in the scroll position.
    scroll->setValue(scroll->maximum());
    screenshot(view, "help-sheet-troubleshooting-end.png");
    const int position = scroll->value();
    QWidget* shown = page(view);
    // Comparing pointers alone is not enough, because a new page could be given the address of the
    // old one. The spy notices the old page's destruction.
    QSignalSpy rebuilt(shown, &QObject::destroyed);
    QTest::mouseClick(rows(view)[5], Qt::LeftButton);
    settle(view);
    EXPECT_TRUE(rebuilt.isEmpty());
    EXPECT_EQ(page(view), shown);
    EXPECT_EQ(scroll->value(), position);
    EXPECT_EQ(selectedRows(view), only(5, sections.size()));
}

TEST_F(HelpViewTest, EscapeAndTheCloseButtonCloseItAndItReopensOnTheFirstSection)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture and get the view as an
        // argument.
        void (*close)(HelpView&);
    };
    const Case cases[] = {
        {"Escape", [](HelpView& view) { QTest::keyClick(&view, Qt::Key_Escape); }},
        {"close button",
         [](HelpView& view) {
             QTest::mouseClick(view.findChild<QAbstractButton*>(QStringLiteral("helpClose")), Qt::LeftButton);
         }},
    };
    const std::vector<HelpSection>& sections = HelpView::sections();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_unique<HelpView>(&window);
        view->show();
        // Leaves the first section, so that a selection carried over to the next sheet would be
        // noticed.
        QTest::mouseClick(rows(*view)[3], Qt::LeftButton);
        QSignalSpy finished(view.get(), &QDialog::finished);
        c.close(*view);
        // Has to hold before front() is read below. The signal's one argument is the result code
        // of the dialog.
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.front().front().toInt(), QDialog::Rejected);
        EXPECT_FALSE(view->isVisible());

        view = std::make_unique<HelpView>(&window);  // the presenter's next request
        view->show();
        EXPECT_EQ(view->selectedSection(), sections.front().id);
        EXPECT_EQ(selectedRows(*view), only(0, sections.size()));
        EXPECT_EQ(paneTexts(*view), shownTexts(sections.front()));
    }
}

TEST_F(HelpViewTest, ALongSectionScrollsInsideThePaneWhileHeaderAndSidebarStay)
{
    // Ten headings with paragraphs, then bullets and a tip. The tip comes last on purpose: its
    // position shows later whether the end can be reached.
    std::vector<HelpBlock> many;
    for (int i = 0; i < 10; ++i) {
        many.push_back({HelpBlock::Heading{QStringLiteral("Heading %1").arg(i)}});
        many.push_back({HelpBlock::Paragraph{longText(6)}});
    }
    many.push_back({HelpBlock::Bullets{{QStringLiteral("One item"), longText(3)}}});
    many.push_back({HelpBlock::Tip{longText(4)}});
    HelpView view({section(QStringLiteral("Long"), longText(3), many),
                   section(QStringLiteral("Without intro"), std::nullopt,
                           {{HelpBlock::Heading{QStringLiteral("First block")}}, {HelpBlock::Paragraph{QStringLiteral("Body")}}})},
                  &window);
    view.show();
    settle(view);

    QScrollArea* content = area(view, "helpContent");
    QScrollBar* scroll = content->verticalScrollBar();
    // Without something to scroll, the checks below would pass without proving anything.
    ASSERT_GT(scroll->maximum(), 0);
    EXPECT_EQ(area(view, "helpSidebar")->verticalScrollBar()->maximum(), 0);
    QWidget* close = view.findChild<QAbstractButton*>(QStringLiteral("helpClose"));
    // Both positions are taken in the sheet's coordinates before scrolling and compared again
    // afterwards.
    const QPoint closeAt = close->mapTo(&view, QPoint());
    const QPoint rowAt = rows(view)[1]->mapTo(&view, QPoint());

    expectWrappedAtFullHeight(view);
    // The tip's bulb sits at the top of its text, also over several lines.
    const QWidget* tip = page(view)->findChild<QWidget*>(QStringLiteral("helpTip"));
    ASSERT_NE(tip, nullptr);
    const QLabel* bulb = tip->findChild<QLabel*>();
    const WrappedText* tipText = tip->findChild<WrappedText*>();
    // The text must be more than three lines high, or a bulb centred beside it would be hard to
    // tell from one at the top.
    EXPECT_GT(tipText->height(), 3 * tipText->fontMetrics().height());
    EXPECT_LE(std::abs(bulb->y() - tipText->y()), 2);

    scroll->setValue(scroll->maximum());
    EXPECT_EQ(close->mapTo(&view, QPoint()), closeAt);
    EXPECT_EQ(rows(view)[1]->mapTo(&view, QPoint()), rowAt);
    // Taken after scrolling and in viewport coordinates, so containing the rectangle means that
    // the whole tip is visible.
    const QRect tipInPane(tip->mapTo(content->viewport(), QPoint()), tip->size());
    EXPECT_TRUE(content->viewport()->rect().contains(tipInPane)) << "the end of the section comes into view";

    QTest::mouseClick(rows(view)[1], Qt::LeftButton);
    EXPECT_EQ(paneTexts(view), (QStringList{"Without intro", "First block", "Body"}))
        << "the title is followed directly by the first block";
}

TEST_F(HelpViewTest, EverySectionWrapsAtFullHeightAndTheLongOnesScroll)
{
    HelpView view(&window);
    view.show();
    int scrolling = 0;
    // The list of rows is fetched once and clicked through, so the rows have to survive a change
    // of section.
    for (QAbstractButton* row : rows(view)) {
        SCOPED_TRACE(row->text().toStdString());
        QTest::mouseClick(row, Qt::LeftButton);
        settle(view);
        expectWrappedAtFullHeight(view);
        const QScrollArea* pane = area(view, "helpContent");
        // Measured at the viewport's width, which already allows for a visible scroll bar; hence
        // the settle() above. A content height of 900 in a viewport of 560 would give a range of
        // 340, and one of 400 gives 0.
        const int needed = page(view)->heightForWidth(pane->viewport()->width());
        EXPECT_EQ(pane->verticalScrollBar()->maximum(), std::max(0, needed - pane->viewport()->height()))
            << "the pane scrolls as far as its content needs";
        scrolling += pane->verticalScrollBar()->maximum() > 0 ? 1 : 0;
    }
    EXPECT_GT(scrolling, 0) << "some sections are longer than the pane";
}

TEST_F(HelpViewTest, AnEmptyTableStillOpensAndCloses)
{
    HelpView view({}, &window);
    view.show();
    EXPECT_TRUE(rows(view).isEmpty());
    // paneTexts() searches inside the page without a null check, so the page has to exist even
    // when there is no section.
    EXPECT_TRUE(paneTexts(view).isEmpty());
    QSignalSpy finished(&view, &QDialog::finished);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(finished.size(), 1);
}

TEST_F(HelpViewTest, ScreenReadersGetRowsHeadersAndNoDecorations)
{
    HelpView view(&window);
    view.show();
    const std::vector<HelpSection>& sections = HelpView::sections();
    const QList<QAbstractButton*> sidebar = rows(view);
    for (qsizetype i = 0; i < sidebar.size(); ++i) {
        const QString& title = sections[static_cast<std::size_t>(i)].title;
        SCOPED_TRACE(title.toStdString());
        QAccessibleInterface* row = accessible(sidebar[i]);
        EXPECT_EQ(row->role(), QAccessible::Button);
        EXPECT_EQ(row->text(QAccessible::Name), title);
        EXPECT_EQ(row->text(QAccessible::Description), "Show " + title + " help section");
        EXPECT_TRUE(row->state().selectable);
    }

    // Pressing through the accessibility interface selects like a click.
    QAccessibleActionInterface* press = accessible(sidebar[2])->actionInterface();
    ASSERT_NE(press, nullptr);
    press->doAction(QAccessibleActionInterface::pressAction());
    // Read without settle(), so the press has to take effect at once, as a click does.
    EXPECT_EQ(selectedRows(view), only(2, sections.size()));
    EXPECT_EQ(paneTexts(view), shownTexts(sections[2]));

    QAccessibleInterface* close = accessible(view.findChild<QAbstractButton*>(QStringLiteral("helpClose")));
    EXPECT_EQ(close->text(QAccessible::Name), localizedText("help.close.a11y"));
    EXPECT_EQ(close->text(QAccessible::Description), localizedText("help.close.a11yHint"));
    // If a missing entry came back as its key, both sides of the comparisons above would be equal;
    // this check rules that out for the name.
    EXPECT_FALSE(close->text(QAccessible::Name).startsWith("help.")) << "the catalogue has the text";

    QStringList headers;
    // Searches the whole sheet, so its own title comes first, then the title and the block
    // headings of section 2, which the press above opened.
    for (WrappedText* text : view.findChildren<WrappedText*>())
        if (accessible(text)->role() == QAccessible::Heading)
            headers << accessible(text)->text(QAccessible::Name);
    EXPECT_EQ(headers, (QStringList{localizedText("help.title"), sections[2].title, "The timeline", "The preview",
                                    "The inspector"}));
    // Each QLabel counts as decoration here, so a label added for real text would fail; such text
    // belongs in a WrappedText.
    for (QLabel* decoration : view.findChildren<QLabel*>()) {
        SCOPED_TRACE(decoration->text().toStdString());
        EXPECT_TRUE(accessible(decoration)->state().invisible) << "symbols and marks are skipped";
    }
}

} // namespace
