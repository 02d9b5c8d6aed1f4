/*
 * Stands in for screens that are not built yet, as an embeddable widget and as a dialog. Both
 * centre the same heading and note between two stretches through addTexts(); the widget can then
 * be given buttons, while the dialog brings its own close button.
 */
#include "UI/PlaceholderView.h"

#include "UI/Design/Brand.h"
#include "UI/Localization/LocalizedText.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void addTexts(QVBoxLayout& layout, const QString& title)
{
    // The labels start without a parent; adding them to the layout hands them to the widget that
    // owns it.
    auto* heading = new QLabel(title);
    heading->setFont(Brand::Typography::display());
    heading->setAlignment(Qt::AlignCenter);
    // Plain text shows markup characters in a title as they are.
    heading->setTextFormat(Qt::PlainText);
    auto* note = new QLabel(localizedText("placeholder.notBuilt", "This part of Velnor Screen is not built yet."));
    note->setFont(Brand::Typography::callout());
    note->setAlignment(Qt::AlignCenter);
    note->setForegroundRole(QPalette::PlaceholderText);
    layout.addWidget(heading);
    layout.addWidget(note);
}

} // namespace

PlaceholderView::PlaceholderView(const QString& viewName, const QString& title, QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this))
{
    setObjectName(viewName);
    layout_->setSpacing(static_cast<int>(Brand::Spacing::md));
    layout_->addStretch();
    addTexts(*layout_, title);
    layout_->addStretch();
}

QPushButton* PlaceholderView::addButton(const QString& text)
{
    // The lower stretch is the last item, so count() - 1 inserts just before it: index 3 of four
    // items at first, then 4, which puts later buttons below earlier ones.
    auto* button = new QPushButton(text);
    button->setDefault(true);
    // Above the lower stretch, centred.
    layout_->insertWidget(layout_->count() - 1, button, 0, Qt::AlignHCenter);
    return button;
}

PlaceholderSheet::PlaceholderSheet(const QString& viewName, const QString& title, QWidget* parent) : QDialog(parent)
{
    setObjectName(viewName);
    setWindowTitle(title);
    resize(480, 320);
    auto* layout = new QVBoxLayout(this);
    const int margin = static_cast<int>(Brand::Spacing::xl);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addStretch();
    addTexts(*layout, title);
    layout->addStretch();
    auto* close = new QPushButton(localizedText("common.close", "Close"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
}
