/*
 * Tests how the export queue's controller follows the one queue it is linked to. PanelCalls
 * overrides the panel's hooks and writes each call down as a string, so a test compares plain
 * lists in order. The queues are fed by a runner that fails at once, so a job passes through
 * enqueue, failure and the empty queue without encoding. The job's end arrives later, so the test
 * waits for the expected number of calls before it compares them.
 */
#include "TestSupport/AppFixtures.h"
#include "App/ExportQueueController.h"
#include "Export/ExportQueue.h"
#include "Export/Exporter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An export that ends with an error as soon as it starts, so that each queue runs dry.
class EndingExport : public ExportRunner {
public:
    Result<void, ExporterError> exportProject(const ExportSource&, const ExportConfiguration&,
                                              const ExportProgress&) override
    {
        return fail(ExporterError::cancelled());
    }
    void cancel() override {}
};

// Writes down what the controller asks of its panel.
struct PanelCalls : ExportQueueController {
    std::vector<std::string> calls;
    bool visible = false;

    void notifyJobEnqueued(ExportQueue&) override { calls.push_back("enqueued"); }
    void scheduleAutoHide() override { calls.push_back("auto-hide"); }
    void show(ExportQueue&, bool animated) override { calls.push_back(animated ? "show animated" : "show"); }
    void hide(bool animated, bool force) override
    {
        // A click on a visible panel gives "hide animated forced", a plain hide(false, false)
        // gives "hide".
        calls.push_back(std::string(animated ? "hide animated" : "hide") + (force ? " forced" : ""));
    }
    bool isPanelVisible() const override { return visible; }
};

void enqueue(ExportQueue& queue)
{
    // The bundle's folder need not exist, since EndingExport never reads its source.
    queue.enqueue(std::make_shared<ProjectBundle>("/nonexistent/Demo.velnor", Project{}),
                  ExportConfiguration{"/tmp/demo.mp4", ExportConfiguration::Container::mp4,
                                      ExportConfiguration::Codec::h264, false, ExportConfiguration::Preset::web1080()});
}

std::unique_ptr<ExportQueue> endingQueue()
{
    return std::make_unique<ExportQueue>([] { return std::make_unique<EndingExport>(); });
}

} // namespace

TEST(ExportQueueController, FollowsTheLinkedQueueAndForgetsItWhenItGoes)
{
    ensureWidgetApplication();
    PanelCalls panel;
    panel.indicatorClicked();
    EXPECT_TRUE(panel.calls.empty()) << "no queue linked yet";

    std::unique_ptr<ExportQueue> first = endingQueue();
    panel.setQueue(first.get());
    EXPECT_EQ(panel.queue(), first.get());
    enqueue(*first);
    ASSERT_TRUE(waitUntil([&] { return panel.calls.size() == 2; }));
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"enqueued", "auto-hide"}));

    panel.calls.clear();
    panel.indicatorClicked();
    // Set by hand, since the recording show() leaves visible as it was and the next click must
    // take the hiding branch.
    panel.visible = true;
    panel.indicatorClicked();
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"show animated", "hide animated forced"}));

    // Linked to another queue, the first one's jobs reach the panel no more.
    std::unique_ptr<ExportQueue> second = endingQueue();
    panel.setQueue(second.get());
    panel.calls.clear();
    enqueue(*first);
    enqueue(*second);
    // Both queues must be idle first, so that a late call from the unlinked queue would still be
    // counted.
    ASSERT_TRUE(waitUntil([&] { return !first->isProcessing() && !second->isProcessing() && panel.calls.size() == 2; }));
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"enqueued", "auto-hide"}));

    second.reset();
    EXPECT_EQ(panel.queue(), nullptr);
    panel.calls.clear();
    panel.indicatorClicked();
    EXPECT_TRUE(panel.calls.empty()) << "the linked queue is gone";
}
