// The poll with scripted devices: hot keys, quit, focus, the pointer record, controllers, window
// shapes, and the pointer and controller queries.
#include "GameHarness.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Scripts keys, mouse, window and controllers through dev, runs the game's input poll and checks
// what it leaves in ThisGame and ASys. A change to dev shows up with the next poll, so tests
// alternate between setting devices and polling. ASys and ThisGame are globals that outlive a
// test, which is why SetUp clears the pointer and controller records, the flags and the key
// toggles first. The query tests at times write pointer records directly and skip the poll.
class PollTest : public GameHarness::ScriptedTest {
protected:
    void SetUp() override
    {
        ScriptedTest::SetUp();
        memset(ASys.Touch, 0, sizeof ASys.Touch);
        memset(ASys.Joy, 0, sizeof ASys.Joy);
        SetCanvas(800, 600);
        ThisGame.QuitRequested = 0;
        ThisGame.ShowStats = 0;
        ThisGame.HideHud = 0;
        DebugToggle = ScreenshotToggle = 0;
        snprintf(ThisGame.HomeDir, sizeof ThisGame.HomeDir, ".");
    }
    void Poll(int polls = 1, int invertY = 0)
    {
        // Repeated polls with unchanged devices stand for a key or button being held.
        for (int i = 0; i < polls; i++) ThisGame.PollInput(invertY);
    }
};

// The flip belongs to the press, not to the held state. The 30 polls are an even number on purpose
// of the check: a flip at every poll would end at the starting value and fail.
TEST_F(PollTest, F1AndF2FlipOncePerPressHoweverLongHeld)
{
    struct Row {
        int key;
        // A member pointer lets one loop check both flags.
        int ZARNCore::*field;
        const char* name;
    } rows[] = {{GLFW_KEY_F1, &ZARNCore::ShowStats, "F1"}, {GLFW_KEY_F2, &ZARNCore::HideHud, "F2"}};
    for (const Row& r : rows) {
        int start = ThisGame.*r.field;
        dev->keys[r.key] = true;
        Poll(30);
        EXPECT_EQ(ThisGame.*r.field, 1 - start) << r.name << " held";
        dev->keys[r.key] = false;
        Poll();
        EXPECT_EQ(ThisGame.*r.field, 1 - start) << r.name << " released";
        dev->keys[r.key] = true;
        Poll(3);
        EXPECT_EQ(ThisGame.*r.field, start) << r.name << " pressed again";
        dev->keys[r.key] = false;
        // One poll with the key up ends this press before the next row begins.
        Poll();
    }
}

TEST_F(PollTest, F4AndTheCloseRequestQuit)
{
    Poll();
    EXPECT_EQ(ThisGame.QuitRequested, 0);
    dev->keys[GLFW_KEY_F4] = true;
    Poll();
    EXPECT_EQ(ThisGame.QuitRequested, 1);
    EXPECT_EQ(ASys.Button[KeySlotQuit], 1);

    // Clears the flag and releases F4, so that the close request alone can raise it again.
    ThisGame.QuitRequested = 0;
    dev->keys[GLFW_KEY_F4] = false;
    dev->closeRequested = true;
    Poll();
    EXPECT_EQ(ThisGame.QuitRequested, 1);
}

TEST_F(PollTest, FixedKeysHoldTheirSlotsWhileHeldWithoutRepeat)
{
    struct Row {
        int key, slot;
    } rows[] = {
        {GLFW_KEY_ESCAPE, 99}, {GLFW_KEY_ENTER, 98}, {GLFW_KEY_A, 3},     {GLFW_KEY_KP_6, 5},
        {GLFW_KEY_W, 0},       {GLFW_KEY_KP_2, 8},   {GLFW_KEY_SPACE, 10}, {GLFW_KEY_RIGHT_CONTROL, 11},
        {GLFW_KEY_L, 12},      {GLFW_KEY_LEFT_ALT, 13}, {GLFW_KEY_U, 14},  {GLFW_KEY_O, 15},
        {GLFW_KEY_F10, 66},    {GLFW_KEY_F9, 67},
    };
    for (const Row& r : rows) {
        dev->keys[r.key] = true;
        for (int i = 0; i < 5; i++) {
            Poll();
            // Checked after each of five polls: a slot that fired once per press or repeated at
            // intervals would read 0 on one of them.
            ASSERT_EQ(ASys.Button[r.slot], 1) << "key " << r.key << " poll " << i;
        }
        dev->keys[r.key] = false;
        Poll();
        EXPECT_EQ(ASys.Button[r.slot], 0) << "key " << r.key << " released";
    }
    dev->keys[GLFW_KEY_ENTER] = true;  // Enter is both the Enter slot and action 1
    Poll();
    EXPECT_EQ(ASys.Button[KeySlotEnter], 1);
    EXPECT_EQ(ASys.Button[KeySlotAction1], 1);
    // F9 turns wireframe on while it is held, unlike F1 and F2, which flip a flag per press.
    dev->keys[GLFW_KEY_F9] = true;
    Poll();
    EXPECT_EQ(Wireframe, 1);
    dev->keys[GLFW_KEY_F9] = false;
    Poll();
    EXPECT_EQ(Wireframe, 0);
}

