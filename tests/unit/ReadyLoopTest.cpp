// The ready loop on the manual clock with scripted devices: with focus one update and its drawing
// every 16 ms, whatever the game's step costs; the window's close request or the game's own
// QuitRequested ends it; the first update without focus still runs, so a game can pause itself.
#include "GameHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ReadyLoopTest : public GameHarness::ScriptedTest {
protected:
    std::vector<int> updates, draws;  // Mills() at each call
    void SetUp() override
    {
        ScriptedTest::SetUp();
        g.QuitRequested = 0;
        g.RunState = 1;
        g.MusicPaused = 1;
        TestSupport::SetCanvas(800, 600);
    }
    void TearDown() override
    {
        g.MusicPaused = 0;
        g.QuitRequested = 0;
        ScriptedTest::TearDown();
    }
};

TEST_F(ReadyLoopTest, OneUpdateAndItsDrawingEvery16MsUntilTheGameQuits)
{
    const struct {
        int stepCostMs;  // what the game's update takes
        int period;      // the cadence it gets
    } rows[] = {{0, 16}, {5, 16}, {15, 16}, {30, 30}};
    for (const auto& r : rows) {
        updates.clear(), draws.clear();
        g.Run(
            [&] {
                updates.push_back(g.Mills());
                Clock::Advance(r.stepCostMs);
                if (updates.size() == 12) g.QuitRequested = 1;
            },
            [&] { draws.push_back(g.Mills()); });
        ASSERT_EQ(updates.size(), 12u) << "a step of " << r.stepCostMs << " ms";
        EXPECT_EQ(draws.size(), updates.size()) << "each update draws its frame";
        for (size_t i = 1; i < updates.size(); i++)
            EXPECT_EQ(updates[i] - updates[i - 1], r.period) << "a step of " << r.stepCostMs << " ms, update " << i;
    }
}

TEST_F(ReadyLoopTest, TheWindowsCloseRequestEndsIt)
{
    int calls = 0;
    dev->closeRequested = true;
    g.Run([&] { calls++; }, nullptr);
    EXPECT_EQ(calls, 1) << "the update that saw the request is the last";
    EXPECT_EQ(g.QuitRequested, 1);
}

TEST_F(ReadyLoopTest, WithoutFocusOnlyTheFirstUpdateRunsThenPollsEvery150Ms)
{
    std::vector<int> seen;
    dev->focused = false;
    g.Run(
        [&] {
            seen.push_back(g.RunState);
            updates.push_back(g.Mills());
            dev->closeRequested = true;  // heard by the next poll, which runs without an update
        },
        nullptr);
    ASSERT_EQ(seen.size(), 1u) << "no update runs while the window has no focus";
    EXPECT_EQ(seen[0], -1) << "the update sees the focus gone and may pause the game";
    int quitAfter = g.Mills() - updates[0];
    EXPECT_EQ(quitAfter, 150) << "the idle poll comes 150 ms on, and the loop ends at once";
}

}  // namespace
