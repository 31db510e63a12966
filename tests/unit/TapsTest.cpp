// Taps shorter than a poll: a key, mouse button or pad button pressed and released between two
// polls counts as held for exactly the next one, through the same latch the window's events fill;
// held inputs read as before; JoyPressed gives one press per press; the key names match GLFW's codes.
#include "GameHarness.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

class TapsTest : public GameHarness::ScriptedTest {
protected:
    void SetUp() override
    {
        ScriptedTest::SetUp();
        memset(ASys.Joy, 0, sizeof ASys.Joy);
        memset(ASys.Touch, 0, sizeof ASys.Touch);
        memset(g.JoyLatch, 0, sizeof g.JoyLatch);
        SetCanvas(800, 600);
        g.FlushKeys();
        g.SetKey(VKeyButton1, KeyZ);
        g.SetKey(VKeyButton1, PadBinding(0, 0));
        g.QuitRequested = 0;
    }
    void Poll() { g.PollInput(0); }
    void PadAtRest()
    {
        Devices::Pad& pad = dev->pads[0];
        pad.present = true;
        pad.axisCount = 4;
        pad.buttonCount = 16;
        testing::internal::CaptureStdout();  // the controller's banner
        Poll();
        testing::internal::GetCapturedStdout();
    }
};

// Each row: the input, the presses noted before each of three polls (a GLFW press event, or a
// pad's), whether it is down at each poll, then what the polls read.
enum Input { InputZ, InputPad0Button0, InputQ };
struct TapRow {
    const char* name;
    Input input;
    int notes[3];
    bool down[3];
    float joy[3];   // Joy(VKeyButton1); PlayKey(KeySlotAction1) reads the same, as 0 or 1
    int pressed[3]; // JoyPressed(VKeyButton1)
};

const TapRow TapRows[] = {
    {"a 1 ms tap of Z", InputZ, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}},
    {"Z held over two polls", InputZ, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {1, 0, 0}},
    {"Z held over all three", InputZ, {1, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 0, 0}},
    {"two taps of Z between the same two polls", InputZ, {2, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}},
    {"taps of Z before polls 1 and 3", InputZ, {1, 0, 1}, {0, 0, 0}, {1, 0, 1}, {1, 0, 1}},
    {"a tap of pad 0's button 0", InputPad0Button0, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}},
    {"pad 0's button 0 held", InputPad0Button0, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 0, 0}},
    {"a tap of a key bound to nothing", InputQ, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
};

TEST_F(TapsTest, ATapCountsAsHeldForOneUpdateAndAHeldKeyAsBefore)
{
    g.JoystickAsKeys = 1;
    PadAtRest();
    for (const TapRow& r : TapRows) {
        for (int poll = 0; poll < 3; poll++) {
            for (int n = 0; n < r.notes[poll]; n++) {
                if (r.input == InputPad0Button0) Devices::NotePadPress(0, 0);
                else Devices::NoteKeyPress(r.input == InputZ ? KeyZ : KeyQ);
            }
            if (r.input == InputPad0Button0) dev->pads[0].buttons[0] = r.down[poll];
            else dev->keys[r.input == InputZ ? KeyZ : KeyQ] = r.down[poll];
            Poll();
            EXPECT_EQ(g.Joy(VKeyButton1), r.joy[poll]) << r.name << ", poll " << poll + 1;
            EXPECT_EQ(g.JoyPressed(VKeyButton1), r.pressed[poll]) << r.name << ", poll " << poll + 1;
            EXPECT_EQ(g.PlayKey(KeySlotAction1), (int)r.joy[poll]) << r.name << ", poll " << poll + 1;
        }
        dev->keys[KeyZ] = dev->keys[KeyQ] = false;
        dev->pads[0].buttons[0] = 0;
        Poll();
    }
}

TEST_F(TapsTest, MouseTapsAndHotKeyTapsAreSeenOnce)
{
    Devices::NoteMousePress(GLFW_MOUSE_BUTTON_LEFT);
    Poll();
    EXPECT_EQ(g.MouseDown(), 1) << "a click between two polls";
    Poll();
    EXPECT_EQ(g.MouseDown(), 0);

    int stats = g.ShowStats;
    Devices::NoteKeyPress(KeyF1);
    Poll();
    Poll();
    EXPECT_EQ(g.ShowStats, 1 - stats) << "a tap of F1 flips the overlay once";
    Devices::NoteKeyPress(KeyF4);
    Poll();
    EXPECT_EQ(g.QuitRequested, 1) << "a tap of F4 quits";
}

