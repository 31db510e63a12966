// Name entry: the reels, the slot cursor, next/delete/done, the held-direction repeat and the
// packing of the name into its six Settings entries.
#include "GameHarness.h"

#include <GLFW/glfw3.h>

using namespace GameHarness;

namespace {

// The tests run EnterYourName alone, one call a frame, with the keys scripted.
class NameEntryTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ThisGame.Overlay = OverlayNameEntry;
        ThisGame.OptionCursor = 0;
        // Draws a first frame with the cursor on slot 0, so a test can look at the screen before
        // it presses anything.
        Update();
    }
    void Update() { Step([] { ThisGame.EnterYourName(); }); }
    // A press and its release take one frame each. Without the release frame a second tap of the
    // same key would look like one held key.
    void Tap(int key)
    {
        Key(key, true);
        Update();
        Key(key, false);
        Update();
    }
    static std::string Name() { return ThisGame.ShowName(); }
};

TEST_F(NameEntryTest, AFreshInstallationHasNoName)
{
    EXPECT_EQ(Name(), "Enter Your Name");
    EXPECT_TRUE(Drew("Enter Your Name")) << "the title";
    // Code 1 is "-" and slot 11 is the last, so the name reads as eleven spaces and a dash.
    ThisGame.SetNameCode(11, 1);
    EXPECT_EQ(Name(), "           -") << "any code but space makes a name";
}

TEST_F(NameEntryTest, TypingABGivesABAndTenSpaces)
{
    for (int i = 0; i < 12; i++) Tap(GLFW_KEY_DOWN);  // space, "-", "0".."9", then "A"
    Tap(GLFW_KEY_Z);                                  // next: the new slot starts on "A"
    EXPECT_EQ(ThisGame.OptionCursor, 1);
    Tap(GLFW_KEY_DOWN);
    EXPECT_EQ(Name(), "AB          ");
    // Two slots share an entry: slot 0 holds 12 (A) in the low byte and slot 1 holds 13 (B) in the
    // high byte, together 3340. The entries for the other ten slots stay 0.
    EXPECT_EQ(ThisGame.Settings[SettingName], 13 * 256 + 12) << "odd slot in the high byte";
    for (int i = 51; i <= 55; i++) EXPECT_EQ(ThisGame.Settings[i], 0) << "entry " << i;
}

TEST_F(NameEntryTest, NextOnTheLastSlotAndDeleteOnTheFirst)
{
    ThisGame.OptionCursor = 11;
    ThisGame.SetNameCode(11, 20);
    // Next copies the letter into the slot it moves to, so a wrap from slot 11 would overwrite
    // this 30 with 20.
    ThisGame.SetNameCode(0, 30);
    Tap(GLFW_KEY_Z);
    EXPECT_EQ(ThisGame.OptionCursor, 11) << "next on the last slot does nothing";
    EXPECT_EQ(ThisGame.NameCode(0), 30);
    EXPECT_EQ(ThisGame.NameCode(11), 20);

    Tap(GLFW_KEY_X);
    EXPECT_EQ(ThisGame.NameCode(11), 0) << "delete clears the slot";
    EXPECT_EQ(ThisGame.OptionCursor, 10) << "and steps back";

    ThisGame.OptionCursor = 0;
    Tap(GLFW_KEY_X);
    EXPECT_EQ(ThisGame.NameCode(0), 0);
    EXPECT_EQ(ThisGame.OptionCursor, 0) << "delete on the first slot stays there";
}

TEST_F(NameEntryTest, TheReelWrapsBothWays)
{
    // There are 64 codes: 0 is the space, 1 the dash, 2 to 11 the digits, 12 to 37 the capitals
    // and 38 to 63 the small letters.
    struct Row {
        int from, key, to;
        char shown;
    } rows[] = {
        {0, GLFW_KEY_UP, 63, 'z'},
        {63, GLFW_KEY_DOWN, 0, ' '},
        {12, GLFW_KEY_UP, 11, '9'},
        {11, GLFW_KEY_DOWN, 12, 'A'},
        {37, GLFW_KEY_DOWN, 38, 'a'},
    };
    for (const Row& r : rows) {
        ThisGame.OptionCursor = 4;
        ThisGame.SetNameCode(0, 12);  // a name, so ShowName spells the slots out
        ThisGame.SetNameCode(4, r.from);
        Tap(r.key);
        EXPECT_EQ(ThisGame.NameCode(4), r.to) << "from " << r.from;
        EXPECT_EQ(Name()[4], r.shown) << "from " << r.from;
    }
}

