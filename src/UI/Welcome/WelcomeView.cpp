/*
 * Lays out the window's start page as one column of rows and keeps the permissions banner, the New
 * Recording button and the recent-projects area in step with the application state and the store.
 * The constructor creates the widgets once, connects the change signals, then calls
 * showPermissions and showRecents itself. After that, those two methods only switch visibility and
 * enabled state; no row is rebuilt. showRecents also prunes the store when the grid comes on
 * screen, and for that it shares one flag with the show and hide handlers and uses a second
 * against re-entry.
 */
#include "UI/Welcome/WelcomeView.h"

#include "App/AppState.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Welcome/BrandBadge.h"
#include "UI/Welcome/PermissionsBanner.h"
#include "UI/Welcome/RecentsGrid.h"
#include "UI/Welcome/WelcomeControls.h"
#include "UI/Controls/WrappedText.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Left and right margin shared by the banner row and the grid row, so that both line up on the
// same edges.
constexpr int kSideInset = 60;

QFont welcomeTitleFont()
{
    // The text role supplies family and weight; the pixel size then replaces the role's own size,
    // so the title stays 36 pixels high whatever that role is set to.
    QFont font = systemFont(TextRole::largeTitle, FontDesign::rounded, QFont::Bold);
    font.setPixelSize(36);
    return font;
}

} // namespace

WelcomeOptions::FooterLinks WelcomeOptions::FooterLinks::standard()
{
    // The values fill the struct in declaration order: tutorial, documentation, maker. All three
    // are QUrl, so swapping two would still compile.
    return {QUrl(QStringLiteral("https://tarnwick.tech/screen/tutorial")),
            QUrl(QStringLiteral("https://tarnwick.tech/screen/docs")), QUrl(QStringLiteral("https://tarnwick.tech"))};
}

