/*
 * Builds the editor's empty state, veil and cards in code: each constructor fills a layout once
 * with localized text and symbols, and the paint handlers draw only the frame, tint or veil behind
 * those children. The overlay starts hidden and knows nothing of its card, which the caller adds
 * through layout(). Only the empty state acts on input: its button moves the root state to the
 * source picker. Labels are made without a parent and get one when they join a layout.
 */
#include "UI/Editor/EditorCards.h"

#include "App/AppState.h"
#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/Symbols.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Sheets/SheetChrome.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* editorCardLabel(const QString& text, QFont font, double whiteOpacity)
{
    QLabel* made = textLabel(text, font, whiteAt(whiteOpacity), nullptr);
    made->setAlignment(Qt::AlignCenter);
    return made;
}

// Takes the font by value, so the caller's font keeps its own weight.
QFont editorCardWeight(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

} // namespace

EditorEmptyState::EditorEmptyState(AppState& state)
{
    setObjectName(QStringLiteral("EditorEmptyState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(18);
    // This stretch and the one after the button share the spare height equally, which keeps the
    // group in the vertical middle.
    column->addStretch();
    column->addWidget(new SheetDecoration("video.slash", 60, whiteAt(0.2), nullptr), 0, Qt::AlignHCenter);
    column->addWidget(editorCardLabel(localizedText("editor.empty.dropHint"),
                                      editorCardWeight(Brand::Typography::headline(), QFont::DemiBold), 0.7));
    column->addWidget(editorCardLabel(localizedText("editor.empty.subtitle"), Brand::Typography::caption(), 0.4));
    auto* record = new QPushButton(localizedText("welcome.newRecording"));
    record->setObjectName(QStringLiteral("EmptyStateNewRecording"));
    record->setIcon(QIcon(Symbols::pixmap("record.circle", 14, Qt::white, devicePixelRatioF())));
    record->setAccessibleName(localizedText("welcome.newRecording"));
    record->setAccessibleDescription(localizedText("welcome.newRecording.hint"));
    record->setFont(editorCardWeight(record->font(), QFont::DemiBold));
    record->setCursor(Qt::PointingHandCursor);
    record->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                                         " padding: 10px 18px; }")
                              .arg(Brand::destructive().name()));
    // The lambda holds a reference to the root state, which must therefore outlive this widget.
    connect(record, &QPushButton::clicked, this, [&state] { state.setScreen(AppScreen::sourcePicker); });
    column->addSpacing(8);
    column->addWidget(record, 0, Qt::AlignHCenter);
    column->addStretch();
}

void EditorEmptyState::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(255, 255, 255, 31), 2);
    pen.setDashPattern({5, 3});   // 10 on, 6 off at a width of 2
    painter.setPen(pen);
    // The inset of 21 is a margin of 20 plus half the pen's width of 2, so the outer edge of the
    // stroke lies 20 from the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(21, 21, -21, -21), 20, 20);
}

EditorOverlay::EditorOverlay(const QString& name, double veil, QWidget* parent) : QWidget(parent), veil_(veil)
{
    setObjectName(name);
    // Mouse events pass through the children too, so a card inside the overlay can't take clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    layout_ = new QVBoxLayout(this);
    // With an alignment the layout keeps to its size hint and sits in the centre; without one it
    // would fill the whole overlay and stretch the card.
    layout_->setAlignment(Qt::AlignCenter);
    hide();
}

void EditorOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The veil is an opacity from 0 to 1 and the product is cut to a whole number: 0.5 gives
    // 127.5, hence alpha 127.
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(veil_ * 255)));
}

EditorDropCard::EditorDropCard()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(14);
    column->addWidget(new SheetDecoration("square.and.arrow.down.on.square", 60, whiteAt(0.92), nullptr), 0, Qt::AlignHCenter);
    column->addWidget(editorCardLabel(localizedText("editor.drop.title"),
                                      editorCardWeight(Brand::Typography::headline(), QFont::DemiBold), 1));
    QFont formats = Brand::Typography::timecode();
    // Borrows the caption's size for the timecode face. This needs a caption font sized in pixels,
    // since pixelSize() is -1 for one sized in points.
    formats.setPixelSize(Brand::Typography::caption().pixelSize());
    column->addWidget(editorCardLabel(localizedText("editor.drop.formats"), editorCardWeight(formats, QFont::Medium), 0.65));
}

void EditorDropCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the pen's width of 3 on each side keeps the whole stroke inside the widget, where it
    // would otherwise be clipped.
    const QRectF card = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QColor tint = Brand::primary();
    tint.setAlphaF(0.08f);
    QPainterPath shape;
    shape.addRoundedRect(card, 20, 20);
    // The tint goes down before the frame, so it doesn't wash over the inner half of the stroke.
    painter.fillPath(shape, tint);
    QPen pen(Brand::primary(), 3);
    // Dash lengths count in pen widths: at a width of 3 this is 10 on, 6 off.
    pen.setDashPattern({10.0 / 3, 2});
    painter.setPen(pen);
    painter.drawPath(shape);
}

EditorImportingCard::EditorImportingCard() : RoundedPanel({.fill = QColor(0, 0, 0, 204), .radius = 12})
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 14, 22, 14);
    row->setSpacing(12);
    row->addWidget(editorCardLabel(localizedText("editor.importing"),
                                   editorCardWeight(Brand::Typography::callout(), QFont::DemiBold), 1));
}
