// The options screen: keys, pointer presses and drags, scrolling to the selection, every toggle
// and action, and the save on closing, update by update with scripted devices.
#include "GameHarness.h"

#include <GLFW/glfw3.h>

using namespace GameHarness;

namespace {

// Bar order on the screen (labels do not count).
enum Bar { kBack, kSfx, kMusic, kName, kFullscreen, kMotion, kOverscan, kController, kInvert, kDebug, kBars };
// Unscrolled y of each bar: 64, then 86 per bar and 56 per heading.
const float kBarY[kBars] = {64, 206, 292, 434, 576, 662, 748, 890, 976, 1118};

class OptionsTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ThisGame.Overlay = OverlayOptions;
        ThisGame.OptionCursor = 0;
        ThisGame.OptionScroll = 0;
        Update();  // the opening update, with everything let go
        // "Back" at y 64 is inside the top margin, so the list has already moved down 16.
        EXPECT_EQ(ThisGame.OptionScroll, 16);
        ThisGame.OptionScroll = 0;
    }
    void Update() { Step([] { ThisGame.Options(); }); }
    // Press and release a key, one update each.
    void Tap(int key)
    {
        Key(key, true);
        Update();
        Key(key, false);
        Update();
    }
    void Click(float x, float y)
    {
        Pointer(x, y, true);
        Update();
        Pointer(x, y, false);
        Update();
    }
    // Centre x of dot i of a 0..10 bar drawn at cx.
    static float DotX(float cx, int i) { return cx - 160 + 320.0f / 11 * (i + 1); }
};

TEST_F(OptionsTest, ConfirmOnAVolumeTogglesBetweenZeroAndFull)
{
    ThisGame.OptionCursor = kSfx;
    const int expected[] = {0, 10, 0};
    for (int i = 0; i < 3; i++) {
        Tap(GLFW_KEY_Z);
        EXPECT_EQ(ThisGame.Settings[SettingSfxVolume], expected[i]) << "confirm number " << i + 1;
    }
    // Enter and the second button confirm too.
    Tap(GLFW_KEY_ENTER);
    EXPECT_EQ(ThisGame.Settings[SettingSfxVolume], 10);
    Tap(GLFW_KEY_X);
    EXPECT_EQ(ThisGame.Settings[SettingSfxVolume], 0);
}

TEST_F(OptionsTest, AHeldDirectionStepsOncePerPress)
{
    ThisGame.OptionCursor = kMusic;
    Key(GLFW_KEY_RIGHT, true);
    for (int i = 0; i < 30; i++) Update();
    EXPECT_EQ(ThisGame.Settings[SettingMusicVolume], 8);
    Key(GLFW_KEY_RIGHT, false);
    Update();
    Tap(GLFW_KEY_RIGHT);
    Tap(GLFW_KEY_RIGHT);
    Tap(GLFW_KEY_RIGHT);  // already at 10: stays
    EXPECT_EQ(ThisGame.Settings[SettingMusicVolume], 10);
    Key(GLFW_KEY_LEFT, true);
    for (int i = 0; i < 30; i++) Update();
    Key(GLFW_KEY_LEFT, false);
    Update();
    EXPECT_EQ(ThisGame.Settings[SettingMusicVolume], 9);
    EXPECT_EQ(ThisGame.Settings[SettingSfxVolume], 7) << "only the selected bar changes";
}

TEST_F(OptionsTest, TheCursorStopsAtBothEnds)
{
    Tap(GLFW_KEY_UP);
    EXPECT_EQ(ThisGame.OptionCursor, kBack);
    for (int i = 0; i < kBars + 3; i++) Tap(GLFW_KEY_DOWN);
    EXPECT_EQ(ThisGame.OptionCursor, kDebug);
    EXPECT_EQ(ThisGame.OptionCount, kBars);
    Key(GLFW_KEY_UP, true);
    for (int i = 0; i < 20; i++) Update();
    EXPECT_EQ(ThisGame.OptionCursor, kDebug - 1) << "a held key moves once";
}

