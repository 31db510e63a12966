// The redefine-keys screen: entry latch, navigation, capture timing, the binding list, and a saved
// binding that survives a restart (a real settings file in a temporary folder).
#include "GameHarness.h"

#include <GLFW/glfw3.h>

#include <cstdio>

using namespace GameHarness;

namespace {

// The slot holds 1 while the action key held on entry has yet to be let go, 0 when the screen is
// idle and 2 while a capture waits for a key.
const int kState = LatchRedefineState;  // KeyLatch slot of the screen's state

class RedefineKeysTest : public ScreenTest {
protected:
    // Each test starts with the slot at 0 and Test highlighted, so the next press of the action
    // key counts as a new one.
    void SetUp() override
    {
        ScreenTest::SetUp();
        Open();
        Update();  // action 1 is not held: the screen goes idle
    }
    // What the options screen's "Controller" bar does.
    void Open()
    {
        ThisGame.Overlay = OverlayRedefineKeys;
        ThisGame.RedefRow = RedefTest;
        ThisGame.RedefCol = 0;
        ThisGame.TestTimer = 0;
        ThisGame.CaptureTimer = 0;
        // From here the slot reads 1 until an update finds the action key up. Without that wait,
        // the press that opened the screen would also act on the highlighted Test bar.
        ThisGame.LockKeys();
    }
    void Update() { Step([] { ThisGame.RedefineKeys(); }); }
    // Takes two updates, one with the key down and one with it up, so the next tap is a fresh
    // press. A tap that starts a capture therefore also spends the first update of that capture.
    void Tap(int key)
    {
        Key(key, true);
        Update();
        Key(key, false);
        Update();
    }
    // Places the highlight directly, without navigation or an update. It can name a column the row
    // does not have.
    void Highlight(int row, int col)
    {
        ThisGame.RedefRow = row;
        ThisGame.RedefCol = col;
    }
    // Snapshots all 64 rows of one virtual key, so that comparing two snapshots shows any binding
    // added, moved or lost.
    static std::vector<int> Bindings(int vkey)
    {
        std::vector<int> codes;
        for (int row = 0; row < 64; row++) codes.push_back(ThisGame.KeyValue(vkey, row));
        return codes;
    }
};

TEST_F(RedefineKeysTest, ActionHeldOnEntryWaitsForARelease)
{
    // Z goes down before the screen opens, so its first update already finds the key held.
    Key(GLFW_KEY_Z, true);
    Open();
    for (int i = 0; i < 20; i++) {
        Update();
        ASSERT_EQ(ThisGame.KeyLatch[kState], 1) << "update " << i;
    }
    EXPECT_EQ(ThisGame.TestTimer, 0) << "the press that chose Controller does not start the test";
    Key(GLFW_KEY_Z, false);
    Update();
    EXPECT_EQ(ThisGame.KeyLatch[kState], 0);
    Key(GLFW_KEY_Z, true);
    Update();
    EXPECT_EQ(ThisGame.TestTimer, 358) << "a new press on Test starts it";
}

TEST_F(RedefineKeysTest, NavigationWrapsRowsAndClampsColumns)
{
    struct Row {
        int row, col, key, toRow, toCol;
    } rows[] = {
        {0, 1, GLFW_KEY_UP, -1, 0},     // shoulders up to Test
        {-1, 0, GLFW_KEY_UP, -2, 0},    // Test up to Save
        {-2, 0, GLFW_KEY_UP, 4, 0},     // Save wraps to the bottom row
        {4, 1, GLFW_KEY_DOWN, -2, 0},   // and back
        {2, 3, GLFW_KEY_UP, 1, 1},      // Button 2 up to row 1: the last column there, Button 4
        {3, 1, GLFW_KEY_UP, 2, 1},
        {2, 0, GLFW_KEY_LEFT, 2, 0},    // columns stop at both ends
        {2, 3, GLFW_KEY_RIGHT, 2, 3},
        {2, 1, GLFW_KEY_RIGHT, 2, 2},
        {-1, 0, GLFW_KEY_RIGHT, -1, 0},
    };
    // A move between rows keeps the column where the new row has it: row 3, column 1 goes up to
    // row 2, column 1. Every case sets its own start, so one wrong move does not upset the next.
    for (const Row& r : rows) {
        Highlight(r.row, r.col);
        Tap(r.key);
        EXPECT_EQ(ThisGame.RedefRow, r.toRow) << "row " << r.row << " col " << r.col << " key " << r.key;
        EXPECT_EQ(ThisGame.RedefCol, r.toCol) << "row " << r.row << " col " << r.col << " key " << r.key;
    }
    // The virtual key under each highlight.
    const int pad[5][4] = {{14, 15, 15, 15}, {0, 13, 13, 13}, {3, 1, 12, 11}, {2, 10, 10, 10}, {9, 8, 8, 8}};
    // Columns past a row's end count as its last one: row 0 has keys 14 and 15, and columns 2 and
    // 3 still select 15.
    for (int row = 0; row < 5; row++)
        for (int col = 0; col < 4; col++) {
            Highlight(row, col);
            Update();
            EXPECT_EQ(ThisGame.RedefSelected(), pad[row][col]) << "row " << row << " col " << col;
        }
}

TEST_F(RedefineKeysTest, CapturingWithTheStartKeyHeldWaitsForAFreshPress)
{
    Highlight(2, 3);  // Button 2
    Key(GLFW_KEY_Z, true);
    Update();
    ASSERT_EQ(ThisGame.KeyLatch[kState], 2);
    // 11 is the virtual key of Button 2, the entry at row 2, column 3 of the table in the test
    // above.
    std::vector<int> before = Bindings(11);
    // Ten updates outlast the opening ones in which the next test shows any pressed key must wait,
    // so Z is ignored here for having been held since the start.
    for (int i = 0; i < 10; i++) Update();
    EXPECT_EQ(ThisGame.KeyLatch[kState], 2) << "Z, held since the capture began, is ignored";
    EXPECT_EQ(Bindings(11), before);
    Key(GLFW_KEY_Z, false);
    // The screen has to see Z up for one update, or the press below would still count as the old
    // hold.
    Update();
    testing::internal::CaptureStdout();
    Key(GLFW_KEY_Z, true);
    Update();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ThisGame.KeyLatch[kState], 0);
    EXPECT_EQ(ThisGame.KeyValue(VKeyButton2, NewestBinding), GLFW_KEY_Z) << "the newest binding of Button 2";
    // Z is one of Button 1's default bindings, so giving it to Button 2 has to take it away there.
    for (int row = 0; row < 64; row++) EXPECT_NE(ThisGame.KeyValue(VKeyButton1, row), GLFW_KEY_Z) << "moved, not copied";
    EXPECT_NE(out.find("Button Caught 90\n"), std::string::npos) << out;
}

