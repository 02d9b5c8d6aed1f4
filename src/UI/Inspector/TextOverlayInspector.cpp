/*
 * Lists a clip's text overlays and edits the words of the chosen one. Changes leave through
 * onUpdate() as functions that alter a clip, while clip_ is replaced only in setClip(), which also
 * rebuilds the rows. The choice is held as an id and not as a pointer or index, so it survives
 * that replacement. The words field is built once and outlives the rows; its modified flag tells
 * showWords() whether typing is in progress. Anything that moves the choice to another overlay
 * must call commitWords() first.
 */
#include "UI/Inspector/TextOverlayInspector.h"

#include "Compositor/TextOverlayRenderer.h"
#include "Document/NewTextOverlay.h"
#include "Document/TimeMap.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/SectionHeader.h"
#include "UI/Inspector/TextOverlayRow.h"
#include "UI/Sheets/SheetChrome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

QFont buttonFont() { return systemFont(TextRole::caption, FontDesign::standard, QFont::Medium); }

} // namespace

// The layout is created on list_, so list_ has to stay declared before listColumn_: members are
// initialised in the order of their declaration.
TextOverlayInspector::TextOverlayInspector(const Clip& clip, ClipUpdate onUpdate, std::function<double()> playhead)
    : InspectorPanel(std::move(onUpdate))
    , playhead_(std::move(playhead))
    , list_(new QWidget)
    , listColumn_(new QVBoxLayout(list_))
    , editor_(new QWidget)
{
    setObjectName(QStringLiteral("TextOverlayInspector"));
    column().setSpacing(14);
    column().addWidget(sectionHeader(localizedText("inspector.text.header")));
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(14);
    column().addWidget(list_);

    // The words of the chosen overlay; kept across redraws so that typing goes on.
    editor_->setObjectName(QStringLiteral("TextOverlayWordsEditor"));
    auto* editorColumn = new QVBoxLayout(editor_);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(6);
    wordsLabel_ = textLabel(localizedText("inspector.text.words"), buttonFont(), whiteAt(0.85), editor_);
    editorColumn->addWidget(wordsLabel_);
    words_ = new QLineEdit(editor_);
    words_->setObjectName(QStringLiteral("TextOverlayWords"));
    words_->setAccessibleName(localizedText("inspector.text.words"));
    words_->setFont(systemFont(TextRole::body));
    wordsLabel_->setBuddy(words_);
    // Sent on Return and again when the field loses focus; the second call finds nothing new to
    // store if the clip was refreshed in between.
    connect(words_, &QLineEdit::editingFinished, this, &TextOverlayInspector::commitWords);
    editorColumn->addWidget(words_);
    column().addWidget(editor_);
    // Comes last because it fills the list and the words field, which must both exist by then.
    setClip(clip);
}

void TextOverlayInspector::setClip(const Clip& clip)
{
    clip_ = clip;
    // A choice whose overlay is no longer in the clip is dropped, for instance after a delete or
    // an undo, before showWords() and the rows read it.
    if (chosen_ && std::none_of(clip.textOverlays.begin(), clip.textOverlays.end(),
                                [&](const TextOverlay& overlay) { return overlay.id == *chosen_; }))
        chosen_.reset();
    showWords();
    // Deleted later: the pressed button may be among the widgets replaced.
    while (QLayoutItem* item = listColumn_->takeAt(0)) {
        // Detaching takes the old widget out of the list at once, while its deletion waits for the
        // event loop, so a click handler still running on it can return.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt() hands the layout item to the caller, and deleting it does not delete the widget
        // it held.
        delete item;
    }
    if (clip.textOverlays.empty()) {
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("TextOverlayEmptyState"));
        auto* centred = new QVBoxLayout(empty);
        centred->setContentsMargins(0, 12, 0, 0);
        centred->setSpacing(10);
        QLabel* note = textLabel(localizedText("inspector.text.empty"), systemFont(TextRole::caption), whiteAt(0.4), empty);
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignHCenter);
        centred->addWidget(note);
        centred->addWidget(addButton("inspector.text.addTitleCard", "plus.rectangle.on.rectangle", TextStyle::titleCard(),
                                     TextOverlay::Position::middleCenter, "inspector.text.titleCard.default"),
                           0, Qt::AlignHCenter);
        centred->addWidget(addButton("inspector.text.addLowerThird", "rectangle.bottomthird.inset.filled",
                                     TextStyle::lowerThird(), TextOverlay::Position::lowerThird,
                                     "inspector.text.lowerThird.default"),
                           0, Qt::AlignHCenter);
        centred->addWidget(addButton("inspector.text.addCaption", "captions.bubble", TextStyle::caption(),
                                     TextOverlay::Position::bottomCenter, "inspector.text.caption.default"),
                           0, Qt::AlignHCenter);
        listColumn_->addWidget(empty);
        empty->show();   // a layout shows what joins a shown parent only later
        return;
    }
    for (const TextOverlay& overlay : clip.textOverlays)
        listColumn_->addWidget(overlayRow(overlay));
    listColumn_->addWidget(addButton("inspector.text.addOverlay", "plus", TextStyle::lowerThird(),
                                     TextOverlay::Position::lowerThird, "inspector.text.new.default"),
                           0, Qt::AlignLeft);
    // Each item here was added as a widget, so widget() is not null; a spacer or nested layout in
    // this column would break that.
    for (int i = 0; i < listColumn_->count(); ++i)
        listColumn_->itemAt(i)->widget()->show();   // a layout shows them only later
}