TEST_F(OptionsTest, TheListScrollsSixteenPerUpdateToTheSelectedBar)
{
    ThisGame.OptionCursor = kDebug;
    int updates = 0;
    int prev = ThisGame.OptionScroll;
    while (kBarY[kDebug] + ThisGame.OptionScroll > ThisGame.ScrH - 80 && updates < 100) {
        Update();
        updates++;
        ASSERT_EQ(ThisGame.OptionScroll, prev - 16) << "update " << updates;
        prev = ThisGame.OptionScroll;
    }
    EXPECT_EQ(updates, 38);  // 1118 - 38 * 16 = 510, the first y at most 520
    for (int i = 0; i < 5; i++) Update();
    EXPECT_EQ(ThisGame.OptionScroll, -608) << "no further scrolling once the bar is in view";

    // Back up to the top: the list follows until "Back" is at least 80 down again.
    ThisGame.OptionCursor = kBack;
    for (int i = 0; i < 100; i++) Update();
    EXPECT_EQ(ThisGame.OptionScroll, 16);  // y 64 + 16 = 80 is inside
}

TEST_F(OptionsTest, DraggingEmptySpaceScrollsWithoutSelecting)
{
    ThisGame.OptionCursor = kSfx;
    Pointer(60, 300, true);  // left of every bar
    Update();
    Pointer(60, 250, true);
    Update();
    Pointer(60, 230, true);
    Update();
    EXPECT_EQ(ThisGame.OptionScroll, -70);
    EXPECT_EQ(ThisGame.OptionCursor, kSfx);
    EXPECT_EQ(ThisGame.KeyLatch[LatchBar], -1);
    Pointer(60, 230, false);
    Update();
    EXPECT_EQ(ThisGame.KeyLatch[LatchBar], 0) << "letting go ends the drag";
    EXPECT_EQ(ThisGame.OptionScroll, -70);
}

TEST_F(OptionsTest, APressOnADotSetsItOnceThenDrags)
{
    ThisGame.OptionCursor = kSfx;
    // The selected bar is drawn lifted by 8 up and left.
    float cx = 400 - 8, y = kBarY[kSfx] - 8;
    Pointer(DotX(cx, 3), y, true);
    Update();
    EXPECT_EQ(ThisGame.Settings[SettingSfxVolume], 3);
    Pointer(DotX(cx, 9), y + 20, true);  // across to another dot and down
    Update();
    EXPECT_EQ(ThisGame.Settings[SettingSfxVolume], 3) << "a held pointer sets no further value";
    EXPECT_EQ(ThisGame.OptionScroll, 20) << "it drags the list instead";
    Pointer(DotX(cx, 9), y + 20, false);
    Update();
    EXPECT_EQ(ThisGame.Settings[SettingSfxVolume], 3);
}

TEST_F(OptionsTest, APressOnAnotherBarSelectsItAndTheNextPressActs)
{
    ThisGame.OptionCursor = kOverscan;
    ThisGame.OptionScroll = -300;  // Motion Reduction at y 362, Overscan at 448: both in view
    Update();
    Click(400, kBarY[kMotion] - 300);
    EXPECT_EQ(ThisGame.OptionCursor, kMotion);
    EXPECT_EQ(ThisGame.Settings[SettingMotionReduction], 0) << "the first press only selects";
    Click(400 - 8, kBarY[kMotion] - 300 - 8);
    EXPECT_EQ(ThisGame.Settings[SettingMotionReduction], 1);
    EXPECT_EQ(ThisGame.OptionScroll, -300) << "presses on bars never drag";
}

TEST_F(OptionsTest, EveryToggleFlipsItsSetting)
{
    struct Row {
        Bar bar;
        int setting;
    } rows[] = {{kMotion, 23}, {kInvert, 10}, {kDebug, 22}};
    for (const Row& r : rows) {
        ThisGame.OptionCursor = r.bar;
        Tap(GLFW_KEY_Z);
        EXPECT_EQ(ThisGame.Settings[r.setting], 1) << "bar " << r.bar;
        if (r.bar == kDebug) {
            EXPECT_EQ(ThisGame.ShowStats, 1);
        }
        Tap(GLFW_KEY_SPACE);
        EXPECT_EQ(ThisGame.Settings[r.setting], 0) << "bar " << r.bar;
        if (r.bar == kDebug) {
            EXPECT_EQ(ThisGame.ShowStats, 0);
        }
        EXPECT_EQ(ThisGame.Overlay, OverlayOptions) << "bar " << r.bar << ": toggles keep the screen open";
    }
}

