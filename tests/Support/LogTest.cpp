/*
 * Swaps the log's output for a function that collects lines, then compares their exact text. The
 * sink is shared by the whole process, so each test empties g_lines, installs the sink, logs, and
 * sets the sink back to null before it checks.
 */
#include "Support/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> g_lines;
void capture(std::string_view line) { g_lines.emplace_back(line); }
}

TEST(Log, PrefixesTheComponentInBrackets)
{
    g_lines.clear();
    Log::setSink(&capture);
    const Log logger{"CaptureEngine"};
    logger.info("Started recording from '{}'", "Display 1");
    logger.error("failed: {}", 42);
    Log::setSink(nullptr);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], "[CaptureEngine] Started recording from 'Display 1'");
    EXPECT_EQ(g_lines[1], "[CaptureEngine] failed: 42");
}

TEST(Log, DebugLinesAppearOnlyWhenSwitchedOn)
{
    g_lines.clear();
    Log::setSink(&capture);
    const Log logger{"LocalAPI"};
    // Set explicitly, so the result does not hang on the state another test left behind.
    Log::setDebugEnabled(false);
    logger.debug("GET /health");
    Log::setDebugEnabled(true);
    logger.debug("GET /status");
    Log::setDebugEnabled(false);
    Log::setSink(nullptr);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "[LocalAPI] GET /status");
}