TEST_F(TapsTest, ANewWindowForgetsTapsOfTheOldOne)
{
    Devices::NoteKeyPress(KeyZ);
    Devices::WindowCreated(800, 600);
    Poll();
    EXPECT_EQ(g.Joy(VKeyButton1), 0);
}

TEST_F(TapsTest, JoyPressedOncePerPressWithTheReleaseBelowThePressThreshold)
{
    PadAtRest();
    g.FlushKeys();
    g.SetKey(VKeyButton1, PadBinding(0, PadAxis + 2));  // an analogue trigger
    // Axis readings poll by poll; pressed above 0.5, released only below 0.3.
    const struct {
        float axis;
        int pressed;
    } steps[] = {{0.0f, 0}, {0.6f, 1}, {0.9f, 0}, {0.4f, 0}, {0.6f, 0}, {0.2f, 0}, {0.6f, 1}, {0.0f, 0}};
    dev->pads[0].axisCount = 4;
    int i = 0;
    for (const auto& s : steps) {
        dev->pads[0].axes[2] = s.axis;
        Poll();
        EXPECT_EQ(g.JoyPressed(VKeyButton1), s.pressed) << "step " << i << " at " << s.axis;
        i++;
    }
    EXPECT_EQ(g.JoyPressed(-1), 0);
    EXPECT_EQ(g.JoyPressed(VirtualKeyCount), 0);
}

TEST(KeyNamesTest, KeyboardKeysAreGlfwsKeyCodes)
{
    const struct {
        int ours, glfw;
    } rows[] = {
        {KeySpace, GLFW_KEY_SPACE},   {KeyApostrophe, GLFW_KEY_APOSTROPHE}, {KeySlash, GLFW_KEY_SLASH},
        {Key0, GLFW_KEY_0},           {Key9, GLFW_KEY_9},                   {KeySemicolon, GLFW_KEY_SEMICOLON},
        {KeyEqual, GLFW_KEY_EQUAL},   {KeyA, GLFW_KEY_A},                   {KeyZ, GLFW_KEY_Z},
        {KeyLeftBracket, GLFW_KEY_LEFT_BRACKET}, {KeyGrave, GLFW_KEY_GRAVE_ACCENT},
        {KeyEscape, GLFW_KEY_ESCAPE}, {KeyEnter, GLFW_KEY_ENTER},           {KeyEnd, GLFW_KEY_END},
        {KeyUp, GLFW_KEY_UP},         {KeyPageDown, GLFW_KEY_PAGE_DOWN},    {KeyPause, GLFW_KEY_PAUSE},
        {KeyF1, GLFW_KEY_F1},         {KeyF12, GLFW_KEY_F12},               {KeyF25, GLFW_KEY_F25},
        {KeyPad0, GLFW_KEY_KP_0},     {KeyPadEqual, GLFW_KEY_KP_EQUAL},     {KeyPadEnter, GLFW_KEY_KP_ENTER},
        {KeyLeftShift, GLFW_KEY_LEFT_SHIFT}, {KeyRightSuper, GLFW_KEY_RIGHT_SUPER}, {KeyMenu, GLFW_KEY_MENU},
    };
    for (const auto& r : rows) EXPECT_EQ(r.ours, r.glfw) << ThisGame.KeyName(r.glfw);
}

}  // namespace

namespace {

// Wumplet's own play step, fed by the real poll: each 1 ms tap of Z (its default jump key) between
// two updates makes the standing player jump, ten of ten.
class WumpletJumpTapsTest : public GameHarness::PlayFieldTest {
protected:
    void SetUp() override
    {
        PlayFieldTest::SetUp();
        SolidRing();
        NoEnemies();
        PinCamera(400);
        g.FlushKeys();
        g.KeyDefaults();
    }
    void Update()
    {
        g.PollInput(0);
        Step();
    }
};

TEST_F(WumpletJumpTapsTest, EveryOneMillisecondTapOfTheJumpKeyJumps)
{
    const int Taps = 10;
    int jumps = 0;
    for (int t = 0; t < Taps; t++) {
        for (int i = 0; i < 200 && !(g.PlayerY == 0 && g.GroundTimer > 0); i++) Update();  // standing again
        ASSERT_EQ(g.PlayerY, 0) << "tap " << t;
        Devices::NoteKeyPress(KeyZ);  // down and up again before this update's poll
        Update();
        jumps += g.PlayerVY < -0.5f;
        Update();
        EXPECT_EQ(g.Joy(VKeyButton1), 0) << "the tap holds the key for one update only";
    }
    EXPECT_EQ(jumps, Taps) << "1 ms taps that jumped";
}

}  // namespace