// Regaining focus is enough to bring RunState back to 1 at the next poll; no key or click is
// needed.
TEST_F(PollTest, FocusLossSetsRunStateMinusOne)
{
    Poll();
    EXPECT_EQ(ThisGame.RunState, 1);
    dev->focused = false;
    Poll();
    EXPECT_EQ(ThisGame.RunState, -1);
    dev->focused = true;
    Poll();
    EXPECT_EQ(ThisGame.RunState, 1);
}

TEST_F(PollTest, PointerRecordTracksPositionDragAndHoldCount)
{
    dev->cursorX = 500;
    dev->cursorY = 350;
    Poll();
    // In a pointer record, 1 and 2 hold the position, 3 and 4 the previous position, 5 the button,
    // 7 the number of held polls, and 8 and 9 the movement since the previous poll.
    float* t = ASys.Touch[0];
    EXPECT_FLOAT_EQ(t[1], 500);
    EXPECT_FLOAT_EQ(t[2], 350);
    dev->cursorX = 520;
    Poll();
    EXPECT_FLOAT_EQ(t[3], -100);  // button up: no previous position, no movement
    EXPECT_FLOAT_EQ(t[4], -100);
    EXPECT_FLOAT_EQ(t[8], 0);
    EXPECT_FLOAT_EQ(t[9], 0);
    EXPECT_FLOAT_EQ(t[7], 0);

    dev->mouse[0] = true;
    dev->cursorX = 530;
    dev->cursorY = 340;
    Poll();
    EXPECT_FLOAT_EQ(t[5], 1);
    EXPECT_FLOAT_EQ(t[7], 1);
    EXPECT_FLOAT_EQ(t[3], 520);  // the first held poll measures from the poll before
    // From 520, 350 to 530, 340 is a movement of 10, -10.
    EXPECT_FLOAT_EQ(t[8], 10);
    EXPECT_FLOAT_EQ(t[9], -10);
    dev->cursorX = 527;
    Poll();
    EXPECT_FLOAT_EQ(t[7], 2);
    // 527 - 530 gives -3; the count in slot 7 goes up by one per held poll, whether or not the
    // pointer moved.
    EXPECT_FLOAT_EQ(t[8], -3);
    Poll();
    EXPECT_FLOAT_EQ(t[7], 3);
    EXPECT_EQ(ThisGame.MouseHeld(), 3);
    EXPECT_EQ(ThisGame.mdall(), 1);

    dev->mouse[1] = true;
    Poll();
    EXPECT_EQ(ThisGame.MouseDown_Alt(), 1);

    // Left of the canvas while dragging: previous x below 0 means no movement.
    dev->cursorX = -20;
    Poll();
    dev->cursorX = 10;
    Poll();
    EXPECT_LT(t[3], 0);
    EXPECT_FLOAT_EQ(t[8], 0);
    EXPECT_FLOAT_EQ(t[9], 0);
}

