// The real program's window offers the game's own icon to the desktop, at the sizes title bars
// use, with the pixels of the pictures in Data/; and the window that full screen opens has it too.
#include "DesktopSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace TestSupport;
using namespace DesktopSupport;

namespace {

TEST(WindowIconTest, TheWindowShowsTheGamesIconAlsoAfterGoingFullScreen)
{
    ASSERT_TRUE(HaveDisplay());
    std::string home = MakeTempDir("wumplet-icon");
    std::string exe = MakeGameHome(home);
    ASSERT_FALSE(exe.empty());
    Process p = Spawn({exe}, {"ALSOFT_DRIVERS=null"});
    unsigned long win = FocusGameWindow("Wumplet", 20000);
    ASSERT_NE(win, 0u) << p.Out() << p.Err();
    EXPECT_EQ(GameIconMismatch(win, SourceDir() + "/Data/4127"), "");

    // F11 replaces the window with a full-screen one.
    unsigned long full = 0;
    for (int attempt = 0; attempt < 3 && full == 0; attempt++) {
        Xdotool("windowfocus --sync " + std::to_string(win));
        Xdotool("keydown --window " + std::to_string(win) + " F11");
        usleep(200 * 1000);
        Xdotool("keyup F11");
        WaitFor([&] {
            unsigned long w = FindWindow("Wumplet", 500);
            int x, y, width = 0, height = 0;
            if (w && w != win && WindowGeometry(w, &x, &y, &width, &height) && width == 1920) full = w;
            return full != 0;
        }, 5000);
    }
    ASSERT_NE(full, 0u) << p.Out();
    EXPECT_EQ(GameIconMismatch(full, SourceDir() + "/Data/4127"), "") << "the full-screen window";

    ASSERT_TRUE(SendCloseRequest(full));
    ASSERT_TRUE(p.Wait(20000));
    EXPECT_EQ(p.exitStatus, 0) << p.Err();
    RemoveTree(home);
}

}  // namespace
