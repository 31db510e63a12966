// The pause menu: the pausing key cannot resume, the cursor wraps, the button row sinks after a
// while without input and comes back on the next, and Quit ends the run with its own words.
#include "GameHarness.h"

#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

using namespace TestSupport;
using namespace GameHarness;

namespace {


// Drives pausing, the pause menu and the end banner with scripted keys and a scripted pointer on
// dev. Step is one update: Ingame runs while the game is unpaused and may set g.Paused, and
// PauseMenu then runs if it is set, in that same update. The menu reacts to fresh presses, so
// Press lets everything go for one update before it pushes a key. Tests write g's fields to choose
// a starting point, step, and read the same fields back.
class PauseTest : public LoadedScreenTest {
protected:
    void SetUp() override
    {
        LoadedScreenTest::SetUp();
        g.GameMode = ModePlay;
        g.Overlay = OverlayNone;
        g.Paused = 0;
        g.PauseCursor = PauseResume;
        g.PauseIdle = 0;
        g.PauseSlide = 0;
        g.EndReason = EndNone;
        g.EndWords = EndNone;
        g.EndTimer = 0;
        g.ShowPauseButton = 1;
        g.FrameFactor = 1;
    }
    // The play mode's share of an update, without the play step itself.
    void Step()
    {
        BeginUpdate();
        // Two separate checks, not an else: when Ingame pauses, the menu already runs in this
        // update with the pausing key still down. Holding that key must therefore not count as a
        // choice in the menu.
        if (g.Paused == 0) g.Ingame();
        if (g.Paused == 1) g.PauseMenu();
    }
    // The first step, with nothing held, clears the latch a previous key left behind. The key is
    // still down on return, and several tests go on stepping to see what holding it does.
    void Press(int key)
    {
        for (bool& k : dev->keys) k = false;
        Step();
        dev->keys[key] = true;
        Step();
    }
};

TEST_F(PauseTest, HoldingThePausingKeyDoesNotResume)
{
    dev->keys[GLFW_KEY_ESCAPE] = true;
    Step();
    ASSERT_EQ(g.Paused, 1);
    EXPECT_EQ(g.PauseCursor, PauseResume) << "Resume is highlighted on entry";
    for (int i = 0; i < 200; i++) Step();
    EXPECT_EQ(g.Paused, 1) << "the held Escape is latched";
    Press(GLFW_KEY_Z);
    EXPECT_EQ(g.Paused, 0) << "a fresh confirm on Resume resumes";
    Step();
    EXPECT_EQ(g.Paused, 0) << "the held confirm does not pause again";
}

TEST_F(PauseTest, CursorWrapsBothWays)
{
    // The three buttons are numbered 0 to 2, so right from 2 goes to 0 and left from 0 goes to 2.
    struct Row {
        int from, key, to;
    } rows[] = {{2, GLFW_KEY_RIGHT, 0}, {0, GLFW_KEY_LEFT, 2}, {1, GLFW_KEY_RIGHT, 2}, {1, GLFW_KEY_LEFT, 0}};
    for (const Row& r : rows) {
        g.Paused = 1;
        g.PauseCursor = r.from;
        Press(r.key);
        EXPECT_EQ(g.PauseCursor, r.to) << "from " << r.from << " with key " << r.key;
        Step();
        EXPECT_EQ(g.PauseCursor, r.to) << "a held key moves once, from " << r.from;
    }
}

// Row y of the Resume button in the last frame.
double RowY()
{
    // Draw records hold y measured from the canvas centre, and adding rh2 gives the distance from
    // the top. If no Resume icon was drawn the result is -1, which matches no expected position.
    for (const double* r : Images(ImageIcons))
        if (r[RecordSlot::Frame] == IconResume) return r[RecordSlot::Y] + rh2;
    return -1;
}

TEST_F(PauseTest, RowSinksAfter360IdleUpdatesAndReturnsOnInput)
{
    g.Paused = 1;
    for (int i = 0; i < 359; i++) Step();
    EXPECT_EQ(g.PauseSlide, 0);
    Step();
    EXPECT_EQ(g.PauseSlide, 4) << "the 360th idle update starts the slide";
    // The slide grows by 4 per update and needs 119 more to reach 480; the remaining updates show
    // that it stops there.
    for (int i = 0; i < 200; i++) Step();
    EXPECT_EQ(g.PauseSlide, 480);
    Step();
    EXPECT_DOUBLE_EQ(RowY(), 600 - 128 + 480) << "out of view";

    struct Row {
        const char* what;
        bool pointer;
        int key;
    } rows[] = {{"pointer press", true, 0}, {"right key", false, GLFW_KEY_RIGHT}};
    for (const Row& r : rows) {
        // Sinking from 0 takes 359 quiet updates and 120 moving ones, 479 in total, so 600 is
        // enough after the previous row brought the buttons back.
        for (int i = 0; i < 600; i++) Step();
        ASSERT_EQ(g.PauseSlide, 480) << r.what;
        // The point (700, 100) is far above the buttons, so the press can wake the row without
        // choosing anything.
        if (r.pointer) dev->mouse[0] = true, dev->cursorX = 700, dev->cursorY = 100;
        else dev->keys[r.key] = true;
        // 480 / 64 = 7.5 makes 8 steps, the last one cut short at 0, so with the update that sees
        // the input 9 of the 10 are needed.
        for (int i = 0; i < 10; i++) Step();  // seen next update, then 64 a step
        EXPECT_EQ(g.PauseSlide, 0) << r.what << " brings the row back";
        EXPECT_EQ(g.Paused, 1) << r.what;
        dev->mouse[0] = false;
        for (bool& k : dev->keys) k = false;
    }
}

TEST_F(PauseTest, QuitEndsTheRunWithQuitGame)
{
    g.Paused = 1;
    g.PauseCursor = PauseQuit;
    Press(GLFW_KEY_Z);
    EXPECT_EQ(g.Paused, 0);
    EXPECT_EQ(g.EndReason, EndQuit);
    // Empties the recorded frame, so that the words found below come from EndBanner and not from
    // the menu.
    ClearFrame();
    g.EndBanner();
    EXPECT_TRUE(HasText("Quit")) << AllTexts();
    EXPECT_TRUE(HasText("Game")) << AllTexts();
}

TEST_F(PauseTest, OptionsOpensOverThePausedRun)
{
    g.Paused = 1;
    g.PauseCursor = PauseOptions;
    Press(GLFW_KEY_Z);
    EXPECT_EQ(g.Overlay, OverlayOptions);
    EXPECT_EQ(g.Paused, 1) << "the run stays paused under the options";
}

TEST_F(PauseTest, ClickingAButtonActivatesIt)
{
    g.Paused = 1;
    g.PauseCursor = PauseResume;
    // One update with the pointer up, so that the press below arrives as a new one.
    Step();
    dev->cursorX = 800 * 0.25;  // Quit
    dev->cursorY = 600 - 128;
    dev->mouse[0] = true;
    Step();
    EXPECT_EQ(g.EndReason, EndQuit);
    EXPECT_EQ(g.Paused, 0);
}

}  // namespace