TEST_F(PollTest, PointerMapsThroughCanvasScaleAndDensity)
{
    // A 1600x1200 framebuffer with an 800-wide canvas halves every offset from the centre.
    ASys.FramebufferWidth = dev->framebufferW = dev->windowW = 1600;
    ASys.FramebufferHeight = dev->framebufferH = dev->windowH = 1200;
    dev->cursorX = 1000;
    dev->cursorY = 700;
    Poll();
    // The framebuffer centre is 800, 600. The cursor is 200, 100 away from it, which halves to
    // 100, 50 and is added to the canvas centre 400, 300.
    EXPECT_FLOAT_EQ(ThisGame.MouseX(), 400 + 100);
    EXPECT_FLOAT_EQ(ThisGame.MouseY(), 300 + 50);
    // A high-density display: the cursor arrives in screen coordinates, half the pixels.
    dev->windowW = 800;
    dev->windowH = 600;
    dev->cursorX = 500;
    dev->cursorY = 350;
    Poll();
    // The cursor is first doubled to 1000, 700 pixels because the framebuffer is twice the window,
    // then mapped as above to 500, 350.
    EXPECT_FLOAT_EQ(ThisGame.MouseX(), 500);
    EXPECT_FLOAT_EQ(ThisGame.MouseY(), 350);
}

// A controller is left out until one poll finds it at rest, so a stick or button held while
// plugging in does not act as input.
TEST_F(PollTest, ControllerReadsNothingUntilSeenAtRestThenAnnouncesItOnce)
{
    Devices::Pad& pad = dev->pads[0];
    pad.present = true;
    pad.name = "Test Pad";
    pad.axisCount = 6;
    pad.buttonCount = 4;
    pad.axes[0] = 0.9f;  // plugged in with the stick deflected
    // This axis stays at 0.2 up to the poll that accepts the pad, so a slight offset still counts
    // as rest, while 0.9 does not.
    pad.axes[1] = 0.2f;
    pad.axes[5] = -1.0f; // a trigger at rest reads -1 and does not count
    // Capture starts before the rejected polls, so an announcement made too early would show in
    // the text as well.
    testing::internal::CaptureStdout();
    Poll();
    EXPECT_EQ(ThisGame.JoyAxis(0), 0);
    EXPECT_EQ(ASys.Joy[0][50], 0);
    pad.axes[0] = 0;
    pad.buttons[2] = 1;  // a held button also keeps it out
    Poll();
    EXPECT_EQ(ThisGame.JoyDown(2), 0);
    pad.buttons[2] = 0;
    Poll();
    // The first poll at rest accepts the pad and the second would reveal a repeated announcement.
    Poll();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\n\n--=--\nController ID 'Test Pad'\n--=--\n\n");
    pad.axes[0] = 0.75f;
    pad.axes[1] = 0.5f;
    pad.axes[3] = -0.25f;
    pad.buttons[2] = 1;
    // Inversion negates axes 1 and 3 and leaves axes 0 and 5 as the device gives them.
    Poll(1, 1);  // inverted Y
    EXPECT_FLOAT_EQ(ThisGame.JoyAxis(0), 0.75f);
    EXPECT_FLOAT_EQ(ThisGame.JoyAxis(1), -0.5f);
    EXPECT_FLOAT_EQ(ThisGame.JoyAxis(3), 0.25f);
    EXPECT_FLOAT_EQ(ThisGame.JoyAxis(5), -1.0f);
    EXPECT_EQ(ThisGame.JoyDown(2), 1);
    EXPECT_FLOAT_EQ(ThisGame.StickX(), 0.75f);
    // Unplugged: present clears, the old entries stay, and queries see nothing.
    pad.present = false;
    Poll();
    EXPECT_EQ(ASys.Joy[0][99], 0);
    // Entry 50 holds axis 0 and entry 99 the presence flag. The queries must look at the flag,
    // since the stale 0.75 is still stored.
    EXPECT_FLOAT_EQ(ASys.Joy[0][50], 0.75f);
    EXPECT_EQ(ThisGame.JoyAxis(0), 0);
    EXPECT_EQ(ThisGame.StickX(), 0);
}

