// The credits: the default list, the scrolling band's fade and spread, closing and the status
// lines, read back from the recorded glyphs.
#include "GameHarness.h"

#include <GLFW/glfw3.h>

#include <cmath>

using namespace GameHarness;

namespace {

// Each test begins with the default list loaded, the credits open and one frame already run. A
// frame moves the scroll by 0.75, so tests that depend on its position set CreditScroll
// themselves.
class CreditsTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ThisGame.AddDefaultCredits();
        ThisGame.Overlay = OverlayCredits;
        Update();
    }
    void Update() { Step([] { ThisGame.Credits(); }); }
};

TEST_F(CreditsTest, TheDefaultListHasEightyLinesInSevenBlocks)
{
    // CreditLast is the index of the last line, not a count: 80 lines give 79, and -1 stands for
    // an empty list.
    ASSERT_EQ(ThisGame.CreditLast, 79);
    const std::string* lines = ThisGame.CreditLines;
    EXPECT_EQ(lines[0], "Another game by");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[79], "-=-=-") << "the list ends with a separator";

    int empty = 0;
    std::vector<std::string> headings;
    for (int i = 0; i <= 79; i++) {
        if (lines[i].empty()) empty++;
        // A heading is the line right after a separator. The first block has no separator before
        // it, so seven blocks give six headings, and the check on i leaves out the closing
        // separator, which has no block after it.
        if (lines[i] == "-=-=-" && i < 79) headings.push_back(lines[i + 1]);
    }
    EXPECT_EQ(empty, 19);
    const std::vector<std::string> expected = {"Coded In", "Graphics", "Font", "Audio", "Music", "Special Thanks"};
    EXPECT_EQ(headings, expected) << "each block after the first opens with its heading";
    EXPECT_EQ(lines[2], "the Wumplet team") << "the first block names the makers";
    for (int i = 0; i <= 79; i++)
        for (char c : lines[i]) EXPECT_TRUE(c >= 32 && c < 127) << "line " << i << " has only font characters";
}

TEST_F(CreditsTest, AddingLinesStopsAtTheCapacityAndRestartsTheScroll)
{
    // Scroll and phase get values other than 0 so that the restart made by AddCredits shows.
    ThisGame.CreditScroll = -500;
    ThisGame.CreditPhase = 70;
    ThisGame.AddCredits("one more");
    EXPECT_EQ(ThisGame.CreditLast, 80);
    EXPECT_EQ(ThisGame.CreditLines[80], "one more");
    EXPECT_EQ(ThisGame.CreditScroll, 0);
    EXPECT_EQ(ThisGame.CreditPhase, 0);
    for (int i = 0; i < 1100; i++) ThisGame.AddCredits("x");
    EXPECT_EQ(ThisGame.CreditLast, 1023);
    EXPECT_EQ(ThisGame.CreditLines[1024], "") << "nothing is stored beyond line 1023";
    Update();  // a full list still draws without reading past it
    // Loading the default list replaces what was there: a full list ends at 79 again instead of
    // staying at 1023.
    ThisGame.AddDefaultCredits();
    EXPECT_EQ(ThisGame.CreditLast, 79);
}

TEST_F(CreditsTest, TheListRestartsPastMinus3132)
{
    struct Row {
        float before;
        bool direction;
        // The step is taken first, 0.75 or 2.25 with the key held, and the result is then tested
        // as strictly below -3132. From -3130, a held key gives -3132.25, which becomes 0, while
        // -3131.25 lands on -3132 and stays.
        float after;
    } rows[] = {
        {-3131.25f, false, -3132.0f},   // exactly at the limit: kept
        {-3132.0f, false, 0.0f},        // past it: back to the start
        {-100.0f, true, -102.25f},      // a held direction scrolls three times as fast
        {-3130.0f, true, 0.0f},
    };
    for (const Row& r : rows) {
        ThisGame.CreditScroll = r.before;
        Key(GLFW_KEY_DOWN, r.direction);
        Update();
        EXPECT_FLOAT_EQ(ThisGame.CreditScroll, r.after) << "from " << r.before;
    }
}