// Keeps references to the state and the store, so both must outlive the view. The options are used
// up here: links, thumbnail reader and clock are handed on and not stored. The order of the
// additions to the column is the order from top to bottom.
WelcomeView::WelcomeView(AppState& state, RecentProjectsStore& recentProjects, WelcomeOptions options, QWidget* parent)
    : QWidget(parent), state_(state), recentProjects_(recentProjects)
{
    setObjectName(QStringLiteral("WelcomeView"));
    auto* column = new QVBoxLayout(this);
    // The footer sits 20 above the bottom edge.
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(28);
    // 20 is only the preferred height: the Expanding policy lets this spacer grow or shrink with
    // the window.
    column->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addWidget(makeBrand(), 0, Qt::AlignHCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(8);
    auto* title = new WrappedText(localizedText("welcome.brandName"), welcomeTitleFont(), Qt::white, 0,
                                  WrappedText::Role::heading, this);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    title->setAlignment(Qt::AlignHCenter);
    titles->addWidget(title);
    auto* tagline = new WrappedText(localizedText("welcome.tagline"), systemFont(TextRole::title3), whiteAt(0.6), 0,
                                    WrappedText::Role::text, this);
    tagline->setObjectName(QStringLiteral("welcomeTagline"));
    tagline->setAlignment(Qt::AlignHCenter);
    titles->addWidget(tagline);
    column->addLayout(titles);

    // The side margins belong to a row widget, not to the banner. Hiding the row therefore removes
    // banner and margins together, and the column closes the gap because a Qt layout gives hidden
    // widgets no room.
    bannerRow_ = new QWidget(this);
    auto* bannerLayout = new QHBoxLayout(bannerRow_);
    bannerLayout->setContentsMargins(kSideInset, 0, kSideInset, 0);
    banner_ = new PermissionsBanner(state_, bannerRow_);
    bannerLayout->addWidget(banner_);
    column->addWidget(bannerRow_);

    column->addWidget(makeActions(), 0, Qt::AlignHCenter);

    gridRow_ = new QWidget(this);
    auto* gridLayout = new QHBoxLayout(gridRow_);
    gridLayout->setContentsMargins(kSideInset, 8, kSideInset, 0);
    grid_ = new RecentsGrid(state_, recentProjects_, options.readThumbnail, options.now, gridRow_);
    gridLayout->addWidget(grid_);
    column->addWidget(gridRow_);

    sampleRow_ = new QWidget(this);
    auto* sampleLayout = new QVBoxLayout(sampleRow_);
    sampleLayout->setContentsMargins(0, 8, 0, 0);
    sampleLayout->setSpacing(0);
    const QString sampleTitle = localizedText("welcome.openSample", "Open Sample Project");
    sample_ = new SampleProjectButton(sampleTitle, sampleRow_);
    sample_->setObjectName(QStringLiteral("openSample"));
    sample_->setAccessibleName(sampleTitle);
    sample_->setAccessibleDescription(localizedText("welcome.view.openBundledWelcomeProject",
                                                    "Open the bundled welcome project to explore the editor"));
    // The cast drops the call's result: nothing on this screen reacts to it.
    connect(sample_, &QAbstractButton::clicked, this, [this] { (void)state_.openSampleProject(); });
    sampleLayout->addWidget(sample_, 0, Qt::AlignHCenter);
    // Fills the part of the row the button does not need, which keeps the button at the top. It
    // sits inside the row, so it vanishes with the row when projects are listed.
    sampleLayout->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addWidget(sampleRow_, 1);

    column->addWidget(makeFooter(options.links), 0, Qt::AlignHCenter);

    // showPermissions reads the state afresh and ignores which signal called it, so all three can
    // share it.
    connect(&state_, &AppState::permissionsChanged, this, &WelcomeView::showPermissions);
    connect(&state_.recording(), &RecordingSession::phaseChanged, this, &WelcomeView::showPermissions);
    connect(&state_, &AppState::isExportingChanged, this, &WelcomeView::showPermissions);
    connect(&recentProjects_, &RecentProjectsStore::projectsChanged, this, &WelcomeView::showRecents);
    // The signals report changes only, so the first state is set here. The view is not visible
    // yet, so showRecents just picks the row; the pruning waits for the show event.
    showPermissions();
    showRecents();
}

QWidget* WelcomeView::makeBrand()
{
    QColor purple(191, 90, 242);   // the desktop's standard purple
    purple.setAlphaF(0.4f);
    auto* mark = new BrandBadge(96, 44, {purple, 30, 12}, this);
    mark->setObjectName(QStringLiteral("brandMark"));
    return mark;
}

// Builds the button row and fills the three button members. It has to run before the first
// showPermissions, which dereferences newRecording_. The row owns the buttons as their Qt parent;
// the members only point at them.
QWidget* WelcomeView::makeActions()
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("welcomeActions"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    newRecording_ = new BigActionButton(localizedText("welcome.newRecording"), "record.circle.fill", Brand::destructive(),
                                        true, row);
    newRecording_->setObjectName(QStringLiteral("newRecording"));
    newRecording_->setAccessibleName(localizedText("welcome.newRecording"));
    newRecording_->setAccessibleDescription(localizedText("welcome.newRecording.hint"));
    connect(newRecording_, &QAbstractButton::clicked, this, [this] { state_.newRecording(); });

    openProject_ = new BigActionButton(localizedText("welcome.openProject"), "folder.fill", whiteAt(0.12), false, row);
    openProject_->setObjectName(QStringLiteral("openProject"));
    openProject_->setAccessibleName(localizedText("welcome.openProject"));
    openProject_->setAccessibleDescription(localizedText("welcome.openProject.hint"));
    connect(openProject_, &QAbstractButton::clicked, this, [this] { state_.openProject(); });

    liveMode_ = new BigActionButton(localizedText("welcome.view.liveMode"), "dot.radiowaves.left.and.right", whiteAt(0.12),
                                    false, row);
    liveMode_->setObjectName(QStringLiteral("liveMode"));
    liveMode_->setAccessibleName(localizedText("welcome.view.liveMode", "Live Mode"));
    liveMode_->setAccessibleDescription(localizedText("welcome.view.connectObsDriveLivestream",
                                                      "Connect to OBS to drive your livestream from Velnor Screen."));
    connect(liveMode_, &QAbstractButton::clicked, this, [this] {
        // A click while the live screen is already current asks for no second switch.
        if (state_.screen() != AppScreen::live)
            state_.setScreen(AppScreen::live);
    });

    layout->addWidget(newRecording_);
    layout->addWidget(openProject_);
    layout->addWidget(liveMode_);
    return row;
}

QWidget* WelcomeView::makeFooter(const WelcomeOptions::FooterLinks& links)
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("welcomeFooter"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    struct Entry {
        const char* name;
        const char* labelKey;
        const char* icon;
        QUrl url;
    };
    // The order of this table is both the order on screen and the order in links_: index 0 is the
    // tutorial, 1 the documentation, 2 the maker.
    const Entry entries[] = {
        {"tutorialLink", "welcome.footer.tutorial", "graduationcap", links.tutorial},
        {"docsLink", "welcome.footer.docs", "book", links.documentation},
        {"makerLink", "welcome.footer.tarnwick", "sparkles", links.maker},
    };
    // The count comes from links_, so the table needs a row for each of its slots; a new link
    // means changing both.
    for (std::size_t index = 0; index < links_.size(); ++index) {
        const Entry& entry = entries[index];
        auto* link = new FooterLink(localizedText(entry.labelKey), entry.icon, entry.url, row);
        link->setObjectName(QLatin1String(entry.name));
        link->setAccessibleName(link->text());
        link->setAccessibleDescription(localizedText("welcome.footer.hint"));
        layout->addWidget(link);
        links_[index] = link;
    }
    return row;
}

void WelcomeView::showPermissions()
{
    // The two lines are independent: the banner follows the screen recording permission alone,
    // while the button follows the state's own answer on whether a recording can start.
    bannerRow_->setVisible(state_.permissions().screenRecording != PermissionsState::Status::granted);
    newRecording_->setEnabled(state_.canStartRecording());
}

// Say two projects are listed and one bundle has vanished. prune() removes it, and the change
// signal calls this method again while pruning_ is set, so that inner call returns at once. The
// outer call then shows the grid with the one project left.
void WelcomeView::showRecents()
{
    if (pruning_)
        return;   // the prune's own change: the outer call goes on with the new list
    // gridOnScreen_ still holds the outcome of the previous call, so the prune runs only on the
    // step from off screen to on screen. A project added while the grid is already showing does
    // not prune again.
    if (!recentProjects_.projects().empty() && isVisible() && !gridOnScreen_) {
        // The grid comes on screen.
        pruning_ = true;
        recentProjects_.prune();
        pruning_ = false;
    }
    // Read again because the prune may have emptied the list, in which case the sample row is
    // shown instead.
    const bool listed = !recentProjects_.projects().empty();
    // While the view is hidden the rows are still switched, but the flag stays false, so the next
    // show event prunes.
    gridOnScreen_ = listed && isVisible();
    gridRow_->setVisible(listed);
    sampleRow_->setVisible(!listed);
}

void WelcomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window; they
    // do not count as coming on screen and cause no prune.
    if (!event->spontaneous())
        showRecents();
}

void WelcomeView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Clearing the flag makes the next showRecents treat the grid as newly shown. A spontaneous
    // hide keeps it, matching showEvent.
    if (!event->spontaneous())
        gridOnScreen_ = false;
}
