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


// Every test here runs the menu alone, one DoMenu a frame, so a started run shows up as a changed
// GameMode and is not played.
class MenuTest : public LoadedScreenTest {
protected:
    void SetUp() override
    {
        // The base setup comes first, so the values set below are the ones a test starts from.
        // ShowPauseButton begins at -1, which is not the 0 expected after a start by key, so that
        // check passes only if the start writes the field.
        LoadedScreenTest::SetUp();
        g.ResetToTitle();
        g.MenuScroll = 0;
        g.QuitRequested = 0;
        g.OnlineReady = 0;
        g.ShowStats = 0;
        g.ShowPauseButton = -1;
    }
    void Step()
    {
        BeginUpdate();
        ThisGame.DoMenu();
    }
    // Lets go of everything and runs one frame, so the menu sees the keys up and the next one
    // counts as a new press. The frame it runs also draws, and the logo test reads that picture.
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
    ASSERT_EQ(ThisGame.MenuPage, MenuDifficultyPage) << "confirm on Start opens the difficulty page";
    // 120 frames is far past frame 24, where a held direction first repeats, so a confirm that
    // repeated in the same way would be caught.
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
    // The page is set directly, so no confirm key is down when the count begins.
    ThisGame.MenuPage = MenuDifficultyPage;
    ThisGame.Settings[SettingDifficulty] = DifficultyEasy;
    ReleaseAll();
    dev->keys[GLFW_KEY_DOWN] = true;
    std::vector<int> moves;
    // Frame 0 is the press itself. With three entries that wrap, a move by one changes the value
    // even at the ends of the list, so comparing before and after misses none.
    for (int i = 0; i < 70; i++) {
        int before = ThisGame.Settings[SettingDifficulty];
        Step();
        if (ThisGame.Settings[SettingDifficulty] != before) moves.push_back(i);
    }
    // The gaps are 24, 18, 12 and 6 frames, then 3 for as long as the key stays down.
    EXPECT_EQ(moves, (std::vector<int>{0, 24, 42, 54, 60, 63, 66, 69}));
}

TEST_F(MenuTest, DifficultyListWrapsBothWays)
{
    // Left acts as Up and Right as Down. The two rows from Normal check that the middle entry
    // steps by one each way.
    struct Row {
        int from, key, to;
    } rows[] = {
        {DifficultyEasy, GLFW_KEY_UP, DifficultyHard},    {DifficultyEasy, GLFW_KEY_LEFT, DifficultyHard},
        {DifficultyHard, GLFW_KEY_DOWN, DifficultyEasy},  {DifficultyHard, GLFW_KEY_RIGHT, DifficultyEasy},
        {DifficultyNormal, GLFW_KEY_UP, DifficultyEasy},  {DifficultyNormal, GLFW_KEY_DOWN, DifficultyHard},
    };
    for (const Row& r : rows) {
        ThisGame.MenuPage = MenuDifficultyPage;
        ThisGame.Settings[SettingDifficulty] = r.from;
        // Runs with the row's start already in place and clears the previous row's key, which
        // would otherwise still be down beside the new one.
        ReleaseAll();
        dev->keys[r.key] = true;
        Step();
        EXPECT_EQ(ThisGame.Settings[SettingDifficulty], r.to) << "from " << r.from << " with key " << r.key;
    }
}