TEST_F(PollTest, OutOfRangeQueriesReadZero)
{
    dev->pads[1].present = true;
    dev->pads[1].buttonCount = 1;
    dev->pads[1].buttons[0] = 0;
    // This poll with the button up gets the pad accepted; pressed from the start, it would be kept
    // out and the assert below would fail.
    Poll();
    dev->pads[1].buttons[0] = 1;
    Poll();
    // Proves that pad 1 is live, so the zeros for button and axis 45 come from the index and not
    // from a missing pad.
    ASSERT_EQ(ThisGame.JoyDown(0, 1), 1);
    EXPECT_EQ(ThisGame.JoyDown(0, 4), 0);
    EXPECT_EQ(ThisGame.JoyDown(0, -1), 0);
    EXPECT_EQ(ThisGame.JoyDown(45, 1), 0);
    EXPECT_EQ(ThisGame.JoyAxis(-1, 1), 0);
    EXPECT_EQ(ThisGame.JoyAxis(45, 1), 0);
    EXPECT_EQ(ThisGame.MouseX(10), 0);
    EXPECT_EQ(ThisGame.MouseY(-1), 0);
    EXPECT_EQ(ThisGame.MouseDown(10), 0);
    EXPECT_EQ(ThisGame.TouchHeld(99), 0);
}

TEST_F(PollTest, MouseInBoundsAreInclusiveAndTheOriginNeverMatches)
{
    struct Row {
        float px, py;
        int in, radius;
    } rows[] = {
        {100, 100, 1, 1}, {150, 150, 1, 0}, {150.01f, 150, 0, 0}, {99.99f, 120, 0, 0},
        {120, 100, 1, 1}, {0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        ASys.Touch[0][1] = r.px;
        ASys.Touch[0][2] = r.py;
        // The box runs from 100 to 150 with both edges inside; the circle around 110, 100 includes
        // points exactly 10 away, such as 100, 100 and 120, 100.
        EXPECT_EQ(ThisGame.MouseIn(100, 100, 50, 50), r.in) << r.px << "," << r.py;
        EXPECT_EQ(ThisGame.MouseIn_Radius(110, 100, 10), r.radius) << r.px << "," << r.py;
    }
    // Record 0 is moved out of the box so that record 3 gives the answer. The result is the record
    // number plus one, which leaves 0 for no hit.
    ASys.Touch[0][1] = ASys.Touch[0][2] = 0;
    ASys.Touch[3][1] = 125;
    ASys.Touch[3][2] = 125;
    EXPECT_EQ(ThisGame.MouseIn_Centered(125, 125, 2, 2), 4);  // record 3 answers 4
}

TEST_F(PollTest, ShapeKeysMakeWindowsFromTheMonitorHeight)
{
    // Heights are 952 on a 1080 monitor and widths follow the shape, with fractions dropped: 952 *
    // 4 / 3 gives 1269. Shape 6, about 2.16 to 1, would need some 2056 at that height, more than
    // the 1920 available, and comes out as 1918 by 888.
    struct Row {
        int digit, w, h;
    } rows[] = {{1, 1269, 952}, {2, 1692, 952}, {3, 714, 952}, {6, 1918, 888}, {7, 439, 952}};
    for (const Row& r : rows) {
        dev->monitorW = 1920;
        dev->monitorH = 1080;
        dev->keys[GLFW_KEY_Q] = true;
        dev->keys[GLFW_KEY_0 + r.digit] = true;
        Poll();
        EXPECT_EQ(dev->windowW, r.w) << "Q+" << r.digit;
        EXPECT_EQ(dev->windowH, r.h) << "Q+" << r.digit;
        EXPECT_EQ(isFullscreen, 0);
        // All keys go up, or the digit of this row would still be held in the next.
        for (bool& k : dev->keys) k = false;
    }
}

TEST_F(PollTest, ScreenshotNameIsComposedAtEveryPollAndBounded)
{
    UseRealClock();
    snprintf(ThisGame.HomeDir, sizeof ThisGame.HomeDir, "/tmp/shots");
    ThisGame.GameNum = 4127;
    Poll();
    std::string name = ASys.ScreenshotName;
    EXPECT_EQ(name.rfind("/tmp/shots/Screenshot_4127_", 0), 0u) << name;
    // The time in the name changes from run to run, so only the length is compared; the sample
    // works because the date and time fields have a fixed width.
    EXPECT_EQ(name.size(), std::string("/tmp/shots/Screenshot_4127_2026-12-13_14-27-21.png").size());
    std::string longHome(300, 'h');
    snprintf(ThisGame.HomeDir, sizeof ThisGame.HomeDir, "%s", longHome.c_str());
    Poll();
    // The name stops at 127 characters however long the home directory is.
    EXPECT_EQ(strlen(ASys.ScreenshotName), 127u);
}

}  // namespace
