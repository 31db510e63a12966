// The main loop's two cadences, launch paths, the farewell report and the canvas derivation, on
// the manual clock with scripted devices (no window).
#include "GameHarness.h"

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

class LoopTest : public GameHarness::ScriptedTest {
protected:
    void SetUp() override
    {
        ScriptedTest::SetUp();
        ThisGame.RunState = 1;
        ThisGame.NextUpdateTick = 0;
        ThisGame.NextRenderTick = 0;
        ThisGame.QuitRequested = 0;
        ThisGame.UpdateCount = ThisGame.RenderCount = 0;
        ThisGame.ThisUpdateTick = 0;
        ThisGame.LoadStep = 0;
        ThisGame.Paused = 0;
        ThisGame.ShowStats = 0;
        for (int& s : ThisGame.Settings) s = 0;
        SetCanvas(800, 600);
        memset(ASys.Touch, 0, sizeof ASys.Touch);
    }
};

TEST(LaunchTest, HomeDirIsTheExecutablesFolder)
{
    struct Row {
        const char* path;
        const char* home;
    } rows[] = {
        {"game", "."},            // a bare name: the current folder
        {"./game", "."},
        {"dir\\game", "dir"},     // a backslash separates too
        {"/usr/games/x", "/usr/games"},
        {".", "."},               // what main passes when argc is 0
        {"a/b\\c/d", "a/b\\c"},   // the last separator of either kind wins
    };
    for (const Row& r : rows) {
        ThisGame.SetHomeDir(r.path);
        EXPECT_STREQ(ThisGame.HomeDir, r.home) << "path " << r.path;
        EXPECT_EQ(ThisGame.SaveDir(), r.home) << "the save files sit beside the program";
    }
}

TEST_F(LoopTest, FirstPassUpdatesBeforeItRenders)
{
    // Before the first render the framework still has the requested size (100 wide); the render
    // measures 800. A pointer at x 50 maps to 0 only if the poll ran before the render.
    ASys.FramebufferWidth = 100;
    ASys.HalfCanvasX = 0;
    dev->cursorX = 50;
    dev->framebufferW = 800;
    ThisGame.KeepAlive();
    EXPECT_EQ(ThisGame.UpdateCount, 1);
    EXPECT_EQ(ThisGame.RenderCount, 1);
    EXPECT_FLOAT_EQ(ASys.Touch[0][1], 0.0f);
}

TEST_F(LoopTest, AtMostOneUpdatePerPassAndPer16Ms)
{
    int lastUpdateAt = -1000;
    for (int pass = 0; pass < 200; pass++) {
        int before = ThisGame.UpdateCount;
        ThisGame.KeepAlive();
        int ran = ThisGame.UpdateCount - before;
        ASSERT_LE(ran, 1) << "pass " << pass;
        if (ran) {
            ASSERT_GE(ThisGame.ThisUpdateTick - lastUpdateAt, 16) << "pass " << pass;
            lastUpdateAt = ThisGame.ThisUpdateTick;
        }
        Clock::Advance(3);
    }
    EXPECT_GT(ThisGame.UpdateCount, 20);
}

TEST_F(LoopTest, IdlePassSleepsUntilTheNextTickInsteadOfSpinning)
{
    ThisGame.KeepAlive();  // update and render due at once
    int t0 = ThisGame.Mills();
    ThisGame.KeepAlive();  // nothing due: the pass sleeps (the manual clock moves) until a tick
    int slept = ThisGame.Mills() - t0;
    EXPECT_GE(slept, 1);
    EXPECT_LE(slept, 16);
    EXPECT_EQ(ThisGame.UpdateCount, 1);
}