TEST_F(MenuTest, TitleRowNeighbours)
{
    // Left walks a full ring: Options, Start, Quit, Credits, Options. Right does not mirror it:
    // Credits, Quit, Start, Options, then Quit again, so Credits is reached only by Left from
    // Quit.
    struct Row {
        int from, key, to;
    } rows[] = {
        {EntryCredits, GLFW_KEY_LEFT, EntryOptions},  // Credits wraps to Options
        {EntryOptions, GLFW_KEY_RIGHT, EntryQuit},    // Options skips Credits and lands on Quit
        {EntryQuit, GLFW_KEY_LEFT, EntryCredits},     {EntryQuit, GLFW_KEY_RIGHT, EntryStart},
        {EntryStart, GLFW_KEY_LEFT, EntryQuit},       {EntryStart, GLFW_KEY_RIGHT, EntryOptions},
        {EntryOptions, GLFW_KEY_LEFT, EntryStart},    {EntryCredits, GLFW_KEY_RIGHT, EntryQuit},
    };
    for (const Row& r : rows) {
        ThisGame.MenuPage = MenuTitlePage;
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
    // Tap positions on an 800 wide canvas: Options lies 52 in from the right edge (748), Credits
    // 52 in from the left, Start in the middle.
    struct Row {
        const char* name;
        int id;
        double x;
    } rows[] = {{"Options", EntryOptions, 800 - 52},
                {"Credits", EntryCredits, 52},
                {"Start", EntryStart, 400},
                {"Quit", EntryQuit, 240}};
    for (const Row& r : rows) {
        MyGame& g = ThisGame;
        g.MenuPage = MenuTitlePage;
        // The highlight starts on a different entry from the one tapped, or the first tap would
        // already count as the second.
        g.TitleCursor = r.id == EntryStart ? EntryOptions : EntryStart;
        g.Overlay = OverlayNone;
        // A leftover scroll, so the later check for 0 proves that opening the options resets it.
        g.OptionScroll = 7;
        g.QuitRequested = 0;
        ReleaseAll();
        dev->cursorX = r.x;
        dev->cursorY = 600 - 96;
        dev->mouse[0] = true;
        // The button stays down for five frames: one long touch must highlight only and not
        // activate as well.
        for (int i = 0; i < 5; i++) Step();
        EXPECT_EQ(g.TitleCursor, r.id) << r.name << ": the first tap highlights";
        EXPECT_EQ(g.Overlay, OverlayNone) << r.name;
        EXPECT_EQ(g.MenuPage, MenuTitlePage) << r.name;
        EXPECT_EQ(g.QuitRequested, 0) << r.name;

        // A frame with the button up separates the taps. The second lands on the same spot, now
        // highlighted, and activates.
        dev->mouse[0] = false;
        Step();
        dev->mouse[0] = true;
        Step();
        switch (r.id) {
        case EntryOptions:
            EXPECT_EQ(g.Overlay, OverlayOptions) << r.name;
            EXPECT_EQ(g.OptionScroll, 0) << r.name;
            break;
        case EntryCredits: EXPECT_EQ(g.Overlay, OverlayCredits) << r.name; break;
        case EntryStart: EXPECT_EQ(g.MenuPage, MenuDifficultyPage) << r.name; break;
        default: EXPECT_EQ(g.QuitRequested, 1) << r.name; break;
        }
    }
}

TEST_F(MenuTest, EscapeLeavesTheDifficultyPageAndQuitsOnlyOnANewPress)
{
    ThisGame.MenuPage = MenuDifficultyPage;
    ReleaseAll();
    dev->keys[GLFW_KEY_ESCAPE] = true;
    Step();
    EXPECT_EQ(ThisGame.MenuPage, MenuTitlePage);
    EXPECT_EQ(ThisGame.GameMode, ModeMenu) << "Escape drives the start key but never confirms";
    // Escape is still down on the title page, where a new press of it would quit.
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
    std::vector<const double*> logo = Images(ImageLogo);
    // With no logo drawn, -1 fails the comparison, as the expected sizes are all positive.
    return logo.empty() ? -1 : SizeOf(logo.back());
}

TEST_F(MenuTest, MotionReductionJumpsTheLogoZoom)
{
    // This is 768 / 1024 = 0.75, the largest scale that leaves 32 units of the width free.
    const double full = (800.0 - 32) / 1024;  // the 1024 x 512 box fits the width here
    // The zoom divides the size, 1 on the title page and 2 on the difficulty page. A page change
    // shows from its second frame: with reduction 0.75 goes straight to 0.375, without it the
    // divisor moves by 0.1 a frame, so 0.75 / 1.1 = 0.682 comes next.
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
        ThisGame.MenuPage = MenuTitlePage;
        ReleaseAll();
        EXPECT_NEAR(LogoSize(), full, 1e-4) << "title page, reduction " << r.reduce;
        ThisGame.MenuPage = MenuDifficultyPage;
        Step();
        EXPECT_NEAR(LogoSize(), r.firstOnPage, 1e-4) << "reduction " << r.reduce;
        Step();
        EXPECT_NEAR(LogoSize(), r.secondOnPage, 1e-4) << "reduction " << r.reduce;
        // From 1.1 the divisor needs nine more steps of 0.1 to reach 2, so 20 frames are enough to
        // settle.
        for (int i = 0; i < 20; i++) Step();
        EXPECT_NEAR(LogoSize(), full / 2, 1e-4) << "settled, reduction " << r.reduce;
        ThisGame.MenuPage = MenuTitlePage;
        // Two frames again, since the first still shows the old size. The second shows 0.75 / 1.9
        // = 0.395 while easing and 0.75 with reduction.
        Step();
        Step();
        EXPECT_NEAR(LogoSize(), r.backOnTitle, 1e-4) << "back on the title page, reduction " << r.reduce;
    }
}

TEST_F(MenuTest, PortraitLayoutSpacesRowsWiderWithLargerText)
{
    // The selected row's text is 1.3 times the others in both layouts: 1.0 gives 1.3 and 1.2 gives
    // 1.56.
    struct Row {
        float w, h;
        double spacing, size, selectedSize;
    } rows[] = {{800, 600, 46, 1.0, 1.3}, {512, 900, 58, 1.2, 1.56}};
    for (const Row& r : rows) {
        SetScreenCanvas(r.w, r.h);
        ThisGame.MenuPage = MenuDifficultyPage;
        ThisGame.Settings[SettingDifficulty] = DifficultyNormal;
        ThisGame.MenuScroll = 0;
        ReleaseAll();
        // Rows and text sizes ease towards their places, so they are measured only after 80
        // frames.
        for (int i = 0; i < 80; i++) Step();

        std::vector<double> bars;
        for (int i = 0; i < Records(); i++) {
            const double* rec = Record(i);
            // A row's bar is recognised by its shape, 256 wide with a recorded height of -32. The
            // rh2 added to each position cancels out in the differences below.
            if (rec[RecordSlot::Kind] == KindRect && std::fabs(rec[RecordSlot::Width] - 256) < 1e-3 && std::fabs(rec[RecordSlot::Height] + 32) < 1e-3) bars.push_back(rec[RecordSlot::Y] + rh2);
        }
        // Stops the test here unless there are three bars, because the lines below index them.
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
    ThisGame.MenuPage = MenuDifficultyPage;
    const char* lines[] = {"For learning the ropes", "Just right", "When you feel like a challenge"};
    for (int d = 1; d <= 3; d++) {
        ThisGame.Settings[SettingDifficulty] = d;
        ReleaseAll();
        for (int i = 0; i < 40; i++) Step();  // the list eases into place
        // All three lines are looked for each time, so the two that belong to the other
        // difficulties must be absent. For d = 2 only "Just right" may show.
        for (int i = 1; i <= 3; i++)
            EXPECT_EQ(HasText(lines[i - 1]), i == d) << "difficulty " << d << ", line " << i << ": " << AllTexts();
    }
}

}  // namespace
