#pragma once

#include "Agent/ToolExecutor.h"
#include "TestSupport/AppFixtures.h"
#include "TestSupport/ProjectSamples.h"
#include "Support/Log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <string>
#include <vector>

// A real root state over bundles in a temporary folder (the recordings folder there too),
// and the tool executor driving it; the wait after a recording's start runs on a clock the
// test moves. Log lines are kept for the test to read.
class ToolFixture : public ::testing::Test, protected AppFixture {
protected:
    ToolFixture()
    {
        state->setRecordingsRootDirectory(dir.path() / "Recordings");
        logLines().clear();
        Log::setSink([](std::string_view line) { logLines().emplace_back(line); });
    }
    ~ToolFixture() override { Log::setSink(nullptr); }

    static std::vector<std::string>& logLines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    std::vector<std::string> linesOf(const std::string& component) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : logLines())
            if (line.starts_with("[" + component + "] "))
                lines.push_back(line);
        return lines;
    }

    // A root state of `environment` in place of the first one, with its own executor.
    void restart(AppEnvironment environment)
    {
        executor.reset();
        state.reset();
        state = std::make_unique<AppState>(std::move(environment));
        state->setRecordingsRootDirectory(dir.path() / "Recordings");
        executor = std::make_unique<ToolExecutor>(state->automationPort(), toolClock);
    }

    // The call's result; the wait after a recording's start passes at once.
    ToolCallResult call(const std::string& toolName, const Json& input = Json::object())
    {
        QCoro::Task<ToolCallResult> running = executor->execute(toolName, input);
        if (!running.isReady())
            toolClock.advance(ToolExecutor::recordingStartWait);
        return QCoro::waitFor(running);
    }

    // Opens a bundle holding `project`, written to disk first.
    void open(const Project& project) { state->openProject(makeBundle(project.name, project)); }

    // project.json as it is on disk once the pending save is written.
    Project saved() const
    {
        const std::shared_ptr<ProjectBundle>& bundle = state->currentBundle();
        EXPECT_TRUE(bundle->flushPendingSave());
        auto loaded = ProjectBundle::load(bundle->folder());
        EXPECT_TRUE(loaded) << loaded.error().description();
        return loaded ? (*loaded)->project() : Project{};
    }

    std::unique_ptr<AppState> state = std::make_unique<AppState>(environment());
    ManualClock toolClock;
    std::unique_ptr<ToolExecutor> executor = std::make_unique<ToolExecutor>(state->automationPort(), toolClock);
};
