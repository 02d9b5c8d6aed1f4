/*
 * Builds the tip card once and refills it for each step. The constructor lays out a header, an
 * empty text column and a footer; showTip sets the counter, makes a new title and body in that
 * column, moves the dots and words the button. The card itself reacts to no clicks: its parts are
 * public, and the overlay connects and reads them. The title and body pointers are null until the
 * first showTip, and each later call replaces them.
 */
#include "UI/Tutorial/TutorialCard.h"

#include "UI/Controls/WrappedText.h"
#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Tutorial/ProgressDots.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

TutorialCard::TutorialCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TutorialCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    counter = new QLabel;
    counter->setObjectName(QStringLiteral("TutorialCounter"));
    QFont counterFont = systemFont(TextRole::caption2, FontDesign::standard, QFont::Bold);
    counterFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    counter->setFont(counterFont);
    counter->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::accent().name()));
    header->addWidget(counter);
    header->addStretch(1);
    skip = new QPushButton(localizedText("tutorial.skipTour"));
    skip->setObjectName(QStringLiteral("TutorialSkip"));
    skip->setFlat(true);
    skip->setCursor(Qt::PointingHandCursor);
    // Neither a click nor Tab moves the keyboard focus here; Return and Escape come in through the
    // overlay's shortcuts.
    skip->setFocusPolicy(Qt::NoFocus);
    skip->setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::Medium));
    skip->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: rgba(255, 255, 255, 0.55); }"));
    skip->setAccessibleName(localizedText("tutorial.skipTour.a11y"));
    skip->setAccessibleDescription(localizedText("tutorial.skipTour.a11yHint"));
    header->addWidget(skip);
    // The counter and button were made without a parent; joining the card's own layout makes them
    // its children.
    column->addLayout(header);

    // Stays empty until showTip fills it, which fixes the texts' place between header and footer.
    texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(12);
    column->addLayout(texts);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 4, 0, 0);
    footer->setSpacing(8);
    dots = new ProgressDots(this);
    footer->addWidget(dots, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    next = new QPushButton;
    next->setObjectName(QStringLiteral("TutorialNext"));
    next->setCursor(Qt::PointingHandCursor);
    next->setFocusPolicy(Qt::NoFocus);
    next->setFont(systemFont(TextRole::body, FontDesign::standard, QFont::DemiBold));
    next->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; border-radius: 9px; padding: 8px 18px;"
                                       " background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %1, stop: 1 %2); }")
                            .arg(Brand::primary().name(), Brand::primaryHigh().name()));
    footer->addWidget(next);
    column->addLayout(footer);
}

void TutorialCard::showTip(TutorialStep step)
{
    // Raw values count from 0, so importMedia is tip 1 and exportButton tip 5 of 5.
    const int number = Tutorial::rawValue(step) + 1;
    const int count = static_cast<int>(Tutorial::allSteps.size());
    counter->setText(localizedText("tutorial.overlay.tip", "Tip %1 of %2").arg(number).arg(count));
    // The texts are made anew for each tip: each wraps to its own height.
    while (QLayoutItem* item = texts->takeAt(0)) {
        // takeAt hands over the layout item only, and deleting that would leave the widget a child
        // of the card. The widget goes first because it is reached through the item.
        delete item->widget();
        delete item;
    }
    // After the loop above, title and body still point to the deleted widgets, so nothing may use
    // them before they are set again here.
    title = new WrappedText(Tutorial::title(step), systemFont(TextRole::title3, FontDesign::rounded, QFont::Bold), Qt::white,
                            0, WrappedText::Role::heading);
    title->setObjectName(QStringLiteral("TutorialTitle"));
    body = new WrappedText(Tutorial::body(step), systemFont(TextRole::body), whiteAt(0.78), 3);
    body->setObjectName(QStringLiteral("TutorialBody"));
    texts->addWidget(title);
    texts->addWidget(body);
    // Children made after the card is on screen show only when asked to.
    title->show();
    body->show();
    dots->setCurrent(number - 1);
    // The overlay's advance() tests for the same step to end the tour. The two tests must agree,
    // or the button's words and its effect part ways.
    const bool last = step == TutorialStep::exportButton;
    next->setText(localizedText(last ? "tutorial.gotIt" : "tutorial.next"));
    next->setAccessibleName(localizedText(last ? "tutorial.finish.a11y" : "tutorial.nextTip.a11y"));
    next->setAccessibleDescription(localizedText(last ? "tutorial.finish.a11yHint" : "tutorial.nextTip.a11yHint"));
}

void TutorialCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-pixel border is centred on its path, so half a pixel of inset keeps it whole: at a
    // width of 420 the path runs from 0.5 to 419.5 and the stroke from 0 to 420.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A dark, slightly see-through plate: the desktop has no blurred material here.
    painter.fillPath(roundedRectPath(plate, 16), QColor(28, 28, 38, 235));
    painter.setPen(QPen(whiteAt(0.16), 1));
    painter.drawPath(roundedRectPath(plate, 16));
}