TEST_F(NameEntryTest, TheSlotCursorWraps)
{
    struct Row {
        int from, key, to;
    } rows[] = {{11, GLFW_KEY_RIGHT, 0}, {0, GLFW_KEY_LEFT, 11}, {5, GLFW_KEY_RIGHT, 6}, {5, GLFW_KEY_LEFT, 4}};
    for (const Row& r : rows) {
        ThisGame.OptionCursor = r.from;
        Tap(r.key);
        EXPECT_EQ(ThisGame.OptionCursor, r.to) << "from " << r.from;
    }
    // The last row left the cursor on 4, so one step gives 5. The 40 frames go past frame 30,
    // where a held Down first repeats.
    Key(GLFW_KEY_RIGHT, true);
    for (int i = 0; i < 40; i++) Update();
    Key(GLFW_KEY_RIGHT, false);
    Update();
    EXPECT_EQ(ThisGame.OptionCursor, 5) << "left and right do not repeat";
}

TEST_F(NameEntryTest, AHeldDirectionRepeatsFasterAndFaster)
{
    Key(GLFW_KEY_DOWN, true);
    std::vector<int> steps;
    int code = ThisGame.NameCode(0);
    for (int u = 0; u <= 80; u++) {
        Update();
        if (ThisGame.NameCode(0) != code) steps.push_back(u);
        code = ThisGame.NameCode(0);
    }
    // The gaps are 30, 22, 14 and 6 frames, then 2 for as long as the key is held.
    const std::vector<int> expected = {0, 30, 52, 66, 72, 74, 76, 78, 80};
    EXPECT_EQ(steps, expected);
}

TEST_F(NameEntryTest, DoneReturnsToTheOptionsOnBack)
{
    struct Row {
        const char* name;
        int key;
    } rows[] = {{"C", GLFW_KEY_C}, {"V", GLFW_KEY_V}, {"Escape", GLFW_KEY_ESCAPE}, {"Enter", GLFW_KEY_ENTER}};
    for (const Row& r : rows) {
        // The previous row closed the page, so it is opened again, and one frame runs with the
        // keys up before the press.
        ThisGame.Overlay = OverlayNameEntry;
        ThisGame.OptionCursor = 3;
        // If Enter acted as next, it would copy this 15 into slot 4, which is checked to be still
        // 0.
        ThisGame.SetNameCode(3, 15);
        Update();
        Key(r.key, true);
        Update();
        EXPECT_EQ(ThisGame.Overlay, OverlayOptions) << r.name;
        EXPECT_EQ(ThisGame.OptionCursor, 0) << r.name << ": the options open on Back";
        EXPECT_EQ(ThisGame.NameCode(4), 0) << r.name << ": Enter is done, never next";
        EXPECT_EQ(ThisGame.KeyLatch[LatchConfirm], 1) << r.name;
        Key(r.key, false);
        Update();
    }
}

TEST_F(NameEntryTest, CodesReadBackAreCutToSixBits)
{
    // A settings file can hold anything in these entries.
    ThisGame.Settings[SettingName] = 0x7fffffff;
    ThisGame.Settings[SettingName + 1] = -1;
    // The low byte 64 is cut to 0 (space) and the high byte 65 to 1 (dash). In the two entries
    // before it every byte is cut to 63, the letter z.
    ThisGame.Settings[SettingName + 2] = 64 + 256 * 65;  // one past the alphabet in both slots
    EXPECT_EQ(ThisGame.NameCode(0), 63);
    EXPECT_EQ(ThisGame.NameCode(1), 63);
    EXPECT_EQ(ThisGame.NameCode(2), 63);
    EXPECT_EQ(ThisGame.NameCode(4), 0);
    EXPECT_EQ(ThisGame.NameCode(5), 1);
    EXPECT_EQ(Name(), "zzzz -      ");

    ThisGame.OptionCursor = 1;
    Update();  // editing a slot rewrites its whole entry from clean codes
    // The cursor is on slot 1, but both halves of the entry come out as 63, giving 16191.
    EXPECT_EQ(ThisGame.Settings[SettingName], 63 * 256 + 63);
    EXPECT_EQ(ThisGame.NameCode(-1), 0) << "no slot outside 0..11";
    EXPECT_EQ(ThisGame.NameCode(12), 0);

    ThisGame.OptionCursor = 40;  // left over from a longer options list
    Update();
    // A cursor outside the twelve slots goes to the first one and is not cut to the last.
    EXPECT_EQ(ThisGame.OptionCursor, 0);
    // Slot 40 would fall in entry 40 / 2 = 20, far past the six of the name, so this shows that
    // nothing was written there.
    EXPECT_EQ(ThisGame.Settings[SettingName + 20], 0);
}

}  // namespace
