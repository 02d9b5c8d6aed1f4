#pragma once

#include "UI/Sheets/HelpSection.h"

#include <QDialog>

#include <vector>

class HelpSectionRow;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The built-in user guide: a window-modal dark sheet of fixed size over the main window
// with a header (title, subtitle, close button), a sidebar of the help sections and a pane
// with the selected section's title, introduction and blocks. It always opens on the first
// section; Escape and the close button close it. The presenter makes a new one for every
// request for help and owns it.
class HelpView : public QDialog {
    Q_OBJECT
public:
    // The help of this run over `parent` (the main window).
    explicit HelpView(QWidget* parent);
    // The same sheet over another table of sections.
    HelpView(std::vector<HelpSection> sections, QWidget* parent);

    // The help table: built in the current language on first use, then the same for the
    // rest of the run (every read gives the same sections and identifiers).
    static const std::vector<HelpSection>& sections();

    static constexpr int sheetWidth = 820;
    static constexpr int sheetHeight = 600;
    static constexpr int sidebarWidth = 220;

    // The id of the section the pane shows.
    const Uuid& selectedSection() const { return selectedSection_; }

private:
    QScrollArea* makeSidebar();
    QScrollArea* makeContent();
    void select(const Uuid& section);
    void showSelectedSection();

    std::vector<HelpSection> sections_;
    Uuid selectedSection_;
    std::vector<HelpSectionRow*> rows_;   // one per section, in table order
    QVBoxLayout* contentColumn_ = nullptr;
    QWidget* page_ = nullptr;             // the shown section, rebuilt when the selection changes
};
