// The real wumplet program under the test display: banner, window, and the two ways to quit;
// and its refusal to run without a display.
#include "GameProcess.h"

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Matched at offset 0 of the program's output, so a single line printed ahead of it fails the
// tests that use it.
const char* Banner = "\n-=-=-=-=-=-=-=-=-\nZARNFrame - v0.95\n";

class ProgramTest : public GameHomeTest {
protected:
    Process Start() { return Spawn({exe}, {"ALSOFT_DRIVERS=null"}); }

    // The asserts here return from this helper alone, not from the calling test, so call it last.
    void ExpectCleanFarewell(Process& p)
    {
        ASSERT_TRUE(p.Wait(15000)) << "the program did not quit";
        EXPECT_EQ(p.exitStatus, 0) << p.Err();
        std::string out = p.Out();
        EXPECT_EQ(out.rfind(Banner, 0), 0u) << out.substr(0, 200);
        EXPECT_NE(out.find("Runtime : 0:"), std::string::npos) << out;
        std::string tail = "Farewell happy gamer\n-=-=-=-=-=-=-=-=-\n\n";
        // Without this check, output shorter than the tail would wrap the unsigned subtraction
        // below and make substr throw.
        ASSERT_GE(out.size(), tail.size());
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    }
};

TEST_F(ProgramTest, OpensACentredWindowAndQuitsOnF4)
{
    Process p = Start();
    unsigned long win = FindWindow("Wumplet", 20000);
    ASSERT_NE(win, 0u) << p.Out() << p.Err();
    int x = 0, y = 0, w = 0, h = 0;
    // The first small window is replaced by the real one, which is then moved to the centre:
    // wait until it has settled.
    bool centred = WaitFor([&] {
        // Looked up again on each poll because the handle of the first window goes stale; the key
        // presses below need the last one found.
        win = FindWindow("Wumplet", 1000);
        return win && WindowGeometry(win, &x, &y, &w, &h) && w == 800 && h == 600 && x > 0;
    }, 10000);
    EXPECT_TRUE(centred) << w << "x" << h << " at " << x << "," << y;
    // On a 1920 x 1080 display the 800 x 600 window belongs at 560, 240.
    EXPECT_EQ(x, (1920 / 2) - (800 / 2));
    EXPECT_EQ(y, (1080 / 2) - (600 / 2));
    EXPECT_NE(p.Out().find("Opened Window"), std::string::npos);

    bool quit = false;
    // F4 stays down while the exit is awaited, up to 3 s a try, and is released whether or not the
    // program ended.
    for (int attempt = 0; attempt < 3 && !quit; attempt++) {
        Xdotool("windowfocus --sync " + std::to_string(win));
        Xdotool("keydown --window " + std::to_string(win) + " F4");
        quit = p.Wait(3000);
        Xdotool("keyup F4");
    }
    ASSERT_TRUE(quit) << p.Out();
    ExpectCleanFarewell(p);
}

TEST_F(ProgramTest, QuitsWhenTheWindowIsAskedToClose)
{
    Process p = Start();
    unsigned long win = 0;
    int x, y, w = 0, h = 0;
    ASSERT_TRUE(WaitFor([&] {
        win = FindWindow("Wumplet", 1000);
        return win && WindowGeometry(win, &x, &y, &w, &h) && w == 800;
    }, 20000)) << p.Out();
    usleep(300 * 1000);
    ASSERT_TRUE(SendCloseRequest(win));
    ExpectCleanFarewell(p);
}

TEST_F(ProgramTest, RefusesToRunWithoutADisplay)
{
    // X11 and Wayland are both listed, as either could still provide a display.
    Process p = Spawn({exe}, {"DISPLAY", "WAYLAND_DISPLAY", "ALSOFT_DRIVERS=null"});
    ASSERT_TRUE(p.Wait(15000));
    EXPECT_EQ(p.exitStatus, 1);
    std::string err = p.Err();
    EXPECT_NE(err.find("no display could be opened"), std::string::npos) << err;
    // The banner goes to standard output even when the start is refused; the reason goes to
    // standard error.
    EXPECT_EQ(p.Out().rfind(Banner, 0), 0u);
}

}  // namespace
