// Real keys on a real window: keys typed with xdotool reach GLFW, the poll and, through the default
// bindings, the virtual keys; a key captured with GetKey can be bound and then drives its key; a
// key or a click pressed and released within a millisecond, between two polls, is seen once; the
// window's caption can change.
#include "TestSupport.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace TestSupport;

namespace {

const char* Title = "Wumplet real keys";

class RealKeysTest : public ::testing::Test {
protected:
    static unsigned long Win;
    static void SetUpTestSuite()
    {
        if (!HaveDisplay()) return;
        setenv("ALSOFT_DRIVERS", "null", 1);  // nothing here listens
        testing::internal::CaptureStdout();
        ThisGame.Begin(4127, Title);
        testing::internal::GetCapturedStdout();
        Devices::Script(false);
        Win = FindWindow(Title, 5000);
    }
    static void TearDownTestSuite()
    {
        if (window == nullptr) return;
        testing::internal::CaptureStdout();
        ThisGame.Terminate();
        testing::internal::GetCapturedStdout();
    }
    void SetUp() override
    {
        if (!HaveDisplay() || window == nullptr || Win == 0) GTEST_SKIP() << "no display";
        ThisGame.FlushKeys();
        ThisGame.KeyDefaults();
        ASSERT_EQ(Xdotool("windowfocus --sync " + std::to_string(Win)), 0);
    }
    // Pumps window events and polls, as the main loop does, until `done` or 3 s pass.
    template <class F> bool PollUntil(F done)
    {
        for (int i = 0; i < 300; i++) {
            glfwPollEvents();
            ThisGame.PollInput(0);
            if (done()) return true;
            usleep(10 * 1000);
        }
        return false;
    }
};

unsigned long RealKeysTest::Win = 0;

TEST_F(RealKeysTest, TypedKeysDriveVirtualKeysThroughTheDefaultBindings)
{
    struct Row {
        const char* keysym;
        int vkey;
    } rows[] = {
        {"z", 10}, {"k", 10}, {"space", 10}, {"Return", 10}, {"KP_Enter", 10}, {"Escape", 8},
        {"BackSpace", 9}, {"Up", 0}, {"w", 0}, {"Left", 3}, {"j", 12}, {"Shift_L", 13}, {"n", 15},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(Xdotool(std::string("keydown ") + r.keysym), 0) << r.keysym;
        bool down = PollUntil([&] { return ThisGame.Joy(r.vkey) == 1.0f; });
        int others = 0;
        for (int v = 0; v < 16; v++)
            if (v != r.vkey && ThisGame.Joy(v) != 0) others++;
        Xdotool(std::string("keyup ") + r.keysym);
        EXPECT_TRUE(down) << r.keysym << " never reached virtual key " << r.vkey;
        EXPECT_EQ(others, 0) << r.keysym << " also drives another virtual key";
        EXPECT_TRUE(PollUntil([&] { return ThisGame.Joy(r.vkey) == 0.0f; })) << r.keysym << " stays down";
    }
}

TEST_F(RealKeysTest, ACapturedKeyCanBeBound)
{
    ASSERT_EQ(Xdotool("keydown x"), 0);
    ASSERT_TRUE(PollUntil([] { return ThisGame.Joy(VKeyButton2) == 1.0f; }));
    ThisGame.LockForGet();  // x is held while the capture starts: it must not be taken
    for (int i = 0; i < 5; i++) {
        glfwPollEvents();
        ThisGame.PollInput(0);
        ASSERT_EQ(ThisGame.GetKey(), -1) << "poll " << i;
    }
    Xdotool("keydown m");
    int got = -1;
    PollUntil([&] { return (got = ThisGame.GetKey()) != -1; });
    Xdotool("keyup m");
    Xdotool("keyup x");
    ASSERT_EQ(got, GLFW_KEY_M);
    EXPECT_EQ(ThisGame.KeyName(got), "[ M ]");
    ThisGame.SetKey(VKeyLeftShoulder, got);
    Xdotool("keydown m");
    EXPECT_TRUE(PollUntil([] { return ThisGame.Joy(VKeyLeftShoulder) == 1.0f; }));
    Xdotool("keyup m");
    EXPECT_TRUE(PollUntil([] { return ThisGame.Joy(VKeyLeftShoulder) == 0.0f; }));
}

// Each tap goes down and up in one xdotool run while nothing pumps the window's events, so both
// events reach GLFW in the same pump: the key is never down when the poll reads it.
TEST_F(RealKeysTest, OneMillisecondTapsBetweenTwoPollsAreEachSeenOnce)
{
    const struct {
        const char* name;
        const char* xdotool;
        int (*seen)();  // 1 on the poll that must count the tap
    } rows[] = {
        {"key z", "keydown z sleep 0.001 keyup z", [] { return ThisGame.JoyPressed(VKeyButton1); }},
        {"key Return", "keydown Return sleep 0.001 keyup Return", [] { return ThisGame.PlayKey(KeySlotEnter); }},
        {"left button", "mousedown 1 sleep 0.001 mouseup 1", [] { return ThisGame.MouseDown(); }},
    };
    const int Taps = 10;
    for (const auto& r : rows) {
        int seen = 0, stuck = 0;
        for (int t = 0; t < Taps; t++) {
            ASSERT_EQ(Xdotool(r.xdotool), 0) << r.name;
            usleep(20 * 1000);  // the X server delivers both events
            glfwPollEvents();
            ThisGame.PollInput(0);
            seen += r.seen();
            glfwPollEvents();
            ThisGame.PollInput(0);
            stuck += r.seen();
        }
        EXPECT_EQ(seen, Taps) << r.name << ": taps seen";
        EXPECT_EQ(stuck, 0) << r.name << ": a tap counts for one poll only";
    }
}

// Last in the suite: it makes a new window, which the tests above would not find.
TEST_F(RealKeysTest, TheWindowTitleCanChangeAndNewWindowsKeepIt)
{
    ThisGame.SetWindowTitle("ZARNFrame renamed");
    glfwPollEvents();
    EXPECT_EQ(FindWindow("ZARNFrame renamed", 3000), Win);
    EXPECT_EQ(ThisGame.GetTitle(), Title) << "the game's title, which salts the scrambler, stays";
    ThisGame.SetWindow(640, 480);
    glfwPollEvents();
    unsigned long again = FindWindow("ZARNFrame renamed", 3000);
    EXPECT_NE(again, 0u) << "a window made later carries the caption";
    EXPECT_NE(again, Win);
}

}  // namespace