QWidget* TextOverlayInspector::addButton(const char* labelKey, std::string_view symbol, const TextStyle& style,
                                         TextOverlay::Position position, const char* textKey)
{
    auto* button = new QPushButton(localizedText(labelKey));
    button->setFont(buttonFont());
    button->setIcon(QIcon(Symbols::pixmap(symbol, 12, Qt::white, devicePixelRatioF())));
    button->setCursor(Qt::PointingHandCursor);
    // The style is copied into the handler, but textKey is kept as a bare pointer, so it must
    // outlive the button, as a string literal does. The text is looked up at the press and not
    // here.
    connect(button, &QPushButton::clicked, this,
            [this, style, position, textKey] { addOverlay(style, position, textKey); });
    return button;
}

void TextOverlayInspector::addOverlay(const TextStyle& style, TextOverlay::Position position, const char* textKey)
{
    // Must run before chosen_ changes below, since the typed words are stored under the id it
    // holds.
    commitWords();   // what was typed for the chosen overlay is kept
    const std::optional<double> playhead = playhead_ ? std::optional(playhead_()) : std::nullopt;
    // Without a playhead the offset is -1, which fails the test below just as a playhead before
    // the clip does. The clip's end is outside: for a clip from 10 to 15 s, a playhead at 12 gives
    // an offset of 2 and counts, while one at 15 does not.
    const double offset = playhead ? *playhead - clip_.timelineStart.seconds : -1;
    const bool atPlayhead = offset >= 0 && offset < clip_.timelineDuration().seconds;
    // The frame under the playhead shows the new title whole: it begins as much earlier as
    // its fade-in lasts (on the recording's axis, where the fade runs), and without a fade
    // where the clip leaves no room for one.
    const double shownAt = atPlayhead ? recordingSeconds(clip_, offset) : 0;
    std::optional<double> from = playhead;
    // The fade-in is subtracted in recording time, and the result is turned back into clip time
    // and then timeline time. Where that would fall before the clip, the start is held at the
    // clip's first moment. A playhead outside the clip is passed on as it is.
    if (atPlayhead)
        from = clip_.timelineStart.seconds
               + std::max(0.0, clipSeconds(clip_, shownAt - TextOverlayRenderer::entranceSeconds));
    // The default text in the language of the moment of the press.
    TextOverlay overlay = newTextOverlay(overlayPlacementAt(clip_, kNewTextOverlaySeconds, from),
                                         localizedText(textKey).toStdString(), style, position);
    // Asks how far the fade would be at the playhead for the start really given. The 1e-9 absorbs
    // rounding, so that a title starting exactly one fade earlier is not taken for an unfinished
    // one and stripped of its animation.
    if (atPlayhead && TextOverlayRenderer::entrance(shownAt - overlay.timeRange.start.seconds + 1e-9) < 1)
        overlay.animation = TextOverlay::Animation::none;
    // Set before the update, so that a setClip() it leads to already finds the new overlay chosen,
    // outlines its row and enables the field.
    chosen_ = overlay.id;
    onUpdate([overlay](Clip& changed) { changed.textOverlays.push_back(overlay); });
    // The placeholder words are selected: what the user types next replaces them.
    words_->setText(QString::fromStdString(overlay.text));
    words_->setFocus(Qt::OtherFocusReason);
    words_->selectAll();
}

