/*
 * Tells the user about a newer version and offers the choices the checker allows. The constructor
 * builds the labels and buttons once; refresh() then fills, shows or hides them, at the start and
 * on two checker signals. An optional update can be skipped, put off or downloaded, each of which
 * closes the dialog. A mandatory one leaves only quitting and downloading, and the user cannot
 * dismiss the dialog.
 */
#include "UI/Shell/UpdateNotificationView.h"

#include "Ecosystem/UpdateChecker.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel* label(const QString& content, const QFont& font, QWidget* parent)
{
    auto* result = new QLabel(content, parent);
    result->setFont(font);
    // Without this a label guesses the format and would render text that looks like HTML.
    result->setTextFormat(Qt::PlainText);
    return result;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 30);"));
    return line;
}

// Label text is drawn in the WindowText role. The colour is copied from the palette as it is now,
// so a later change of the placeholder colour does not carry over.
void useSecondaryColor(QWidget& widget)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    widget.setPalette(palette);
}

// The prominent button of the row, filled with the primary colour.
void makeProminent(QPushButton& button)
{
    const QColor fill = Brand::primary();
    // Chained arg calls fill the lowest free number each time: the fill colour, the corner radius,
    // then the pressed colour.
    button.setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: %2px;"
                                        " padding: 5px 14px; }"
                                        "QPushButton:pressed { background: %3; }")
                             .arg(fill.name())
                             .arg(Brand::Radius::sm)
                             .arg(Brand::primaryHigh().name()));
}

} // namespace

UpdateNotificationView::UpdateNotificationView(UpdateChecker& checker, std::function<void()> quitApplication,
                                               QWidget* parent)
    : QDialog(parent), checker_(checker), quitApplication_(std::move(quitApplication))
{
    setWindowTitle(localizedText("shell.update.updateAvailable"));
    setModal(true);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);
    column->setContentsMargins(24, 24, 24, 24);

    auto* icon = new QLabel(this);
    icon->setPixmap(Symbols::pixmap("arrow.down.circle.fill", 44, Brand::primary(), devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);

    column->addWidget(label(localizedText("shell.update.updateAvailable"), systemFont(TextRole::title2, FontDesign::standard, QFont::Bold), this),
                      0, Qt::AlignHCenter);

    mandatoryNote_ = label(localizedText("shell.update.requiredUpdateMustInstalled"), systemFont(TextRole::caption), this);
    mandatoryNote_->setWordWrap(true);
    mandatoryNote_->setAlignment(Qt::AlignHCenter);
    mandatoryNote_->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::destructive().name()));
    column->addWidget(mandatoryNote_);

    version_ = label({}, systemFont(TextRole::subheadline), this);
    useSecondaryColor(*version_);
    column->addWidget(version_, 0, Qt::AlignHCenter);

    column->addWidget(divider(this));

    // The heading and the notes share one container so that refresh() can hide them together.
    whatsNew_ = new QWidget(this);
    auto* notesColumn = new QVBoxLayout(whatsNew_);
    notesColumn->setContentsMargins(0, 0, 0, 0);
    notesColumn->setSpacing(6);
    notesColumn->addWidget(label(localizedText("shell.update.whatsNew"), systemFont(TextRole::headline, FontDesign::standard, QFont::DemiBold), whatsNew_));
    auto* scroller = new QScrollArea(whatsNew_);
    scroller->setFixedHeight(140);
    scroller->setFrameShape(QFrame::NoFrame);
    // The label follows the viewport's width, so long notes wrap and scroll only downwards, which
    // fits the horizontal bar being off.
    scroller->setWidgetResizable(true);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Release notes come from the network: plain text, never markup or links.
    releaseNotes_ = label({}, systemFont(TextRole::body), scroller);
    releaseNotes_->setObjectName(QStringLiteral("releaseNotes"));
    releaseNotes_->setWordWrap(true);
    releaseNotes_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    releaseNotes_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    useSecondaryColor(*releaseNotes_);
    scroller->setWidget(releaseNotes_);
    notesColumn->addWidget(scroller);
    column->addWidget(whatsNew_);

    column->addWidget(divider(this));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    skip_ = new QPushButton(localizedText("shell.update.skip"), this);
    later_ = new QPushButton(localizedText("shell.update.later"), this);
    quit_ = new QPushButton(localizedText("shell.update.quit"), this);
    download_ = new QPushButton(this);
    makeProminent(*download_);
    // Hidden buttons leave no gap, so this one order serves both cases: Skip, Later, Download, or
    // Quit, Download. Without autoDefault, Enter does not press one of them by itself.
    for (QPushButton* button : {quit_, skip_, later_, download_}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    column->setAlignment(buttons, Qt::AlignHCenter);

    connect(skip_, &QPushButton::clicked, this, [this] {
        checker_.skipVersion();
        dismiss();
    });
    connect(later_, &QPushButton::clicked, this, &UpdateNotificationView::dismiss);
    connect(quit_, &QPushButton::clicked, this, [this] { quitApplication_(); });
    connect(download_, &QPushButton::clicked, this, &UpdateNotificationView::download);

    connect(&checker_, &UpdateChecker::latestVersionChanged, this, &UpdateNotificationView::refresh);
    connect(&checker_, &UpdateChecker::requiresMandatoryUpdateChanged, this, &UpdateNotificationView::refresh);
    refresh();
}

void UpdateNotificationView::refresh()
{
    const bool mandatory = checker_.requiresMandatoryUpdate();
    const std::optional<RemoteVersionInfo>& latest = checker_.latestVersion();

    mandatoryNote_->setVisible(mandatory);
    // With no known version both parts are hidden and keep their old texts until a version arrives
    // and replaces them.
    version_->setVisible(latest.has_value());
    whatsNew_->setVisible(latest.has_value());
    if (latest) {
        version_->setText(QStringLiteral("v") + QString::fromStdString(latest->version));
        releaseNotes_->setText(QString::fromStdString(latest->releaseNotes));
    }
    skip_->setVisible(!mandatory);
    later_->setVisible(!mandatory);
    quit_->setVisible(mandatory);
    download_->setText(localizedText(mandatory ? "shell.update.downloadNow" : "shell.update.download"));

    // Fixed width; the height follows what is shown.
    layout()->activate();
    // Wrapped labels make the height depend on the width, so it is asked for at sheetWidth. The
    // layout is activated first so that the height takes in the visibility and text changes above.
    setFixedSize(sheetWidth, hasHeightForWidth() ? heightForWidth(sheetWidth) : sizeHint().height());
}

void UpdateNotificationView::download()
{
    checker_.downloadUpdate();
    // A mandatory update keeps the dialog open after the download is asked for, so Quit stays
    // within reach.
    if (!checker_.requiresMandatoryUpdate())
        dismiss();
}

void UpdateNotificationView::dismiss()
{
    // Calls the base class directly, past the override below, so it closes without asking whether
    // the update is mandatory. Its callers settle that: Skip and Later are hidden for a mandatory
    // update, and download() checks first.
    QDialog::reject();
}

void UpdateNotificationView::reject()
{
    // Esc and the window's close button both arrive here in a QDialog, so doing nothing keeps a
    // mandatory notice open.
    if (!checker_.requiresMandatoryUpdate())
        QDialog::reject();
}