TEST_F(RedefineKeysTest, KeysPressedInTheFirstUpdatesOfACaptureWaitForARelease)
{
    // Update k after the one that started the capture: when M goes down, and when it is bound.
    struct Row {
        int pressAt;
        bool takenWhileHeld;
    } rows[] = {{1, false}, {2, false}, {3, false}, {4, true}, {9, true}};
    for (const Row& r : rows) {
        // Back to the default table, so that M bound by the previous case cannot pass for a
        // binding made by this one.
        ThisGame.FlushKeys();
        ThisGame.KeyDefaults();
        Highlight(3, 1);  // Button 1
        Update();
        Key(GLFW_KEY_SPACE, true);  // starts the capture
        Update();
        ASSERT_EQ(ThisGame.KeyLatch[kState], 2) << "press at " << r.pressAt;
        Key(GLFW_KEY_SPACE, false);
        // Runs pressAt - 1 updates, so M is first seen down in update pressAt: for 4, three
        // updates pass before it.
        for (int k = 1; k < r.pressAt; k++) Update();
        Key(GLFW_KEY_M, true);
        // A press at update 3 is held through update 7 and still not taken, so what counts is when
        // the key went down, not how long it stays down.
        for (int k = 0; k < 5; k++) Update();
        bool bound = ThisGame.KeyValue(VKeyButton1, NewestBinding) == GLFW_KEY_M;
        EXPECT_EQ(bound, r.takenWhileHeld) << "press at " << r.pressAt;
        Key(GLFW_KEY_M, false);
        Update();
        if (!bound) {
            Key(GLFW_KEY_M, true);
            Update();
            EXPECT_EQ(ThisGame.KeyValue(VKeyButton1, NewestBinding), GLFW_KEY_M) << "press at " << r.pressAt << ", pressed again";
            Key(GLFW_KEY_M, false);
        }
        Update();
        EXPECT_EQ(ThisGame.KeyLatch[kState], 0) << "press at " << r.pressAt;
    }
}

TEST_F(RedefineKeysTest, AnUnansweredCaptureRunsOutAndBindsNothing)
{
    Highlight(4, 1);  // Start
    Key(GLFW_KEY_Z, true);
    Update();
    Key(GLFW_KEY_Z, false);
    // A capture can also take a key away from another button, so all sixteen virtual keys are
    // compared.
    std::vector<int> before[16];
    for (int v = 0; v < 16; v++) before[v] = Bindings(v);
    // The timer drops by one per update: 358 after the first, 0 after the 359th. The capture is
    // still open at 0, and only the 360th update closes it.
    for (int u = 1; u <= 359; u++) {
        Update();
        ASSERT_EQ(ThisGame.KeyLatch[kState], 2) << "update " << u;
        ASSERT_EQ(ThisGame.CaptureTimer, 359 - u) << "update " << u;
    }
    EXPECT_TRUE(Drew("Hit button for"));
    EXPECT_TRUE(Drew("Start"));
    Update();
    EXPECT_EQ(ThisGame.KeyLatch[kState], 0) << "the timer fell below 0";
    EXPECT_EQ(ThisGame.CaptureTimer, 0);
    for (int v = 0; v < 16; v++) EXPECT_EQ(Bindings(v), before[v]) << "virtual key " << v;
    Update();
    EXPECT_FALSE(Drew("Hit button for"));
    EXPECT_TRUE(Drew("Test")) << "idle again: the buttons are back";
}

