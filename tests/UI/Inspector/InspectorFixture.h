#pragma once

#include "TestSupport/FakeCaptionGenerator.h"

#include "TestSupport/AppFixtures.h"
#include "UI/Design/DarkAppearance.h"
#include "UI/Design/Brand.h"
#include "UI/Editor/EditorState.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Shell/ViewRequests.h"
#include "UI/Inspector/SliderRow.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// The inspector as the editor places it, over a real root state: bundles in a temporary
// folder on a clock the test moves, the editor's state for the selection, the host 320
// wide on the editor's surface colour. The host follows the root state's bundle and the
// editor's selection as the editor makes it do.
struct InspectorFixture : AppFixture {
    InspectorFixture()
    {
        applyDarkAppearance(*qApp);
        view.setFixedSize(320, 720);
        view.setAutoFillBackground(true);
        QPalette palette = view.palette();
        palette.setColor(QPalette::Window, Brand::surface());
        view.setPalette(palette);
        QObject::connect(&state, &AppState::currentBundleChanged, &view,
                         [this] { view.setBundle(state.currentBundle().get()); });
        QObject::connect(&editor, &EditorState::selectedClipIDChanged, &view,
                         [this] { view.setSelectedClipID(editor.selectedClipID()); });
        view.setPlayhead({[this] { return editor.playheadTime(); },
                          [this](ProjectTime time) { editor.setPlayheadTime(time.seconds); }});
        view.show();
    }

    // Opens a new bundle holding these clips, in this order, and selects the first.
    void openClips(std::vector<Clip> clips, const std::string& name = "Inspector")
    {
        Project project = sampleProject(name);
        project.timeline.clips = std::move(clips);
        folder = makeBundle(name + std::to_string(++bundlesMade), project);
        state.openProject(folder);
        ASSERT_NE(state.currentBundle(), nullptr);
        const std::vector<Clip>& opened = bundle().project().timeline.clips;
        editor.setSelectedClipID(opened.empty() ? std::nullopt : std::optional<Uuid>(opened.front().id));
    }
    // Opens a bundle with one clip of the standard looks.
    void openOneClip() { openClips({sampleClip("one", 0, 0, 10)}); }

    ProjectBundle& bundle() const { return *state.currentBundle(); }
    const Project& project() const { return bundle().project(); }
    const Clip& storedClip(std::size_t index = 0) const { return project().timeline.clips.at(index); }
    // The project as "project.json" holds it now.
    Project projectOnDisk() const
    {
        auto reopened = ProjectBundle::load(folder, bundleClock.clock());
        EXPECT_TRUE(reopened);
        return reopened ? (*reopened)->project() : Project{};
    }
    // The names of the undo steps, oldest first.
    std::vector<std::string> undoNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < state.undoStack().count(); ++i)
            names.push_back(state.undoStack().text(i).toStdString());
        return names;
    }
    // The panel's changes are there as undo steps, each named by its tab.
    bool everyStepNamed(const std::string& tab)
    {
        const std::vector<std::string> names = undoNames();
        return !names.empty() && std::all_of(names.begin(), names.end(), [&tab](const std::string& n) { return n == tab; });
    }

    void chooseTab(InspectorTab tab) { QTest::mouseClick(view.tabButton(tab), Qt::LeftButton); }

    // The rows and controls of the shown panel (a dropped one waits for the event loop to go),
    // by type and label.
    QWidget& shownPanel() const
    {
        if (InspectorPanel* panel = view.panel())
            return *panel;
        return const_cast<InspectorView&>(view);
    }
    template <class Control>
    Control* control(const QString& label) const
    {
        for (Control* found : shownPanel().findChildren<Control*>()) {
            if (found->accessibleName() == label)
                return found;
        }
        return nullptr;
    }
    SliderRow* row(const QString& label) const
    {
        for (SliderRow* found : shownPanel().findChildren<SliderRow*>()) {
            if (found->label() == label)
                return found;
        }
        return nullptr;
    }

    // Where the handle's centre is when the slider stands at `position`.
    static QPoint handleAt(const QSlider& slider, int position)
    {
        QStyleOptionSlider option;
        option.initFrom(&slider);
        option.orientation = slider.orientation();
        option.minimum = slider.minimum();
        option.maximum = slider.maximum();
        option.sliderPosition = position;
        option.sliderValue = position;
        return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider).center();
    }
    // The slider position of `value` within `range`.
    static int positionOf(const QSlider& slider, double value, SliderRange range)
    {
        return static_cast<int>(std::lround((value - range.lower) / (range.upper - range.lower) * slider.maximum()));
    }
    // Grabs the handle where it stands, moves it through `stops` (slider values), lets go at the last.
    static void drag(QSlider& slider, std::vector<double> stops, SliderRange range)
    {
        const QPoint start = handleAt(slider, slider.value());
        QTest::mousePress(&slider, Qt::LeftButton, {}, start);
        QPoint at = start;
        for (const double stop : stops) {
            at = handleAt(slider, positionOf(slider, stop, range));
            QTest::mouseMove(&slider, at);
        }
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, at);
    }

    // Clicks a control once the layouts placed it, as they have by the time anyone can click:
    // rows a panel adds are sized by layout requests still waiting in the queue.
    static void clickLaidOut(QWidget* control)
    {
        ASSERT_NE(control, nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTest::mouseClick(control, Qt::LeftButton);
    }

    static void screenshot(QWidget& widget, const std::string& name)
    {
        const std::filesystem::path shots = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
        std::filesystem::create_directories(shots);
        EXPECT_TRUE(widget.grab().save(QString::fromStdString((shots / name).string()), "PNG"));
    }

    // Where the panels list the built-in look-up tables from: empty until a test writes tables.
    std::filesystem::path resources = dir.path() / "resources";
    // What the Captions tab generates with: the test answers each call.
    FakeCaptionGenerator fakeCaptions;
    AppEnvironment inspectorEnvironment()
    {
        AppEnvironment made = environment();
        made.resources = resources;
        made.generateCaptions = [this](std::filesystem::path media, std::stop_token stop, std::function<void(double)> progress) {
            return fakeCaptions(std::move(media), std::move(stop), std::move(progress));
        };
        return made;
    }

    AppEnvironment environmentValue = inspectorEnvironment();
    AppState state{environmentValue};
    EditorState editor;
    ViewRequests requests;
    InspectorView view{state, requests};
    std::filesystem::path folder;
    int bundlesMade = 0;
};
