/*
 * Checks that mixedColor gives the nearer end color for a factor outside 0 to 1, taking the
 * largest value a spring curve reaches as one such factor, and that Qt logs no message meanwhile,
 * which a temporary message handler collects.
 */
#include "UI/Design/Brand.h"
#include "UI/Design/ColorMix.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <mutex>

namespace {

std::mutex g_warningsMutex;
std::vector<QString> g_warnings;
void keepWarning(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::lock_guard lock(g_warningsMutex);
    g_warnings.push_back(message);
}

}  // namespace

TEST(ColorMix, ASpringsOvershootLeavesTheColorAtTheNearerEnd)
{
    // The selection spring of the cards goes past its end before it settles.
    double furthest = 0;
    for (int step = 0; step <= 1000; ++step)
        furthest = std::max(furthest, Brand::Motion::snappy().curve.valueForProgress(step / 1000.0));
    // Without a real overshoot the furthest case would only repeat a factor within the range.
    ASSERT_GT(furthest, 1.0);

    const QColor from = QColor::fromRgbF(1, 1, 1, 0.08f);
    const QColor to = QColor::fromRgbF(0.2f, 0.4f, 1.0f, 1.0f);
    struct Case { double t; QColor expected; };
    // Halfway, red is (1 + 0.2) / 2 = 0.6 and alpha is (0.08 + 1) / 2 = 0.54.
    const Case cases[] = {
        {0.0, from}, {1.0, to}, {furthest, to}, {-0.2, from}, {0.5, QColor::fromRgbF(0.6f, 0.7f, 1.0f, 0.54f)},
    };
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const QColor mixed = mixedColor(from, to, c.t);
        EXPECT_NEAR(mixed.redF(), c.expected.redF(), 1e-3);
        EXPECT_NEAR(mixed.greenF(), c.expected.greenF(), 1e-3);
        EXPECT_NEAR(mixed.blueF(), c.expected.blueF(), 1e-3);
        EXPECT_NEAR(mixed.alphaF(), c.expected.alphaF(), 1e-3);
    }
    qInstallMessageHandler(previous);
    // The streamed part runs only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(g_warnings.empty()) << g_warnings.front().toStdString();
}