TEST_F(LoopTest, SteadyTicksGiveFrameFactor096AndClampAt5And128Ms)
{
    struct Row {
        int gapMs;
        float factor;
    } rows[] = {{16, 0.96f}, {3, 0.3f}, {5, 0.3f}, {100, 6.0f}, {128, 7.68f}, {400, 7.68f}};
    for (const Row& r : rows) {
        ThisGame.ThisUpdateTick = ThisGame.Mills();
        Clock::Advance(r.gapMs);
        ThisGame.Update();
        EXPECT_NEAR(ThisGame.FrameFactor, r.factor, 1e-4) << "gap " << r.gapMs;
    }
}

TEST_F(LoopTest, WithoutFocusOnlyPollsAndRendersEvery150Ms)
{
    ThisGame.KeepAlive();
    dev->focused = false;
    dev->mouse[0] = true;  // each poll counts one more hold of the button
    Clock::Advance(16);
    ThisGame.KeepAlive();  // this update's poll sees the focus loss
    ASSERT_EQ(ThisGame.RunState, -1);
    int updates = ThisGame.UpdateCount;
    float holds = ASys.Touch[0][7];
    int renders = ThisGame.RenderCount;
    int t0 = ThisGame.Mills();
    for (int i = 0; i < 10; i++) ThisGame.KeepAlive();  // each idle pass sleeps 150 ms
    EXPECT_EQ(ThisGame.UpdateCount, updates);
    EXPECT_EQ(ThisGame.Mills() - t0, 1500);
    EXPECT_NEAR(ASys.Touch[0][7] - holds, 10, 1);
    EXPECT_NEAR(ThisGame.RenderCount - renders, 10, 1);

    dev->focused = true;
    ThisGame.KeepAlive();  // the idle poll sees focus again
    ASSERT_EQ(ThisGame.RunState, 1);
    ThisGame.KeepAlive();
    EXPECT_EQ(ThisGame.UpdateCount, updates + 1);
    EXPECT_NEAR(ThisGame.FrameFactor, 7.68f, 1e-4);
}

TEST_F(LoopTest, FocusComingBackIsAnsweredByTheNextUpdateNotTheIdleSchedule)
{
    ThisGame.KeepAlive();
    dev->focused = false;
    Clock::Advance(16);
    ThisGame.KeepAlive();
    ASSERT_EQ(ThisGame.RunState, -1);
    for (int i = 0; i < 3; i++) ThisGame.KeepAlive();
    // Focus returns just after an idle poll, with the next one a whole period away.
    dev->focused = true;
    int updates = ThisGame.UpdateCount;
    int t0 = ThisGame.Mills();
    for (int pass = 0; pass < 20 && ThisGame.UpdateCount == updates; pass++) ThisGame.KeepAlive();
    ASSERT_EQ(ThisGame.UpdateCount, updates + 1);
    EXPECT_LE(ThisGame.ThisUpdateTick - t0, 16) << "the first update after focus waited for the idle schedule";
    EXPECT_EQ(ThisGame.RunState, 1);
    // From there the usual cadence holds.
    int first = ThisGame.ThisUpdateTick;
    for (int pass = 0; pass < 20 && ThisGame.UpdateCount == updates + 1; pass++) ThisGame.KeepAlive();
    EXPECT_EQ(ThisGame.ThisUpdateTick - first, 16);
}

TEST_F(LoopTest, ClockGoingBackMoreThanTenSecondsResynchronises)
{
    ThisGame.KeepAlive();
    int due = ThisGame.NextUpdateTick;
    int updates = ThisGame.UpdateCount;
    // Exactly 10000 ms below the due tick: nothing runs.
    Clock::Advance((due - 10000) - ThisGame.Mills());
    ThisGame.NextRenderTick = ThisGame.Mills() + 5000;
    ThisGame.KeepAlive();
    EXPECT_EQ(ThisGame.UpdateCount, updates);
    EXPECT_EQ(ThisGame.NextUpdateTick, due);
    // One millisecond further back: one update, and the schedule is rebuilt from now.
    Clock::Advance((due - 10001) - ThisGame.Mills());
    int now = ThisGame.Mills();
    ThisGame.KeepAlive();
    EXPECT_EQ(ThisGame.UpdateCount, updates + 1);
    EXPECT_EQ(ThisGame.NextUpdateTick, now + 16);
}

