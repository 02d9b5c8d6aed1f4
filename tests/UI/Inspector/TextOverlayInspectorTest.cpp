#include "InspectorFixture.h"

#include "Document/NewTextOverlay.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Localization/LocalizedText.h"

#include <QPushButton>
#include <QToolButton>

#include <limits>

namespace {

class TextOverlayInspectorTest : public ::testing::Test, protected InspectorFixture {
protected:
    void openWith(double seconds, double speed, std::vector<TextOverlay> overlays = {})
    {
        Clip clip = sampleClip("one", 0, 0, seconds, speed);
        clip.textOverlays = std::move(overlays);
        state.setCurrentBundle(nullptr);
        openClips({clip});
        chooseTab(InspectorTab::text);
        ASSERT_NE(view.panel(), nullptr);
    }
    QPushButton* button(const char* labelKey) const
    {
        for (QPushButton* found : shownPanel().findChildren<QPushButton*>()) {
            if (found->text() == localizedText(labelKey) && found->isVisible())
                return found;
        }
        return nullptr;
    }
    std::vector<QToolButton*> deleteButtons() const
    {
        std::vector<QToolButton*> shown;
        for (QToolButton* found : shownPanel().findChildren<QToolButton*>()) {
            if (found->accessibleName() == localizedText("inspector.text.delete") && found->isVisible())
                shown.push_back(found);
        }
        return shown;
    }
};

TEST(NewTextOverlay, ThreeSecondsAroundTheMiddleNeverBeforeZero)
{
    const std::pair<double, double> starts[] = {
        {10, 3.5}, {5, 1.0}, {3, 0}, {2, 0}, {-4, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [duration, start] : starts) {
        SCOPED_TRACE(duration);
        const TextOverlay added = newTextOverlay(duration, "Hello", TextStyle::caption(), TextOverlay::Position::bottomCenter);
        EXPECT_EQ(added.timeRange, (TimeRange{{start}, {3}}));
        EXPECT_EQ(added.text, "Hello");
        EXPECT_EQ(added.style, TextStyle::caption());
        EXPECT_EQ(added.position, TextOverlay::Position::bottomCenter);
        EXPECT_EQ(added.animation, TextOverlay::Animation::fadeIn);
    }
}

TEST_F(TextOverlayInspectorTest, PresetsCentreThreeSecondsOnTheClipsTimelineMiddle)
{
    struct Case {
        const char* name;
        double seconds;
        double speed;
        double start;
    };
    const Case cases[] = {
        {"10 s at speed 1", 10, 1, 3.5},   {"10 s at speed 2", 10, 2, 1.0},  {"3 s", 3, 1, 0},
        {"2 s", 2, 1, 0},                  {"speed 0 as 0.01", 10, 0, 498.5}, {"speed -1 as 0.01", 10, -1, 498.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWith(c.seconds, c.speed);
        QPushButton* titleCard = button("inspector.text.addTitleCard");
        ASSERT_NE(titleCard, nullptr);
        QTest::mouseClick(titleCard, Qt::LeftButton);
        ASSERT_EQ(storedClip().textOverlays.size(), 1u);
        const TextOverlay& added = storedClip().textOverlays.front();
        EXPECT_EQ(added.timeRange, (TimeRange{{c.start}, {3}}));
        EXPECT_EQ(added.text, localizedText("inspector.text.titleCard.default").toStdString());
        EXPECT_EQ(added.style, TextStyle::titleCard());
        EXPECT_EQ(added.position, TextOverlay::Position::middleCenter);
        EXPECT_TRUE(everyStepNamed("Text")) << "each change is a step of the tab";
    }
}

TEST_F(TextOverlayInspectorTest, TheEmptyStateOffersPresetsAndTheListOffersOneAddButton)
{
    openWith(10, 1);
    for (const char* preset : {"inspector.text.addTitleCard", "inspector.text.addLowerThird", "inspector.text.addCaption"})
        EXPECT_NE(button(preset), nullptr) << preset;
    EXPECT_EQ(button("inspector.text.addOverlay"), nullptr);

    QTest::mouseClick(button("inspector.text.addLowerThird"), Qt::LeftButton);
    ASSERT_EQ(storedClip().textOverlays.size(), 1u);
    EXPECT_EQ(storedClip().textOverlays[0].style, TextStyle::lowerThird());
    EXPECT_EQ(storedClip().textOverlays[0].position, TextOverlay::Position::lowerThird);
    EXPECT_EQ(deleteButtons().size(), 1u);
    EXPECT_EQ(button("inspector.text.addTitleCard"), nullptr);
    ASSERT_NE(button("inspector.text.addOverlay"), nullptr);

    // The same button twice: two overlays with their own ids.
    QTest::mouseClick(button("inspector.text.addOverlay"), Qt::LeftButton);
    QTest::mouseClick(button("inspector.text.addOverlay"), Qt::LeftButton);
    ASSERT_EQ(storedClip().textOverlays.size(), 3u);
    EXPECT_NE(storedClip().textOverlays[1].id, storedClip().textOverlays[2].id);
    EXPECT_EQ(storedClip().textOverlays[1].text, localizedText("inspector.text.new.default").toStdString());
    EXPECT_EQ(deleteButtons().size(), 3u);
    screenshot(view, "inspector-text.png");
}

TEST_F(TextOverlayInspectorTest, DeletesGoOneRowAtATimeAndTheLastBringsBackTheEmptyState)
{
    const TextOverlay first = newTextOverlay(10, "Same", TextStyle::caption(), TextOverlay::Position::bottomCenter);
    const TextOverlay second = newTextOverlay(10, "Same", TextStyle::caption(), TextOverlay::Position::bottomCenter);
    openWith(10, 1, {first, second});
    ASSERT_EQ(deleteButtons().size(), 2u);
    QTest::mouseClick(deleteButtons()[0], Qt::LeftButton);
    ASSERT_EQ(storedClip().textOverlays.size(), 1u);
    EXPECT_EQ(storedClip().textOverlays[0].id, second.id);
    ASSERT_EQ(deleteButtons().size(), 1u);
    QTest::mouseClick(deleteButtons()[0], Qt::LeftButton);
    EXPECT_TRUE(storedClip().textOverlays.empty());
    EXPECT_NE(button("inspector.text.addTitleCard"), nullptr);
    EXPECT_TRUE(everyStepNamed("Text")) << "each change is a step of the tab";
}

TEST_F(TextOverlayInspectorTest, ALongTextStaysOnOneLineCutAtTheEnd)
{
    const std::string text(400, 'W');
    openWith(10, 1, {newTextOverlay(10, text, TextStyle::caption(), TextOverlay::Position::bottomCenter)});
    std::vector<ElidedLabel*> labels;   // a class without its own meta-object: found by its C++ type
    for (QWidget* child : shownPanel().findChildren<QWidget*>()) {
        if (auto* label = dynamic_cast<ElidedLabel*>(child); label && label->isVisible())
            labels.push_back(label);
    }
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->text().toStdString(), text);
    ASSERT_EQ(labels[0]->shownLines().size(), 1);
    EXPECT_TRUE(labels[0]->shownLines()[0].endsWith(QChar(0x2026)));
    EXPECT_LE(labels[0]->width(), view.width());
}

} // namespace
