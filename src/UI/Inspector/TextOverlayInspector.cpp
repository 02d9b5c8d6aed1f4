#include "UI/Inspector/TextOverlayInspector.h"

#include "Document/NewTextOverlay.h"
#include "Document/TimeMap.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/SectionHeader.h"
#include "UI/Sheets/SheetChrome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A row's faint rounded plate.
class OverlayRow final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(plate, whiteAt(0.05));
    }
};

QFont buttonFont() { return systemFont(TextRole::caption, FontDesign::standard, QFont::Medium); }

} // namespace

TextOverlayInspector::TextOverlayInspector(const Clip& clip, ClipUpdate onUpdate)
    : InspectorPanel(std::move(onUpdate)), list_(new QWidget), listColumn_(new QVBoxLayout(list_))
{
    setObjectName(QStringLiteral("TextOverlayInspector"));
    column().setSpacing(14);
    column().addWidget(sectionHeader(localizedText("inspector.text.header")));
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(14);
    column().addWidget(list_);
    setClip(clip);
}

void TextOverlayInspector::setClip(const Clip& clip)
{
    clip_ = clip;
    // Deleted later: the pressed button may be among the widgets replaced.
    while (QLayoutItem* item = listColumn_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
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
    connect(button, &QPushButton::clicked, this,
            [this, style, position, textKey] { addOverlay(style, position, textKey); });
    return button;
}

void TextOverlayInspector::addOverlay(const TextStyle& style, TextOverlay::Position position, const char* textKey)
{
    // The default text in the language of the moment of the press.
    const TextOverlay overlay = newTextOverlay(overlayPlacement(clip_, kNewTextOverlaySeconds),
                                               localizedText(textKey).toStdString(), style, position);
    onUpdate([overlay](Clip& changed) { changed.textOverlays.push_back(overlay); });
}

QWidget* TextOverlayInspector::overlayRow(const TextOverlay& overlay)
{
    auto* row = new OverlayRow;
    row->setObjectName(QStringLiteral("TextOverlayRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 8, 10, 8);
    line->setSpacing(8);
    line->addWidget(new SheetDecoration("textformat", 12, whiteAt(0.6), row));
    auto* text = new ElidedLabel(1, Qt::ElideRight, row);
    text->setFont(systemFont(TextRole::caption));
    text->setColor(whiteAt(0.85));
    text->setText(QString::fromStdString(overlay.text));
    line->addWidget(text, 1);
    auto* remove = new QToolButton(row);
    remove->setAutoRaise(true);
    remove->setIcon(QIcon(Symbols::pixmap("trash", 12, whiteAt(0.4), devicePixelRatioF())));
    remove->setAccessibleName(localizedText("inspector.text.delete"));
    remove->setAccessibleDescription(localizedText("inspector.text.delete.hint"));
    remove->setToolTip(localizedText("inspector.text.delete"));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    const Uuid id = overlay.id;
    connect(remove, &QToolButton::clicked, this, [this, id] {
        onUpdate([id](Clip& changed) {
            std::erase_if(changed.textOverlays, [&](const TextOverlay& item) { return item.id == id; });
        });
    });
    line->addWidget(remove);
    return row;
}