TEST_F(CreditsTest, LinesFadeAndSpreadWithTheirDistanceFromTheBand)
{
    ThisGame.CreditLast = -1;
    ThisGame.AddCredits("W");
    struct Row {
        float b;
        // Full up to where 3 - 0.0225 x distance falls below 1, then fading. At 89 the factor is
        // 0.9975, at 133 it is 0.0075 (alpha about 1.9), and at 134 it is negative, so nothing is
        // drawn.
        float alpha;  // 0..255
        // Beyond 50 units the offset from 300 is 2 x b x |b| / 100, which equals b at exactly 50,
        // so lines do not jump there. A distance of 89 gives 158.42, hence 458.42 below the centre
        // and 141.58 above it.
        float y;
    } rows[] = {
        {0, 255, 300},
        {40, 255, 340},                                   // within 50 units: moves with the scroll
        {-89, 255 * (3 - 0.0225f * 89), 300 - 2 * 89 * 0.89f},
        {89, 255 * (3 - 0.0225f * 89), 300 + 2 * 89 * 0.89f},
        {133, 255 * (3 - 0.0225f * 133), 300 + 2 * 133 * 1.33f},
    };
    for (const Row& r : rows) {
        ThisGame.CreditScroll = r.b - 4 * 36 + 0.75f;  // line 0 sits 4 lines down the band
        Update();
        auto glyphs = FindText("W");
        ASSERT_EQ(glyphs.size(), 1u) << "distance " << r.b;
        EXPECT_NEAR(glyphs[0].alpha, r.alpha, 0.05) << "distance " << r.b;
        EXPECT_NEAR(glyphs[0].y, r.y, 0.01) << "distance " << r.b;
        EXPECT_NEAR(glyphs[0].depth, 0.8, 1e-6) << "distance " << r.b;
    }
    for (float b : {134.0f, -134.0f, 400.0f}) {
        ThisGame.CreditScroll = b - 4 * 36 + 0.75f;
        Update();
        EXPECT_FALSE(Drew("W")) << "distance " << b << " is beyond the fade";
    }
}

TEST_F(CreditsTest, TheKeyThatOpenedThemDoesNotCloseThem)
{
    struct Row {
        const char* name;
        int key;
    } rows[] = {{"Z", GLFW_KEY_Z},          {"X", GLFW_KEY_X},         {"Escape", GLFW_KEY_ESCAPE},
                {"Enter", GLFW_KEY_ENTER},  {"Backspace", GLFW_KEY_BACKSPACE}};
    for (const Row& r : rows) {
        // the title page's confirm latched everything while the key was held
        Key(r.key, true);
        ThisGame.Overlay = OverlayCredits;
        // Must come after the key goes down and before the first frame, so that the press already
        // under way is latched and does not count as a new one.
        ThisGame.LockKeys();
        for (int i = 0; i < 10; i++) Update();
        EXPECT_EQ(ThisGame.Overlay, OverlayCredits) << r.name << " still held";
        Key(r.key, false);
        Update();
        // Letting go only ends the latch. Closing takes a fresh press.
        EXPECT_EQ(ThisGame.Overlay, OverlayCredits) << r.name << " released";
        Key(r.key, true);
        Update();
        EXPECT_EQ(ThisGame.Overlay, OverlayNone) << r.name << " pressed again";
        Key(r.key, false);
        // A frame with the key up keeps this press from carrying over into the next row.
        Update();
    }
}

TEST_F(CreditsTest, APointerPressAnywhereClosesThem)
{
    const float points[][2] = {{1, 1}, {400, 300}, {799, 599}, {20, 580}};
    for (const auto& p : points) {
        Pointer(p[0], p[1], true);  // the tap that opened them, still down
        ThisGame.Overlay = OverlayCredits;
        ThisGame.LockKeys();
        Update();
        EXPECT_EQ(ThisGame.Overlay, OverlayCredits) << "at " << p[0] << "," << p[1];
        Pointer(p[0], p[1], false);
        // The game has to see one frame with the pointer up before the next press can count as
        // new.
        Update();
        Pointer(p[0], p[1], true);
        Update();
        EXPECT_EQ(ThisGame.Overlay, OverlayNone) << "at " << p[0] << "," << p[1];
        Pointer(p[0], p[1], false);
        Update();
    }
}

TEST_F(CreditsTest, TheStatusLinesNamePlaysAndBothSizes)
{
    ThisGame.Settings[SettingRunsStarted] = 42;
    ThisGame.WindowWidth = 1024;
    ThisGame.WindowHeight = 768;
    // The fraction tells two uses apart: the text shows the height cut to 450, while the lines are
    // placed from the full 450.7, at 402.7 and 426.7.
    ThisGame.ScrH = 450.7f;
    Update();
    struct Row {
        const char* text;
        // All three end at 776, which is 24 short of the 800 wide canvas.
        float right, y;
    } rows[] = {{"Plays 42", 776, 24}, {"Real 1024x768", 776, 450.7f - 48}, {"Virtual 800x450", 776, 450.7f - 24}};
    for (const Row& r : rows) {
        auto glyphs = FindText(r.text);
        ASSERT_FALSE(glyphs.empty()) << r.text;
        EXPECT_NEAR(glyphs[0].y, r.y, 1e-3) << r.text;
        EXPECT_NEAR(glyphs[0].depth, 0.9, 1e-6) << r.text;
        // right-aligned at size 0.75: each text ends in a digit (16 wide), whose glyph is centred
        // at the right edge + half a space (14 x 0.75) - its advance (15 x 0.75)
        EXPECT_NEAR(glyphs.back().x, r.right - 0.75f, 1e-3) << r.text;
    }
}

}  // namespace
