#pragma once

#include "App/RecentProjectsStore.h"
#include "UI/Welcome/RecentProjectCard.h"

#include <QUrl>
#include <QWidget>

#include <array>

class AppState;
class BigActionButton;
class FooterLink;
class PermissionsBanner;
class QAbstractButton;
class RecentsGrid;

// Where the welcome screen's footer links lead, and how its cards read thumbnails and
// tell the time.
struct WelcomeOptions {
    struct FooterLinks {
        QUrl tutorial;
        QUrl documentation;
        QUrl maker;
        // The product's online tutorial and documentation and the maker's home page.
        static FooterLinks standard();
    };
    FooterLinks links = FooterLinks::standard();
    RecentProjectCard::ThumbnailReader readThumbnail = RecentProjectCard::fileReader();
    RecentProjectsStore::Clock now = RecentProjectsStore::systemNow();
};

// The main window's first screen: the brand, the permissions banner while screen recording
// is not granted, New Recording (only while a recording can start), Open Project and Live
// Mode, then the recent projects or, while there are none, the sample project button, and
// the footer links. It keeps nothing of its own: everything follows the root state and the
// recent-projects store as they change.
//
// The recent projects are pruned of vanished bundles each time they come on screen: when
// the screen is shown with a non-empty list, and when the list becomes non-empty while it
// is shown.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    WelcomeView(AppState& state, RecentProjectsStore& recentProjects, WelcomeOptions options = {},
                QWidget* parent = nullptr);

    PermissionsBanner& permissionsBanner() const { return *banner_; }
    BigActionButton& newRecordingButton() const { return *newRecording_; }
    BigActionButton& openProjectButton() const { return *openProject_; }
    BigActionButton& liveModeButton() const { return *liveMode_; }
    RecentsGrid& recentsGrid() const { return *grid_; }
    QAbstractButton& sampleProjectButton() const { return *sample_; }
    const std::array<FooterLink*, 3>& footerLinks() const { return links_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeBrand();
    QWidget* makeActions();
    QWidget* makeFooter(const WelcomeOptions::FooterLinks& links);
    void showPermissions();
    void showRecents();

    AppState& state_;
    RecentProjectsStore& recentProjects_;
    PermissionsBanner* banner_ = nullptr;
    QWidget* bannerRow_ = nullptr;
    BigActionButton* newRecording_ = nullptr;
    BigActionButton* openProject_ = nullptr;
    BigActionButton* liveMode_ = nullptr;
    RecentsGrid* grid_ = nullptr;
    QWidget* gridRow_ = nullptr;
    QAbstractButton* sample_ = nullptr;
    QWidget* sampleRow_ = nullptr;
    std::array<FooterLink*, 3> links_{};
    bool gridOnScreen_ = false;
    bool pruning_ = false;
};
