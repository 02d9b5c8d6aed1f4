#pragma once

#include "Document/ProjectBundle.h"
#include "Document/Uuid.h"
#include "UI/Inspector/InspectorPanel.h"
#include "UI/Inspector/InspectorPanels.h"
#include "UI/Inspector/InspectorTab.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>

class AppState;
class ViewRequests;
class QAbstractButton;
class InspectorTabStrip;
class QButtonGroup;
class QScrollArea;
class QVBoxLayout;

// The inspector column of the editor: a strip of the 14 tabs above a scrolling area that
// shows, for the selected clip of the open bundle, the panel of the selected tab (or the
// empty state without a bundle, a selection, or a clip with that id). The strip is wider
// than the column; the chosen tab is always scrolled into view.
//
// The editor hands it the bundle and the selection whenever either changes; the host
// refreshes on every change of the project. It keeps the shown panel while its tab stays
// selected, so the panel's view state survives a clip change, and shows the stored clip in
// it again after every change; choosing another tab, or the empty state, drops it. The
// selected tab belongs to the host alone: it starts at Background and nothing resets it.
//
// Panels write through update(): each change is one undo step named by the tab, a drag
// (a slider row's gesture, or a plain slider held down) one step for the whole drag.
class InspectorView : public QWidget {
    Q_OBJECT
public:
    // `requests`: the window's, which the panels' buttons ask of the editor through.
    InspectorView(AppState& appState, ViewRequests& requests, QWidget* parent = nullptr);
    ~InspectorView() override;

    ProjectBundle* bundle() const { return bundle_; }
    void setBundle(QPointer<ProjectBundle> bundle);
    const std::optional<Uuid>& selectedClipID() const { return selectedClipID_; }
    void setSelectedClipID(std::optional<Uuid> id);
    InspectorTab selectedTab() const { return selectedTab_; }
    void setSelectedTab(InspectorTab tab);
    // The editor's playhead, lent to panels built from now on.
    void setPlayhead(InspectorPlayhead playhead) { playhead_ = std::move(playhead); }

    // The first clip of the open project with the selected id, read afresh on each call.
    std::optional<Clip> currentClip() const;
    // Applies `mutation` to a copy of the current clip and writes the copy back in one change
    // of the project, which the bundle then saves. Compares nothing: a mutation that changes
    // no field still writes. Nothing without a bundle, a selection or a clip with that id.
    // A change a locked row refuses (a new speed) writes nothing and is told by editRefused.
    void update(const ClipMutation& mutation);
    using QWidget::update;

    // What the content area shows: the panel (none for a tab without one yet) or the empty state.
    InspectorPanel* panel() const { return panel_; }
    QWidget* emptyState() const { return emptyState_; }
    QAbstractButton* tabButton(InspectorTab tab) const;
    InspectorTabStrip* tabStrip() const { return tabStrip_; }
    QScrollArea* contentArea() const { return content_; }

signals:
    // The sentence of a change the project refused.
    void editRefused(const QString& refusal);

private:
    InspectorTabStrip* makeTabStrip();
    QScrollArea* makeContent();
    void refresh();
    void dropPanel();

    AppState& appState_;
    ViewRequests& requests_;
    QPointer<ProjectBundle> bundle_;
    QMetaObject::Connection projectChanged_;
    QMetaObject::Connection bundleGone_;
    std::optional<Uuid> selectedClipID_;
    InspectorTab selectedTab_ = InspectorTab::background;
    InspectorPlayhead playhead_;

    QButtonGroup* tabs_;
    InspectorTabStrip* tabStrip_;
    QScrollArea* content_;
    // Both made by makeContent(), while content_ is.
    QVBoxLayout* contentColumn_;
    QWidget* emptyState_;
    InspectorPanel* panel_ = nullptr;
    std::optional<InspectorTab> panelTab_;   // the tab whose panel is shown (panel_ may be none)
};
