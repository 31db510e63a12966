// The real program under the test display, played with xdotool in a temporary home: title page,
// Start, Normal, a walk to the right until the run ends, the banner and the return to the menu,
// Escape twice to quit. The score file then holds the run, and a second start keeps it. The files
// are read with the game's own loader in this process.
#include "GameProcess.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace TestSupport;

namespace {

// The game replaces its first window while the test looks for it; a window that vanishes under a
// query is simply not the one we want.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

class GameFlowTest : public GameHomeTest {
protected:
    MyGame& g = ThisGame;

    void SetUp() override
    {
        XSetErrorHandler(IgnoreXErrors);
        GameHomeTest::SetUp();
        TestSupport::UseHome(home);
    }

    // The game's own launch-time load of the files in `home`.
    void LoadFiles()
    {
        TestSupport::FreshInstall();
        g.Load();
    }
    void SaveFiles()
    {
        g.Save();
        while (g.SaveStep > 0) g.SaveBit();
    }

    // The title page shows the green Start button at the middle of the bottom row.
    bool TitlePageShown(std::string& seen)
    {
        std::vector<unsigned char> px;
        unsigned w = 0, h = 0;
        if (!game->Capture(px, w, h) || w == 0) return false;
        unsigned x = w / 2, y = h - h * 96 / 600;
        const unsigned char* p = &px[4 * (y * w + x)];
        seen = std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
        return p[1] > 150 && p[1] > p[0] + 60 && p[1] > p[2] + 60;
    }
    void WaitForTitlePage()
    {
        std::string seen;
        bool shown = WaitFor([&] { return TitlePageShown(seen); }, 30000);
        ASSERT_TRUE(shown) << "last colour at the Start button: " << seen << "\n" << game->Proc().Out();
    }
    void QuitWithEscape(int presses)
    {
        bool quit = false;
        for (int attempt = 0; attempt < 4 && !quit; attempt++) {
            game->Tap("Escape", presses);
            quit = game->WaitExit(3000);
        }
        ASSERT_TRUE(quit) << game->Proc().Out();
        EXPECT_EQ(game->Proc().exitStatus, 0) << game->Proc().Err();
    }
    int ScoreFileInt(long offset)
    {
        std::string bytes = ReadFile(home + "/Save_4127_Wumplet.sav");
        if ((long)bytes.size() < offset + 4) return -37171;
        const unsigned char* b = (const unsigned char*)bytes.data() + offset;
        return (int)(b[0] | b[1] << 8 | b[2] << 16 | (unsigned)b[3] << 24);
    }
};

TEST_F(GameFlowTest, ARunIsRecordedAndKeptAcrossStarts)
{
    // Earlier runs on board 2, so the new one shows where it entered.
    LoadFiles();
    for (int i = 0; i < 5; i++) {
        g.LocalScores[40 + i] = 100000 - 1000 * i;
        g.LocalScores[45 + i] = 5 - i;
    }
    SaveFiles();
    int identity = g.Settings[SettingIdNoise];

    ASSERT_TRUE(game->Start(exe)) << game->Proc().Out() << game->Proc().Err();
    WaitForTitlePage();
    game->Tap("z");  // Start, already highlighted
    usleep(300 * 1000);
    game->Tap("z");  // Normal, selected by the file

    // Walk right until the run ends: the return to the menu saves the started run.
    bool recorded = false;
    for (int pulse = 0; pulse < 60 && !recorded; pulse++) {
        game->Hold("Right", 800);
        recorded = ScoreFileInt(0) == 1;
    }
    ASSERT_TRUE(recorded) << "the run did not come back to the menu\n" << game->Proc().Out();
    QuitWithEscape(2);  // back to the title page, then quit
    std::string out = game->Proc().Out();
    EXPECT_EQ(out.find("Checksum Error"), std::string::npos) << out;
    EXPECT_EQ(out.find("Reset User"), std::string::npos) << out;

    LoadFiles();
    EXPECT_EQ(g.Settings[SettingIdNoise], identity);
    EXPECT_EQ(g.Settings[SettingRunsStarted], 1) << "one run started";
    std::vector<int> recent(g.LocalScores + 45, g.LocalScores + 50);
    EXPECT_EQ(std::vector<int>(recent.begin() + 1, recent.end()), (std::vector<int>{5, 4, 3, 2}))
        << "the run entered the recent scores of board 2";
    int run = recent[0];
    EXPECT_GE(run, 0);
    for (int b : {1, 3})
        for (int s = 0; s < 10; s++) EXPECT_EQ(g.LocalScores[20 * b + s], 0) << "board " << b;

    // A second start finds both again and leaves them be.
    ASSERT_TRUE(game->Start(exe)) << game->Proc().Out() << game->Proc().Err();
    WaitForTitlePage();
    QuitWithEscape(1);
    out = game->Proc().Out();
    EXPECT_EQ(out.find("Checksum Error"), std::string::npos) << out;
    EXPECT_EQ(out.find("Reset User"), std::string::npos) << out;

    LoadFiles();
    EXPECT_EQ(g.Settings[SettingRunsStarted], 1);
    EXPECT_EQ(std::vector<int>(g.LocalScores + 45, g.LocalScores + 50), recent);
    EXPECT_EQ(g.Settings[SettingIdNoise], identity);
}

}  // namespace
