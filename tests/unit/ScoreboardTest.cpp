// The local score tables, the side panel of the difficulty page, the in-play score line and the
// loading screen, read back from the command list.
#include "GameHarness.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace TestSupport;
using namespace GameHarness;

namespace {

// The default settings hold no online name, so no submission is ever attempted.
class ScoreboardTest : public LoadedScreenTest {
protected:
    // The base class loads the game first, then the tables and the panel are brought to a known
    // empty state over whatever that left. ScoreboardTest cases can then fill just the slots they
    // are about.
    void SetUp() override
    {
        LoadedScreenTest::SetUp();
        memset(g.LocalScores, 0, sizeof g.LocalScores);
        memset(g.OnlineScores, 0, sizeof g.OnlineScores);
        memset(g.OnlineNames, 0, sizeof g.OnlineNames);
        g.OnlineReady = 0;
        g.HideHud = 0;
        g.Score = g.ShownScore = 0;
        g.ScorePanelTimer = 0;
        g.ScorePanelPage = PanelTopFive;
        g.ScorePanelSlide = 0;
    }
    // Writes the five best and the five recent scores of one board, each from its own first slot.
    // Both lists must hold at least five values, since they are read by index without a check.
    void SetBoard(int board, std::vector<int> best, std::vector<int> recent)
    {
        for (int i = 0; i < 5; i++) {
            g.LocalScores[BoardSlots * board + BestFirst + i] = best[i];
            g.LocalScores[BoardSlots * board + RecentFirst + i] = recent[i];
        }
    }
    // Returns five slots as one vector, so a failed comparison prints the whole list and not a
    // single number.
    std::vector<int> Slots(int board, int first)
    {
        std::vector<int> v;
        for (int i = 0; i < 5; i++) v.push_back(g.LocalScores[BoardSlots * board + first + i]);
        return v;
    }
};

TEST_F(ScoreboardTest, AFinishedRunEntersTheTables)
{
    using V = std::vector<int>;
    // Each row gives both lists before and after one run. The best list stays in falling order and
    // drops its last value when a score enters; the recent list always takes the score in front.
    struct Row {
        const char* what;
        V best, recent;
        float score;
        V bestAfter, recentAfter;
    } rows[] = {
        {"0 on an empty board", {0, 0, 0, 0, 0}, {5, 4, 3, 2, 1}, 0, {0, 0, 0, 0, 0}, {0, 5, 4, 3, 2}},
        {"equal to the third enters below it", {500, 400, 300, 200, 100}, {0, 0, 0, 0, 0}, 300,
         {500, 400, 300, 300, 200}, {300, 0, 0, 0, 0}},
        {"stored truncated", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 123.9f, {123, 0, 0, 0, 0}, {123, 0, 0, 0, 0}},
        {"a new best", {500, 400, 300, 200, 100}, {9, 8, 7, 6, 5}, 501, {501, 500, 400, 300, 200},
         {501, 9, 8, 7, 6}},
        {"below all five", {500, 400, 300, 200, 100}, {9, 8, 7, 6, 5}, 99.5f, {500, 400, 300, 200, 100},
         {99, 9, 8, 7, 6}},
        {"negative truncates toward zero", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, -5.5f, {0, 0, 0, 0, 0},
         {-5, 0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        // The whole table is cleared so that the check of the Normal board below sees just what
        // this row's run wrote.
        memset(g.LocalScores, 0, sizeof g.LocalScores);
        g.Settings[SettingDifficulty] = DifficultyHard;
        SetBoard(DifficultyHard, r.best, r.recent);
        g.Score = r.score;
        // Score is a float and the tables hold whole numbers: 99.5 is stored as 99, which is too
        // low for a best list ending at 100 but still goes in front of the recent scores.
        g.HandleDefaultScoreboards();
        EXPECT_EQ(Slots(DifficultyHard, BestFirst), r.bestAfter) << r.what;
        EXPECT_EQ(Slots(DifficultyHard, RecentFirst), r.recentAfter) << r.what;
        // The run was played on Hard, so the Normal board has to stay at zero in both lists.
        EXPECT_EQ(Slots(DifficultyNormal, BestFirst), V(5, 0)) << r.what << ": other boards stay";
        EXPECT_EQ(Slots(DifficultyNormal, RecentFirst), V(5, 0)) << r.what << ": other boards stay";
    }
}

TEST_F(ScoreboardTest, RecentScoresShiftOnEveryRun)
{
    SetBoard(DifficultyEasy, {1000, 900, 800, 700, 600}, {0, 0, 0, 0, 0});
    g.Settings[SettingDifficulty] = DifficultyEasy;
    // Six runs for five slots: the first score, 10, has been pushed out at the end. None of them
    // reaches 600, so the best list stays as it was set.
    for (int s : {10, 20, 30, 40, 50, 60}) {
        g.Score = (float)s;
        g.HandleDefaultScoreboards();
    }
    EXPECT_EQ(Slots(DifficultyEasy, RecentFirst), (std::vector<int>{60, 50, 40, 30, 20}));
    EXPECT_EQ(Slots(DifficultyEasy, BestFirst), (std::vector<int>{1000, 900, 800, 700, 600}));
}

TEST_F(ScoreboardTest, InPlayLineNamesTheNextTargets)
{
    SetBoard(DifficultyNormal, {500, 400, 300, 200, 100}, {0, 0, 0, 0, 0});
    const char* names[5] = {"ANN", "BOB", "CY", "DEE", "EVE"};
    int online[5] = {5000, 4000, 3000, 2000, 1000};
    for (int k = 0; k < 5; k++) {
        // With 20 slots per board, 40 is the first slot of board 2, the same place in the online
        // tables as the local best scores set above.
        g.OnlineScores[40 + k] = online[k];
        snprintf(g.OnlineNames[40 + k], 16, "%s", names[k]);
    }
    // The target is the lowest table score the player has not passed. At 250 the scores 100 and
    // 200 are behind, so the third place with 300 is shown; once the top score is passed, it stays
    // as the target. The online list follows the same rule: 2500 is above 2000, so the 3000 of CY
    // comes next.
    struct Row {
        float score;
        int onlineReady;
        const char* local;
        const char* online;  // nullptr: no online target drawn
    } rows[] = {
        {50, 0, "5th 00000100", nullptr},
        {250, 0, "3rd 00000300", nullptr},
        {300, 0, "3rd 00000300", nullptr},  // equal is not beaten yet
        {600, 0, "1st 00000500", nullptr},
        {50, 1, "5th 00000100", "EVE 00001000"},
        {2500, 1, "1st 00000500", "CY 00003000"},
        {9999, 1, "1st 00000500", "ANN 00005000"},
    };
    for (const Row& r : rows) {
        // Both values are set, because the line draws the shown score, which would otherwise still
        // be moving toward the new one.
        g.Score = g.ShownScore = r.score;
        g.OnlineReady = r.onlineReady;
        ClearFrame();
        g.DefaultScoreDisplay(0);
        std::string all = AllTexts();
        EXPECT_TRUE(HasText(r.local)) << r.score << ": " << all;
        char shown[16];
        snprintf(shown, sizeof shown, "%08d", (int)r.score);
        EXPECT_TRUE(HasText(shown)) << r.score << ": " << all;
        int texts = (int)Texts().size();
        // Two texts are the score and the local target; an available online table adds a third.
        // The count catches an online target drawn when the table is not ready.
        EXPECT_EQ(texts, r.online ? 3 : 2) << r.score << ": " << all;
        if (r.online) {
            EXPECT_TRUE(HasText(r.online)) << r.score << ": " << all;
        }
    }

    g.HideHud = 1;
    ClearFrame();
    g.DefaultScoreDisplay(1);
    EXPECT_EQ(Records(), 0) << "nothing while the HUD is hidden";
}

TEST_F(ScoreboardTest, ShownScoreEasesTowardTheScore)
{
    g.ShownScore = 0;
    g.Score = 600;
    std::vector<int> seen;
    // The gap shrinks by a sixth per call and falls from 600 to under 2 after 32 calls, so 40 are
    // enough for the final jump.
    for (int i = 0; i < 40 && g.ShownScore != g.Score; i++) {
        g.DefaultScoreDisplay(0);
        seen.push_back((int)g.ShownScore);
    }
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], 100);  // a sixth of the way
    // The remaining gap is 500, a sixth of it is 83.3, and 183.3 is cut to 183 for the list.
    EXPECT_EQ(seen[1], 183);
    EXPECT_EQ(g.ShownScore, 600.0f) << "snaps once within 2";
}

// The side panel's page titles over many updates, one entry per page shown.
std::vector<std::string> PanelPages(MyGame& g, int updates)
{
    std::vector<std::string> pages;
    for (int i = 0; i < updates; i++) {
        BeginUpdate();
        g.DisplayScoreboard();
        for (const char* t : {"Top 5", "Last 5", "Top Online"})
            if (HasText(t) && (pages.empty() || pages.back() != t)) pages.push_back(t);
    }
    return pages;
}

TEST_F(ScoreboardTest, SidePanelSkipsTheOnlinePageUntilATableArrives)
{
    g.OnlineReady = 0;
    EXPECT_EQ(PanelPages(g, 1250), (std::vector<std::string>{"Top 5", "Last 5", "Top 5", "Last 5", "Top 5"}));
    // The first run leaves the panel partway through its cycle; without this reset the second list
    // would start on a later page.
    g.ScorePanelTimer = 0;
    g.ScorePanelPage = PanelTopFive;
    g.OnlineReady = 1;
    EXPECT_EQ(PanelPages(g, 1250),
              (std::vector<std::string>{"Top 5", "Last 5", "Top Online", "Top 5", "Last 5"}));
}

TEST_F(ScoreboardTest, SidePanelSlidesInAndOutAndAPointerSkipsAPage)
{
    // The slide runs from 64, fully out, to -180, fully in. The 20 updates are enough for the
    // whole distance of 244.
    g.ScorePanelSlide = 64;  // fully out
    for (int i = 0; i < 20; i++) {
        BeginUpdate();
        g.DisplayScoreboard();
    }
    EXPECT_EQ(g.ScorePanelSlide, -180) << "slid fully in";

    // The pointer is held down over the panel. The page must not change while it is held, only
    // once the button is released.
    dev->mouse[0] = true;
    dev->cursorX = 100;
    dev->cursorY = 100;
    for (int i = 0; i < 40; i++) {
        BeginUpdate();
        g.DisplayScoreboard();
    }
    EXPECT_EQ(g.ScorePanelSlide, 64) << "held pointer slides the panel out";
    EXPECT_EQ(g.ScorePanelPage, PanelTopFive);
    dev->mouse[0] = false;
    // These updates cover the change of page and the slide back in, so the panel is at rest again
    // when it is checked.
    for (int i = 0; i < 60; i++) {
        BeginUpdate();
        g.DisplayScoreboard();
    }
    EXPECT_EQ(g.ScorePanelPage, PanelLastFive) << "released: the next page slides in";
    EXPECT_EQ(g.ScorePanelSlide, -180);
}

TEST_F(ScoreboardTest, LoadingScreenFadesItsTextAndBuildsTheLogo)
{
    struct Row {
        int step;
        double alpha;     // of "Loading...", 0..255
        int logoCells;
    } rows[] = {
        {1, 255, 0}, {5, 255, 0}, {6, 255, 28}, {30, 255, -1}, {45, 191.25, -1}, {60, 127.5, 625}, {90, 0, 625},
    };
    for (const Row& r : rows) {
        g.LoadStep = r.step;
        ClearFrame();
        g.ResetDraw();
        g.LoadingScreen();
        // Starts at -1 so that a missing text is told apart from one drawn with alpha 0, which is
        // what step 90 expects.
        double alpha = -1;
        for (const TextRun& t : Texts())
            if (t.text == "Loading...") alpha = t.alpha;
        EXPECT_NEAR(alpha, r.alpha, 1e-3) << "step " << r.step;
        if (r.logoCells >= 0) {
            EXPECT_EQ((int)Images(ImageFrameworkLogo).size(), r.logoCells) << "step " << r.step;
        }
    }
    // Leaves the game out of its loading state for what runs afterwards.
    g.LoadStep = 0;
}

}  // namespace
