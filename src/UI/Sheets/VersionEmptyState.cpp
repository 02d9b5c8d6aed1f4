/*
 * Shows a centred column of symbol, title and description, for panes that have nothing else to
 * display. The constructor lays out three blank labels, and a later call to show fills them, as
 * often as the message changes.
 */
#include "UI/Sheets/VersionEmptyState.h"

#include "UI/Design/DarkAppearance.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QColor emptyStateSecondaryColor()
{
    return darkPalette().color(QPalette::PlaceholderText);
}

} // namespace

VersionEmptyState::VersionEmptyState(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    // This stretch and the equal one at the end share the spare height, which keeps the column in
    // the middle.
    column->addStretch(1);
    symbol_ = new QLabel(this);
    column->addWidget(symbol_, 0, Qt::AlignHCenter);
    title_ = textLabel({}, systemFont(TextRole::title3, FontDesign::standard, QFont::DemiBold), Qt::white, this);
    title_->setObjectName(name + QStringLiteral("Title"));
    title_->setAlignment(Qt::AlignHCenter);
    column->addWidget(title_);
    description_ = textLabel({}, systemFont(TextRole::callout), emptyStateSecondaryColor(), this);
    description_->setObjectName(name + QStringLiteral("Description"));
    description_->setAlignment(Qt::AlignHCenter);
    description_->setWordWrap(true);
    column->addWidget(description_);
    column->addStretch(1);
}

// Sets the texts only. This overload hides QWidget::show() for callers that hold this type, and it
// does not make the widget visible.
void VersionEmptyState::show(const QString& title, std::string_view symbol, const QString& description)
{
    symbol_->setPixmap(Symbols::pixmap(symbol, 36, emptyStateSecondaryColor(), devicePixelRatioF()));
    title_->setText(title);
    description_->setText(description);
}
