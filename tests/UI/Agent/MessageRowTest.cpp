#include "UI/Agent/MessageRow.h"

#include "Agent/ChatMessage.h"
#include "UI/Agent/AgentStyle.h"
#include "UI/Design/Brand.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Sheets/SheetTestSupport.h"
#include "TestSupport/WidgetApplication.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

QColor textColor(const QLabel& label) { return label.palette().color(QPalette::WindowText); }

QColor white(double opacity) { return QColor(255, 255, 255, qRound(opacity * 255)); }

TEST(MessageRow, OnlyTheModelsMessagesLookDifferent)
{
    ensureDarkWidgetApplication();
    struct Case {
        ChatMessage::Role role;
        std::string_view symbol;
        QColor glyph;
        QColor disc;
        QColor text;
    };
    QColor primaryDisc = Brand::primary();
    primaryDisc.setAlphaF(0.15f);
    const Case cases[] = {
        {ChatMessage::Role::assistant, "sparkles", Brand::primary(), primaryDisc, white(0.85)},
        {ChatMessage::Role::user, "person.fill", white(0.5), white(0.08), white(1)},
        {ChatMessage::Role::system, "person.fill", white(0.5), white(0.08), white(1)},
        {ChatMessage::Role::tool, "person.fill", white(0.5), white(0.08), white(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.role)));
        MessageRow row(ChatMessage::make(c.role, "Error: something failed"));
        EXPECT_EQ(row.avatarSymbol(), c.symbol);
        EXPECT_EQ(row.avatarGlyphColor(), c.glyph);
        EXPECT_EQ(row.avatarDiscColor(), c.disc);
        EXPECT_EQ(textColor(*row.content()), c.text);
        EXPECT_EQ(row.content()->text(), "Error: something failed");
        EXPECT_TRUE(row.content()->wordWrap());
        EXPECT_TRUE(row.content()->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_EQ(row.toolBlock(), nullptr);
    }
}

TEST(MessageRow, NoToolsAndAnEmptyToolListLookTheSame)
{
    ensureDarkWidgetApplication();
    ChatMessage absent = ChatMessage::make(ChatMessage::Role::assistant, "Done.");
    ChatMessage empty = ChatMessage::make(ChatMessage::Role::assistant, "Done.", std::vector<ToolCallResult>{});
    for (const ChatMessage* message : {&absent, &empty}) {
        MessageRow row(*message);
        row.resize(460, 100);
        row.show();
        EXPECT_EQ(row.toolBlock(), nullptr);
        EXPECT_TRUE(row.toolLines().empty());
        EXPECT_EQ(row.sizeHint().height(), MessageRow(absent).sizeHint().height());
    }
}

TEST(MessageRow, AnyTextIsShownWrappableAndElided)
{
    const QString zwsp(QChar(0x200B));
    const QString ellipsis(QChar(0x2026));
    QString manyLines;
    for (int i = 0; i < 300; ++i)
        manyLines += QStringLiteral("line\n");
    struct Case { const char* what; QString content; QString shown; };
    const Case cases[] = {
        {"words as they are", "Applied the premium look to all clips.", "Applied the premium look to all clips."},
        {"a run of 40 stays whole", QString(40, u'x'), QString(40, u'x')},
        {"a run of 50 gets a break point after 40", QString(50, u'x'), QString(40, u'x') + zwsp + QString(10, u'x')},
        {"a long run after a space", "see " + QString(81, u'y'),
         "see " + QString(40, u'y') + zwsp + QString(40, u'y') + zwsp + "y"},
        {"2 MB: 10,000 characters and an ellipsis", QString(2 * 1024 * 1024, u' '), QString(10'000, u' ') + ellipsis},
        {"300 lines: 200 and an ellipsis", manyLines, manyLines.left(5 * 200 - 1) + ellipsis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shownMessageText(c.content), c.shown);
    }
}

TEST(MessageRow, MarkupShowsAsTyped)
{
    ensureDarkWidgetApplication();
    const std::string typed = "**bold** `x` <b>y</b> [link](https://example.org)";
    ChatMessage message = ChatMessage::make(ChatMessage::Role::assistant, typed,
                                            std::vector{ToolCallResult::make("<i>set_background</i>", true, "**Sunset**")});
    MessageRow row(message);
    EXPECT_EQ(row.content()->textFormat(), Qt::PlainText);
    EXPECT_EQ(row.content()->text().toStdString(), typed);
    ASSERT_EQ(row.toolLines().size(), 1u);
    EXPECT_EQ(row.toolLines()[0].name->textFormat(), Qt::PlainText);
    EXPECT_EQ(row.toolLines()[0].name->text(), "<i>set_background</i>");
    EXPECT_EQ(row.toolLines()[0].summary->text(), "**Sunset**");

}

TEST(MessageRow, ToolLinesKeepTheirOrderMarksAndNames)
{
    ensureDarkWidgetApplication();
    const std::string longName = "set_text_overlay_with_a_very_long_and_descriptive_tool_name";
    const std::string longSummary = std::string("Text overlay 'Demo' added at topCenter with zoom; ") + std::string(200, 'x');
    ChatMessage message = ChatMessage::make(ChatMessage::Role::assistant, "",
                                            std::vector{ToolCallResult::make("list_clips", true, "2 clips"),
                                                        ToolCallResult::make(longName, false, longSummary)});
    MessageRow row(message);
    row.resize(460, row.heightForWidth(460));
    row.show();
    saveScreenshot(row, "agent-message-row-tools.png");

    EXPECT_EQ(row.content()->text(), "") << "an empty text still has its line";
    EXPECT_TRUE(row.content()->isVisible());
    EXPECT_GT(row.content()->height(), 0);
    ASSERT_NE(row.toolBlock(), nullptr);
    ASSERT_EQ(row.toolLines().size(), 2u);
    const MessageRow::ToolLine& first = row.toolLines()[0];
    const MessageRow::ToolLine& second = row.toolLines()[1];
    EXPECT_TRUE(first.success);
    EXPECT_FALSE(second.success);
    EXPECT_EQ(first.name->text(), "list_clips");
    EXPECT_LT(first.mark->mapTo(&row, QPoint()).y(), second.mark->mapTo(&row, QPoint()).y());
    // The name keeps every character; the summary is cut to one line.
    EXPECT_EQ(second.name->text().toStdString(), longName);
    EXPECT_GE(second.name->width(), second.name->fontMetrics().horizontalAdvance(second.name->text()));
    ASSERT_EQ(second.summary->shownLines().size(), 1u);
    EXPECT_TRUE(second.summary->shownLines()[0].endsWith(QChar(0x2026)));
    EXPECT_EQ(second.summary->text().toStdString(), longSummary);
    EXPECT_EQ(first.summary->shownLines(), QStringList{"2 clips"});

    // The marks: the desktop's green for success, its red for failure.
    const auto inkOf = [](const QLabel& mark) {
        const QImage image = mark.pixmap().toImage();
        QColor strongest(0, 0, 0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > strongest.alpha())
                    strongest = image.pixelColor(x, y);
        return strongest;
    };
    EXPECT_EQ(inkOf(*first.mark).rgb(), Brand::standardGreen().rgb());
    EXPECT_EQ(inkOf(*second.mark).rgb(), Brand::standardRed().rgb());
}

} // namespace