void TextOverlayInspector::choose(const Uuid& id)
{
    // Clicking the row already chosen leaves the field alone, so unfinished typing and the cursor
    // stay as they are.
    if (chosen_ == id)
        return;
    commitWords();   // what was typed for the previous overlay is kept
    chosen_ = id;
    // Hands the inspector its own clip again to redraw the outlines and load the new words.
    // commitWords() has cleared the modified flag, without which showWords() would leave the
    // previous overlay's words in the field.
    setClip(clip_);
    words_->setFocus(Qt::MouseFocusReason);
    words_->selectAll();
}

void TextOverlayInspector::showWords()
{
    // With nothing chosen no overlay matches, so one test against end() covers both no choice and
    // an id that is gone.
    const auto overlay = std::find_if(clip_.textOverlays.begin(), clip_.textOverlays.end(),
                                      [&](const TextOverlay& each) { return chosen_ && each.id == *chosen_; });
    // With texts but none chosen, the field says how to choose one.
    editor_->setVisible(!clip_.textOverlays.empty());
    const bool chosen = overlay != clip_.textOverlays.end();
    words_->setEnabled(chosen);
    words_->setPlaceholderText(localizedText(chosen ? "inspector.text.words.placeholder" : "inspector.text.words.choose"));
    if (!chosen) {
        words_->clear();
        return;
    }
    const QString stored = QString::fromStdString(overlay->text);
    // Words being typed stay until they are finished.
    if (words_->text() != stored && !words_->isModified())
        words_->setText(stored);
}

void TextOverlayInspector::commitWords()
{
    const auto overlay = std::find_if(clip_.textOverlays.begin(), clip_.textOverlays.end(),
                                      [&](const TextOverlay& each) { return chosen_ && each.id == *chosen_; });
    // Reached with no choice, or with an id that clip_ does not hold; the typed words then have no
    // overlay to go to.
    if (overlay == clip_.textOverlays.end())
        return;
    const std::string typed = words_->text().trimmed().toStdString();
    // Cleared before the update, so that a refresh it causes may write the stored words into the
    // field.
    words_->setModified(false);
    if (typed.empty()) {
        // Words nobody can see: the delete button removes an overlay.
        words_->setText(QString::fromStdString(overlay->text));
        return;
    }
    // Unchanged words make no update and so no undo step: with "Hello" stored, typing " Hello " is
    // trimmed to the same text and ends here.
    if (typed == overlay->text)
        return;
    // Copied out because the iterator points into clip_, which a refresh during the update would
    // replace.
    const Uuid id = overlay->id;
    onUpdate([id, typed](Clip& changed) {
        for (TextOverlay& each : changed.textOverlays) {
            if (each.id == id)
                each.text = typed;
        }
    });
}

QWidget* TextOverlayInspector::overlayRow(const TextOverlay& overlay)
{
    // The handlers below outlive the reference passed in, so they hold the id by value.
    const Uuid id = overlay.id;
    // Comparing an empty choice with an id gives false, so no row is outlined while nothing is
    // chosen.
    auto* row = new TextOverlayRow(chosen_ == id, [this, id] { choose(id); });
    row->setObjectName(QStringLiteral("TextOverlayRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 8, 10, 8);
    line->setSpacing(8);
    line->addWidget(new SheetDecoration("textformat", 12, whiteAt(0.6), row));
    auto* text = new ElidedLabel(1, Qt::ElideRight, row);
    text->setFont(systemFont(TextRole::caption));
    text->setColor(whiteAt(0.85));
    text->setText(QString::fromStdString(overlay.text));
    // The stretch gives the text all the spare width and so pushes the delete button to the right
    // edge.
    line->addWidget(text, 1);
    auto* remove = new QToolButton(row);
    remove->setAutoRaise(true);
    remove->setIcon(QIcon(Symbols::pixmap("trash", 12, whiteAt(0.4), devicePixelRatioF())));
    remove->setAccessibleName(localizedText("inspector.text.delete"));
    remove->setAccessibleDescription(localizedText("inspector.text.delete.hint"));
    remove->setToolTip(localizedText("inspector.text.delete"));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The button takes the left press itself, so deleting does not also choose the row. The
    // overlay is found by id at the time of the update, and setClip() later drops the choice if it
    // was this one.
    connect(remove, &QToolButton::clicked, this, [this, id] {
        onUpdate([id](Clip& changed) {
            std::erase_if(changed.textOverlays, [&](const TextOverlay& item) { return item.id == id; });
        });
    });
    line->addWidget(remove);
    return row;
}