TEST_F(LoopTest, TerminateReportsRuntimeAndFarewell)
{
    struct Row {
        int ms;
        const char* line;
    } rows[] = {{61500, "Runtime : 1:01\n"}, {59999, "Runtime : 0:59\n"}, {3600000, "Runtime : 60:00\n"}};
    for (const Row& r : rows) {
        UseManualClock();
        Clock::Advance(r.ms);
        testing::internal::CaptureStdout();
        ThisGame.Terminate();
        std::string out = testing::internal::GetCapturedStdout();
        std::string tail = std::string(r.line) + "Farewell happy gamer\n-=-=-=-=-=-=-=-=-\n\n";
        ASSERT_GE(out.size(), tail.size()) << r.ms;
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << r.ms;
        EXPECT_NE(out.find("Closing OpenAL Audio"), std::string::npos);
        EXPECT_LT(out.find("Closing OpenAL Audio"), out.find("Closing OpenGL Window"));
    }
}

TEST_F(LoopTest, CanvasFollowsTheWindowShape)
{
    struct Row {
        int fw, fh, renders;
        float w, h;
        int bump;
    } rows[] = {
        {800, 600, 1, 800, 600, 0},
        {1280, 720, 1, 800, 450, 0},
        {720, 1280, 2, 512, 910.2222f, 0},  // portrait takes effect one render later
        {2560, 1080, 1, 768, 337.5f, 2},
        {600, 1500, 2, 512, 1248, 1},
    };
    for (const Row& r : rows) {
        ASys.CanvasTargetWidth = 800;
        dev->framebufferW = r.fw;
        dev->framebufferH = r.fh;
        float w = 0, h = 0;
        ThisGame.RenderGame(w, h);
        if (r.renders == 2) {
            EXPECT_FLOAT_EQ(w, 800) << r.fw << "x" << r.fh << " first render";
            ThisGame.RenderGame(w, h);
        }
        EXPECT_FLOAT_EQ(w, r.w) << r.fw << "x" << r.fh;
        EXPECT_NEAR(h, r.h, 0.01) << r.fw << "x" << r.fh;
        EXPECT_EQ(iBump, r.bump) << r.fw << "x" << r.fh;
        EXPECT_EQ(ThisGame.WindowWidth, r.fw);
        EXPECT_EQ(ThisGame.ViewWidth, (int)r.w);
        EXPECT_FLOAT_EQ(ViewScale, 2.0f / ASys.CanvasTargetWidth);
    }
}

TEST_F(LoopTest, StatisticsShow59As60)
{
    ThisGame.ShowStats = 1;
    ThisGame.UpdatesPerSecond = 59;
    ThisGame.RendersPerSecond = 59;
    ThisGame.BufferGame();
    EXPECT_EQ(ThisGame.UpdatesPerSecond, 60);
    EXPECT_EQ(ThisGame.RendersPerSecond, 60);
    ThisGame.UpdatesPerSecond = 58;
    ThisGame.BufferGame();
    EXPECT_EQ(ThisGame.UpdatesPerSecond, 58);
}

TEST_F(LoopTest, StatisticsSampleOncePerSecond)
{
    ThisGame.StatsRenderMark = ThisGame.Mills();
    ThisGame.RendersPerSecond = -5;
    RenderCountLive = 0;
    float w, h;
    for (int i = 0; i < 30; i++) {
        Clock::Advance(33);
        ThisGame.RenderGame(w, h);
    }
    EXPECT_EQ(ThisGame.RendersPerSecond, -5);  // 990 ms in: not sampled yet
    Clock::Advance(20);
    ThisGame.RenderGame(w, h);
    EXPECT_EQ(ThisGame.RendersPerSecond, 31);
}

}  // namespace