TEST_F(OptionsTest, TheActionBarsOpenTheirScreens)
{
    struct Row {
        Bar bar;
        int overlay;
    } rows[] = {{kName, OverlayNameEntry}, {kController, OverlayRedefineKeys}};
    for (const Row& r : rows) {
        ThisGame.Overlay = OverlayOptions;
        ThisGame.OptionCursor = r.bar;
        ThisGame.RedefRow = RedefPadFirst + 3;  // anywhere on the pad
        ThisGame.RedefCol = 1;
        Update();  // the keys of the previous row are let go
        Key(GLFW_KEY_Z, true);
        Update();
        Key(GLFW_KEY_Z, false);
        EXPECT_EQ(ThisGame.Overlay, r.overlay) << "bar " << r.bar;
        EXPECT_EQ(ThisGame.KeyLatch[LatchConfirm], 1) << "bar " << r.bar << ": keys are latched for the next screen";
        if (r.overlay == OverlayNameEntry) {
            EXPECT_EQ(ThisGame.OptionCursor, 0) << "name entry starts on slot 0";
        }
        if (r.overlay == OverlayRedefineKeys) {
            EXPECT_EQ(ThisGame.RedefRow, RedefTest);
            EXPECT_EQ(ThisGame.RedefCol, 0);
            EXPECT_EQ(ThisGame.KeyLatch[LatchRedefineState], 1) << "the redefine screen waits for action 1 to be let go";
        }
    }
}

TEST_F(OptionsTest, ClosingSavesTheSettings)
{
    struct Row {
        const char* how;
        int key;
        Bar cursor;
    } rows[] = {{"quit key", GLFW_KEY_ESCAPE, kMusic}, {"Back", GLFW_KEY_Z, kBack},
                {"key 9", GLFW_KEY_BACKSPACE, kMusic}};
    for (const Row& r : rows) {
        ThisGame.Overlay = OverlayOptions;
        ThisGame.SaveStep = 0;
        ThisGame.OptionCursor = r.cursor;
        Update();
        Key(r.key, true);
        Update();
        EXPECT_EQ(ThisGame.Overlay, OverlayNone) << r.how;
        EXPECT_EQ(ThisGame.SaveStep, 1) << r.how << ": a save is scheduled";
        EXPECT_EQ(ThisGame.KeyLatch[LatchConfirm], 1) << r.how << ": the menu gets latched keys";
        Key(r.key, false);
        Update();
    }
}

TEST_F(OptionsTest, TheNameBarShowsTheNameAndCornersAreMarked)
{
    Update();
    EXPECT_TRUE(Drew("Enter Your Name"));
    ThisGame.Settings[SettingName] = 12 + 256 * 13;  // "AB"
    Update();
    EXPECT_TRUE(Drew("AB          "));
    EXPECT_FALSE(Drew("Enter Your Name"));
    for (const char* t : {"Sound", "Player", "Screen", "Back", "Return", "SFX Volume", "Fullscreen [F11]"})
        EXPECT_TRUE(Drew(t)) << t;
    for (const char* t : {"Input", "System", "Debug Stats [F1]"})
        EXPECT_FALSE(Drew(t)) << t << " lies more than 128 below the canvas";

    // The last four records are the 8 by 8 corner squares.
    const float corners[4][2] = {{0, 0}, {0, 600}, {800, 0}, {800, 600}};
    for (int i = 0; i < 4; i++) {
        const double* rec = &ASys.Draw[(ASys.DrawTo - 4 + i) * ZARNSys::RecordSlots];
        EXPECT_EQ(rec[RecordSlot::Kind], KindRect) << "corner " << i;
        EXPECT_NEAR(rec[RecordSlot::X] + rw2, corners[i][0], 1e-3) << "corner " << i;
        EXPECT_NEAR(rec[RecordSlot::Y] + rh2, corners[i][1], 1e-3) << "corner " << i;
        EXPECT_NEAR(rec[RecordSlot::Width], 8, 1e-3) << "corner " << i;
    }
}

}  // namespace
