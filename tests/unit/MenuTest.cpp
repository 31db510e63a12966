// The title page and the difficulty page: one action per press, the repeat of a held direction,
// wrap-around, the title row's odd neighbours, tap-to-highlight, motion reduction and the portrait
// layout. Scripted keys and pointer, manual clock, frames read back from the command list.
#include "GameHarness.h"

#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace TestSupport;
using namespace GameHarness;

namespace {


class MenuTest : public ::testing::Test {
protected:
    Devices::State* dev = nullptr;
    void SetUp() override
    {
        UseManualClock();
        dev = &FreshInput();
        SetScreenCanvas();
        MyGame& g = ThisGame;
        for (int& s : g.Settings) s = 0;
        g.Settings[SettingDifficulty] = DifficultyNormal;
        g.GameMode = ModeMenu;
        g.Overlay = OverlayNone;
        g.Difficulty = 0;
        g.MenuPage = 0;
        g.TitleCursor = 0;
        g.MenuZoom = 1;
        g.MenuScroll = 0;
        g.QuitRequested = 0;
        g.ScorePanelTimer = g.ScorePanelPage = g.ScorePanelSlide = 0;
        g.OnlineReady = 0;
        g.ShowStats = 0;
        g.ShowPauseButton = -1;
    }
    void TearDown() override
    {
        RestoreImages();
        StopScripting();
        UseRealClock();
    }
    void Step()
    {
        BeginUpdate();
        ThisGame.DoMenu();
    }
    void ReleaseAll()
    {
        for (bool& k : dev->keys) k = false;
        for (bool& m : dev->mouse) m = false;
        Step();
    }
};

TEST_F(MenuTest, ConfirmHeldIntoTheDifficultyPageDoesNotStartARun)
{
    dev->keys[GLFW_KEY_Z] = true;
    Step();
    ASSERT_EQ(ThisGame.MenuPage, 1) << "confirm on Start opens the difficulty page";
    for (int i = 0; i < 120; i++) Step();
    EXPECT_EQ(ThisGame.GameMode, ModeMenu) << "the held key must not also choose a difficulty";

    ReleaseAll();
    dev->keys[GLFW_KEY_Z] = true;
    Step();
    EXPECT_EQ(ThisGame.GameMode, ModeStartRun);
    EXPECT_EQ(ThisGame.Difficulty, DifficultyNormal);
    EXPECT_EQ(ThisGame.ShowPauseButton, 0) << "a run started by key hides the pause button";
}

TEST_F(MenuTest, HeldDirectionRepeatsWithAcceleration)
{
    ThisGame.MenuPage = 1;
    ThisGame.Settings[SettingDifficulty] = DifficultyEasy;
    ReleaseAll();
    dev->keys[GLFW_KEY_DOWN] = true;
    std::vector<int> moves;
    for (int i = 0; i < 70; i++) {
        int before = ThisGame.Settings[SettingDifficulty];
        Step();
        if (ThisGame.Settings[SettingDifficulty] != before) moves.push_back(i);
    }
    EXPECT_EQ(moves, (std::vector<int>{0, 24, 42, 54, 60, 63, 66, 69}));
}

TEST_F(MenuTest, DifficultyListWrapsBothWays)
{
    struct Row {
        int from, key, to;
    } rows[] = {
        {1, GLFW_KEY_UP, 3}, {1, GLFW_KEY_LEFT, 3}, {3, GLFW_KEY_DOWN, 1}, {3, GLFW_KEY_RIGHT, 1}, {2, GLFW_KEY_UP, 1}, {2, GLFW_KEY_DOWN, 3},
    };
    for (const Row& r : rows) {
        ThisGame.MenuPage = 1;
        ThisGame.Settings[SettingDifficulty] = r.from;
        ReleaseAll();
        dev->keys[r.key] = true;
        Step();
        EXPECT_EQ(ThisGame.Settings[SettingDifficulty], r.to) << "from " << r.from << " with key " << r.key;
    }
}

TEST_F(MenuTest, TitleRowNeighbours)
{
    struct Row {
        int from, key, to;
    } rows[] = {
        {-2, GLFW_KEY_LEFT, 1},   // Credits wraps to Options
        {1, GLFW_KEY_RIGHT, -1},  // Options skips Credits and lands on Quit
        {-1, GLFW_KEY_LEFT, -2}, {-1, GLFW_KEY_RIGHT, 0}, {0, GLFW_KEY_LEFT, -1}, {0, GLFW_KEY_RIGHT, 1}, {1, GLFW_KEY_LEFT, 0},
        {-2, GLFW_KEY_RIGHT, -1},
    };
    for (const Row& r : rows) {
        ThisGame.MenuPage = 0;
        ThisGame.TitleCursor = r.from;
        ReleaseAll();
        dev->keys[r.key] = true;
        Step();
        EXPECT_EQ(ThisGame.TitleCursor, r.to) << "from " << r.from << " with key " << r.key;
        Step();
        EXPECT_EQ(ThisGame.TitleCursor, r.to) << "a held key moves once, from " << r.from;
    }
}

TEST_F(MenuTest, FirstTapHighlightsSecondTapActivates)
{
    struct Row {
        const char* name;
        int id;
        double x;
    } rows[] = {{"Options", 1, 800 - 52}, {"Credits", -2, 52}, {"Start", 0, 400}, {"Quit", -1, 240}};
    for (const Row& r : rows) {
        MyGame& g = ThisGame;
        g.MenuPage = 0;
        g.TitleCursor = r.id == 0 ? 1 : 0;
        g.Overlay = OverlayNone;
        g.OptionScroll = 7;
        g.QuitRequested = 0;
        ReleaseAll();
        dev->cursorX = r.x;
        dev->cursorY = 600 - 96;
        dev->mouse[0] = true;
        for (int i = 0; i < 5; i++) Step();
        EXPECT_EQ(g.TitleCursor, r.id) << r.name << ": the first tap highlights";
        EXPECT_EQ(g.Overlay, OverlayNone) << r.name;
        EXPECT_EQ(g.MenuPage, 0) << r.name;
        EXPECT_EQ(g.QuitRequested, 0) << r.name;

        dev->mouse[0] = false;
        Step();
        dev->mouse[0] = true;
        Step();
        switch (r.id) {
        case 1:
            EXPECT_EQ(g.Overlay, OverlayOptions) << r.name;
            EXPECT_EQ(g.OptionScroll, 0) << r.name;
            break;
        case -2: EXPECT_EQ(g.Overlay, OverlayCredits) << r.name; break;
        case 0: EXPECT_EQ(g.MenuPage, 1) << r.name; break;
        default: EXPECT_EQ(g.QuitRequested, 1) << r.name; break;
        }
    }
}

TEST_F(MenuTest, EscapeLeavesTheDifficultyPageAndQuitsOnlyOnANewPress)
{
    ThisGame.MenuPage = 1;
    ReleaseAll();
    dev->keys[GLFW_KEY_ESCAPE] = true;
    Step();
    EXPECT_EQ(ThisGame.MenuPage, 0);
    EXPECT_EQ(ThisGame.GameMode, ModeMenu) << "Escape drives the start key but never confirms";
    for (int i = 0; i < 10; i++) Step();
    EXPECT_EQ(ThisGame.QuitRequested, 0) << "the held Escape must not also quit";
    ReleaseAll();
    dev->keys[GLFW_KEY_ESCAPE] = true;
    Step();
    EXPECT_EQ(ThisGame.QuitRequested, 1);
}

// Size factor of the logo (image 54) in the last frame.
double LogoSize()
{
    std::vector<const double*> logo = Images(54);
    return logo.empty() ? -1 : SizeOf(logo.back());
}

TEST_F(MenuTest, MotionReductionJumpsTheLogoZoom)
{
    const double full = (800.0 - 32) / 1024;  // the 1024 x 512 box fits the width here
    struct Row {
        int reduce;
        double firstOnPage, secondOnPage, backOnTitle;
    } rows[] = {
        {1, full, full / 2, full},
        {0, full, full / 1.1, full / 1.9},
    };
    for (const Row& r : rows) {
        ThisGame.Settings[SettingMotionReduction] = r.reduce;
        ThisGame.MenuZoom = 1;
        ThisGame.MenuPage = 0;
        ReleaseAll();
        EXPECT_NEAR(LogoSize(), full, 1e-4) << "title page, reduction " << r.reduce;
        ThisGame.MenuPage = 1;
        Step();
        EXPECT_NEAR(LogoSize(), r.firstOnPage, 1e-4) << "reduction " << r.reduce;
        Step();
        EXPECT_NEAR(LogoSize(), r.secondOnPage, 1e-4) << "reduction " << r.reduce;
        for (int i = 0; i < 20; i++) Step();
        EXPECT_NEAR(LogoSize(), full / 2, 1e-4) << "settled, reduction " << r.reduce;
        ThisGame.MenuPage = 0;
        Step();
        Step();
        EXPECT_NEAR(LogoSize(), r.backOnTitle, 1e-4) << "back on the title page, reduction " << r.reduce;
    }
}

TEST_F(MenuTest, PortraitLayoutSpacesRowsWiderWithLargerText)
{
    struct Row {
        float w, h;
        double spacing, size, selectedSize;
    } rows[] = {{800, 600, 46, 1.0, 1.3}, {512, 900, 58, 1.2, 1.56}};
    for (const Row& r : rows) {
        SetScreenCanvas(r.w, r.h);
        ThisGame.MenuPage = 1;
        ThisGame.Settings[SettingDifficulty] = DifficultyNormal;
        ThisGame.MenuScroll = 0;
        ReleaseAll();
        for (int i = 0; i < 80; i++) Step();

        std::vector<double> bars;
        for (int i = 0; i < Records(); i++) {
            const double* rec = Record(i);
            if (rec[RecordSlot::Kind] == KindRect && std::fabs(rec[RecordSlot::Width] - 256) < 1e-3 && std::fabs(rec[RecordSlot::Height] + 32) < 1e-3) bars.push_back(rec[RecordSlot::Y] + rh2);
        }
        ASSERT_EQ(bars.size(), 3u) << r.w << "x" << r.h;
        EXPECT_NEAR(bars[1] - bars[0], r.spacing, 1e-6) << r.w << "x" << r.h;
        EXPECT_NEAR(bars[2] - bars[1], r.spacing, 1e-6) << r.w << "x" << r.h;

        double easy = -1, normal = -1;
        for (const TextRun& t : Texts()) {
            if (t.text == "Easy") easy = t.size;
            if (t.text == "Normal") normal = t.size;
        }
        EXPECT_NEAR(easy, r.size, 1e-4) << r.w << "x" << r.h;
        EXPECT_NEAR(normal, r.selectedSize, 1e-4) << r.w << "x" << r.h << " " << AllTexts();
    }
}

TEST_F(MenuTest, SelectedDifficultyShowsItsDescription)
{
    ThisGame.MenuPage = 1;
    const char* lines[] = {"For learning the ropes", "Just right", "When you feel like a challenge"};
    for (int d = 1; d <= 3; d++) {
        ThisGame.Settings[SettingDifficulty] = d;
        ReleaseAll();
        for (int i = 0; i < 40; i++) Step();  // the list eases into place
        for (int i = 1; i <= 3; i++)
            EXPECT_EQ(HasText(lines[i - 1]), i == d) << "difficulty " << d << ", line " << i << ": " << AllTexts();
    }
}

}  // namespace
