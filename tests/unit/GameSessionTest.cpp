// A whole offline session in this process through the real update: the title page, the difficulty
// page, a run that scores by stomping, the pause menu's Quit, the banner, the return to the menu,
// the save, and a fresh load that finds the run in the best five. Keys come through the scripted
// devices; the clock is manual.
#include "GameHarness.h"

#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

using namespace TestSupport;
using namespace GameHarness;

namespace {


class GameSessionTest : public LoadedScreenTest {
protected:
    std::string dir;
    int devnull = -1, savedOut = -1;

    void SetUp() override
    {
        LoadedScreenTest::SetUp();
        dir = MakeTempDir("session");
        UseHome(dir);
        Quiet(true);
        Launch();
    }
    void TearDown() override
    {
        Quiet(false);
        g.CloseFile();
        LoadedScreenTest::TearDown();
        RemoveTree(dir);
    }
    // The log of the session is not what this test reads.
    void Quiet(bool on)
    {
        fflush(stdout);
        if (on) {
            savedOut = dup(1);
            devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
        } else if (savedOut >= 0) {
            dup2(savedOut, 1);
            close(savedOut);
            close(devnull);
            savedOut = -1;
        }
    }
    // Launch without the window and the loader: defaults, bindings, files, menu state.
    void Launch()
    {
        FreshInstall();
        g.Load();
        g.LoadStep = 0;
        g.ResetToTitle();
        g.FlushGame();
        g.SaveStep = 0;
        g.Save();
        for (int i = 0; i < 100; i++) Update();
    }
    void Update()
    {
        Clock::Advance(16);
        g.Update();
    }
    void Tap(int key)
    {
        dev->keys[key] = true;
        Update();
        Update();
        dev->keys[key] = false;
        Update();
    }
    // The walker stands under the player, who drops onto it; the game's own step does the rest.
    void StompOnce()
    {
        for (int c = 0; c < MyGame::RingColumns; c++) g.World[c] = ColumnSolid;
        g.PlayerX = 400;
        g.CamX = g.CamTargetX = 0;
        g.CamLead = g.CamLeadTarget = 400;
        float* e = &g.Enemies[0];
        for (int f = 0; f < EnemyFields; f++) e[f] = 0;
        e[EType] = EnemyWalker;
        e[ECol] = 400.0f / 128;  // the column drawn at screen x 400
        e[EFall] = 0.8f;
        e[EGround] = 2;          // standing
        g.EnemyCount = 1;
        g.PlayerY = -2;
        g.PlayerVY = 0.5f;
        g.GroundTimer = 0;
        Update();
    }
};

TEST_F(GameSessionTest, StompedPointsReachTheBestFiveAndSurviveASaveAndALoad)
{
    ASSERT_EQ(g.SaveStep, 0) << "the launch save has finished";

    Tap(GLFW_KEY_Z);  // Start
    ASSERT_EQ(g.MenuPage, MenuDifficultyPage);
    Tap(GLFW_KEY_Z);  // Normal
    ASSERT_EQ(g.GameMode, ModePlay) << "the run has started";
    ASSERT_EQ(g.Difficulty, DifficultyNormal);
    EXPECT_EQ(g.Settings[SettingRunsStarted], 1) << "one run started";

    for (int i = 0; i < 3; i++) StompOnce();
    ASSERT_EQ(g.Score, 5 + 20 + 45) << "three stomps in one combo";

    Tap(GLFW_KEY_ESCAPE);
    ASSERT_EQ(g.Paused, 1);
    Tap(GLFW_KEY_LEFT);
    ASSERT_EQ(g.PauseCursor, PauseQuit) << "Quit";
    Tap(GLFW_KEY_Z);
    ASSERT_EQ(g.EndReason, EndQuit);

    // The banner runs out, the game returns to the menu and saves.
    int guard = 0;
    while (g.GameMode != ModeMenu && guard++ < 400) Update();
    ASSERT_EQ(g.GameMode, ModeMenu);
    EXPECT_EQ(g.LocalScores[40], 70) << "the best of board 2";
    EXPECT_EQ(g.LocalScores[45], 70) << "the newest of board 2";
    ASSERT_GT(g.SaveStep, 0) << "the return to the menu saves";
    guard = 0;
    while (g.SaveStep > 0 && guard++ < 100) Update();
    ASSERT_EQ(g.SaveStep, 0);

    Launch();
    EXPECT_EQ(g.LocalScores[40], 70);
    EXPECT_EQ(g.LocalScores[45], 70);
    EXPECT_EQ(g.LocalScores[41], 0);
    EXPECT_EQ(g.Settings[SettingRunsStarted], 1);
    EXPECT_EQ(g.Settings[SettingDifficulty], DifficultyNormal);
}

}  // namespace