TEST_F(RedefineKeysTest, TheBindingListOfButton1AfterTheDefaults)
{
    dev->pads[0].present = true;  // one controller, at rest
    dev->pads[0].axisCount = 4;
    dev->pads[0].buttonCount = 12;
    Highlight(3, 1);
    Update();
    Update();
    const char* expected[] = {"Joy 1 Button 0", "[ Num Enter ]", "[ Return ]", "[ Space ]", "[ K ]", "[ Z ]"};
    // The first line stands at 488 - 128 = 360 and each next one 24 lower, which puts the sixth at
    // 240.
    float cy = 600 - 112;
    for (int i = 0; i < 6; i++) {
        auto glyphs = FindText(expected[i]);
        ASSERT_FALSE(glyphs.empty()) << expected[i];
        EXPECT_NEAR(glyphs[0].y, cy - 128 - 24 * i, 1e-3) << expected[i];
        // Names of different lengths share the same first-glyph x, which centred text would not.
        EXPECT_NEAR(glyphs[0].x, 8 + 14 * 0.8f, 1e-3) << expected[i] << " is left-aligned at 8";
    }
    EXPECT_FALSE(Drew("N/A")) << "controllers that are not connected are left out";
    EXPECT_FALSE(Drew("Joy 2")) << "controllers that are not connected are left out";
}

TEST_F(RedefineKeysTest, SaveWritesTheBindingAndItSurvivesARestart)
{
    std::string dir = TestSupport::MakeTempDir("redefine");
    ASSERT_FALSE(dir.empty());
    // A copy, since the next line overwrites the buffer.
    std::string oldHome = ThisGame.HomeDir;
    snprintf(ThisGame.HomeDir, sizeof ThisGame.HomeDir, "%s", dir.c_str());

    Highlight(3, 1);  // Button 1 gets M
    Tap(GLFW_KEY_Z);
    // The tap's release was update 1 of the capture and these are 2 and 3, so M goes down in
    // update 4, the earliest press taken while held.
    Update();  // past the capture's first updates, whose held keys wait for a release
    Update();
    Tap(GLFW_KEY_M);
    ASSERT_EQ(ThisGame.KeyValue(VKeyButton1, NewestBinding), GLFW_KEY_M);

    Highlight(-2, 0);
    Key(GLFW_KEY_Z, true);
    Update();
    Key(GLFW_KEY_Z, false);
    EXPECT_EQ(ThisGame.Overlay, OverlayOptions) << "back to the options";
    EXPECT_EQ(ThisGame.SaveStep, 1);
    // Z was down in the last update, so the latch keeps that same press from also confirming
    // something on the options screen.
    EXPECT_EQ(ThisGame.KeyLatch[LatchConfirm], 1);
    // Saving advances a step per call. The limit of 100 turns a save that never finishes into a
    // failed check below instead of a hang.
    for (int i = 0; i < 100 && ThisGame.SaveStep > 0; i++) ThisGame.SaveBit();
    ASSERT_EQ(ThisGame.SaveStep, 0);
    std::string bytes = TestSupport::ReadFile(dir + "/Settings.sav");
    // 400 bytes come before the table of 16 virtual keys x 64 rows x 4 bytes, which is 4096.
    ASSERT_EQ(bytes.size(), 4496u);
    // Virtual key 10's rows start at 400 + 10 * 64 * 4; row 63 is its last integer.
    const unsigned char* p = (const unsigned char*)bytes.data() + 400 + (10 * 64 + 63) * 4;
    // The integer starts at byte 400 + 703 * 4 = 3212 and is put together low byte first, so the
    // check does not depend on the host's byte order.
    EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24, GLFW_KEY_M);

    // A new start: defaults first, then the saved table over them.
    ThisGame.FlushKeys();
    for (int& s : ThisGame.Settings) s = 0;
    ThisGame.KeyDefaults();
    // Shows that M is gone from memory, so its return after Load can only come from the file.
    EXPECT_NE(ThisGame.KeyValue(VKeyButton1, NewestBinding), GLFW_KEY_M);
    ThisGame.Load();
    EXPECT_EQ(ThisGame.KeyValue(VKeyButton1, NewestBinding), GLFW_KEY_M);
    Key(GLFW_KEY_M, true);
    Poll();
    EXPECT_EQ(ThisGame.Joy(VKeyButton1), 1.0f) << "M now drives Button 1";
    // ThisGame outlives this test, so its home folder is put back before the temporary one is
    // deleted.
    snprintf(ThisGame.HomeDir, sizeof ThisGame.HomeDir, "%s", oldHome.c_str());
    TestSupport::RemoveTree(dir);
}

}  // namespace
