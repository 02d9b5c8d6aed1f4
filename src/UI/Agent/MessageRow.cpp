/*
 * Builds the widgets of one message row, all in the constructor, from a message that is read once
 * and not kept. The role picks the avatar and the text colour, the text goes beside the avatar,
 * and tool results, if there are any, become lines in a block under the text. The avatar paints
 * from the symbol, size and colours it was given, and the accessors at the end read those same
 * fields. Qt parentage owns the child widgets; the pointers held by the row own nothing.
 */
#include "UI/Agent/MessageRow.h"

#include "UI/Agent/AgentStyle.h"
#include "UI/Agent/ToolBlockFrame.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Sheets/SheetChrome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kRowAvatarSide = 24;

} // namespace

// The role's glyph centred on a disc of the role's colour.
class MessageRow::Avatar : public QWidget {
public:
    Avatar(std::string_view symbol, double glyphSize, QColor glyph, QColor disc, QWidget* parent)
        : QWidget(parent), symbol_(symbol), glyphSize_(glyphSize), glyph_(glyph), disc_(disc)
    {
        setFixedSize(kRowAvatarSide, kRowAvatarSide);
    }

    // A view, not a copy, so the characters must outlive the avatar. The row passes string
    // literals, which last for the whole run.
    std::string_view symbol_;
    double glyphSize_;
    QColor glyph_;
    QColor disc_;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc_);
        painter.drawEllipse(QRectF(rect()));
        const QPixmap glyph = Symbols::pixmap(symbol_, glyphSize_, glyph_, devicePixelRatioF());
        // Centres the glyph as a square of glyphSize_: at size 12 the offset is (24 - 12) / 2 = 6
        // on both axes.
        const double offset = (kRowAvatarSide - glyphSize_) / 2;
        painter.drawPixmap(QPointF(offset, offset), glyph);
    }
};

MessageRow::MessageRow(const ChatMessage& message, QWidget* parent) : QWidget(parent), messageID_(message.id)
{
    setObjectName(QStringLiteral("MessageRow"));
    // Only the model's messages look different; user, system and tool messages look alike.
    const bool fromModel = message.role == ChatMessage::Role::assistant;
    const QFont caption = systemFont(TextRole::caption, FontDesign::standard, QFont::DemiBold);
    const QFont caption2 = systemFont(TextRole::caption2);
    // QFontInfo gives the pixel size of the font really matched, even where a font was set in
    // points, so the glyph keeps step with the caption text.
    avatar_ = fromModel ? new Avatar("sparkles", QFontInfo(caption).pixelSize(), Brand::primary(),
                                     withOpacity(Brand::primary(), 0.15), this)
                        : new Avatar("person.fill", QFontInfo(caption2).pixelSize(), whiteAt(0.5), whiteAt(0.08),
                                     this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 16, 4);
    row->setSpacing(10);
    // Pinned to the top, so that the avatar stays by the first lines when the text wraps to many.
    row->addWidget(avatar_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    content_ = new AgentWrappedLabel(shownMessageText(QString::fromStdString(message.content)), systemFont(TextRole::body),
                                     fromModel ? whiteAt(0.85) : whiteAt(1.0), this);
    content_->setObjectName(QStringLiteral("MessageContent"));
    column->addWidget(content_);

    // A missing list and an empty one are treated alike: toolBlock_ stays null and toolLines_
    // empty.
    if (message.toolCalls && !message.toolCalls->empty()) {
        toolBlock_ = new ToolBlockFrame(this);
        toolBlock_->setObjectName(QStringLiteral("ToolBlock"));
        auto* lines = new QVBoxLayout(toolBlock_);
        lines->setContentsMargins(8, 8, 8, 8);
        lines->setSpacing(4);
        const QFont nameFont = systemFont(TextRole::caption2, FontDesign::standard, QFont::Medium);
        for (const ToolCallResult& result : *message.toolCalls) {
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            auto* mark = new SheetDecoration(result.success ? "checkmark.circle.fill" : "xmark.circle.fill",
                                             QFontInfo(caption2).pixelSize(),
                                             result.success ? Brand::standardGreen() : Brand::standardRed(), toolBlock_);
            // The name is never shortened; only the summary keeps to one line.
            QLabel* name = textLabel(QString::fromStdString(result.toolName), nameFont, whiteAt(0.5), toolBlock_);
            name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            // ElidedLabel starts with an Ignored width, which a layout counts as zero. The policy
            // set below replaces it, so the summary's full width counts towards the width of the
            // block.
            auto* summary = new ElidedLabel(1, Qt::ElideRight, toolBlock_);
            summary->setFont(caption2);
            summary->setColor(whiteAt(0.4));
            summary->setText(QString::fromStdString(result.summary));
            // Its whole width when there is room, elided when there is not.
            summary->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            line->addWidget(mark, 0, Qt::AlignVCenter);
            line->addWidget(name, 0, Qt::AlignVCenter);
            // The stretch gives spare width to the summary, and the name's Fixed policy leaves the
            // summary to shrink when room is short.
            line->addWidget(summary, 1, Qt::AlignVCenter);
            lines->addLayout(line);
            // The values follow the field order of ToolLine. The pointers stay valid as long as
            // toolBlock_, the parent of all three widgets.
            toolLines_.push_back({result.success, mark, name, summary});
        }
        // As wide as its lines need, at most the column.
        toolBlock_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        column->addWidget(toolBlock_, 0, Qt::AlignLeft);
    }
    row->addLayout(column, 1);
}

// Defined here because Avatar is only declared in the header and its fields can be read only once
// the class is complete.
std::string_view MessageRow::avatarSymbol() const { return avatar_->symbol_; }
const QColor& MessageRow::avatarGlyphColor() const { return avatar_->glyph_; }
const QColor& MessageRow::avatarDiscColor() const { return avatar_->disc_; }
